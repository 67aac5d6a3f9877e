// Whether a replacement printf template reads its arguments exactly as the
// template it replaces, so that a text from outside the program cannot change
// what formatting reads or writes.
#pragma once

namespace collect {

// Number of conversions in `format` ("%%" is not one); -1 when a "%" is not
// followed by a complete conversion.
int count_conversions(const char* format);

// True when `candidate` has the same conversions as `reference`, in the same
// order. Two conversions match when their texts are identical, or when
// neither uses "*", "n" or a "%N$" position and they have the same length
// modifier and argument type (d and i are alike, as are o, u, x and X, and the
// floating conversions), with flags from "-+ #0" and width and precision of
// at most three digits each. A malformed candidate never matches.
bool same_conversions(const char* candidate, const char* reference);

}  // namespace collect
