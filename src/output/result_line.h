// The 12-character text of one result line.
#pragma once

namespace collect {

inline constexpr int kResultLineWidth = 12;

// Writes exactly 12 characters (no terminator, no NUL) for any bit pattern:
// scientific form with 6 significant digits, rounded on the exact binary
// value with ties to even; independent of the floating-point mode.
void format_result_line(double value, char text[kResultLineWidth]);

}  // namespace collect
