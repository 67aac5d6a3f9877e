// The common numeric field, read and converted in one pass over the record:
// a decimal number in the library's own form, or a plain integer. Anything
// else is left to the field scan and the full conversion.
#pragma once

#include <charconv>
#include <cstdint>
#include <system_error>

namespace collect {

// Whether a numeric field that stopped at `p` ended there: at the record end,
// a space, a tab, a comma, a slash or a right parenthesis. CR and LF inside a
// record do not end a field; an asterisk makes a repeat count.
inline bool ends_plain_field(const char* p, const char* end) {
  if (p == end) return true;
  switch (*p) {
    case ' ':
    case '\t':
    case ',':
    case '/':
    case ')':
      return true;
    default:
      return false;
  }
}

// When the field at `start` (before `end`, the record end) is an optional
// "-" and a decimal number of the form digits[.digits] or .digits with an
// optional "e" or "E", optional sign and digits, ending at a field end, and
// its value is a finite binary64 that is not an underflow to zero: stores
// the correctly rounded value in *value and returns the field's end. Else
// nullptr, and *value is unchanged. The forms read here mean the same in a
// real field as in the library; every other one ("+5", "1+5", "1.5d2",
// "1e", "-inf", "-nan") stops the library early or is refused before it.
inline const char* read_plain_real(const char* start, const char* end,
                                   double* value) {
  const char* first = *start == '-' ? start + 1 : start;
  if (first == end || !((*first >= '0' && *first <= '9') || *first == '.')) {
    return nullptr;
  }
  double read;
  std::from_chars_result result = std::from_chars(start, end, read);
  if (result.ec != std::errc{} || !ends_plain_field(result.ptr, end)) {
    return nullptr;
  }
  *value = read;
  return result.ptr;
}

// When the field at `start` (before `end`) is an optional "-" and digits
// ending at a field end, with a value within the 32-bit range: stores it in
// *value and returns the field's end. Else nullptr, *value unchanged.
inline const char* read_plain_integer(const char* start, const char* end,
                                      int32_t* value) {
  int32_t read;
  std::from_chars_result result = std::from_chars(start, end, read);
  if (result.ec != std::errc{} || !ends_plain_field(result.ptr, end)) {
    return nullptr;
  }
  *value = read;
  return result.ptr;
}

}  // namespace collect
