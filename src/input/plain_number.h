// The common numeric field, read and converted in one pass over the record:
// a decimal number in the library's own form, or a plain integer. Anything
// else is left to the field scan and the full conversion.
#pragma once

#include <charconv>
#include <cstdint>
#include <system_error>

#include "input/fast_decimal.h"
#include "input/number_text.h"
#include "input/record_reader.h"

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

namespace plain_detail {

// A sign, 15 digits and a point: the longest short field.
inline constexpr long kLongestShortField = 17;

// From this length on a field mostly has more digits than a short field
// may, and the quick scan costs less than the short field's digit loop.
inline constexpr long kShortestQuickField = 16;

using fast_decimal_detail::add_digits;

// The short field [-]digits[.digits] with 1 to 15 digits in all, ending at a
// field end: D < 10^15 is exact, and so is 10^k for the k digits after the
// point, so one division rounds once to the nearest binary64 (never a
// subnormal one: flush-to-zero cannot change it). False for anything else.
inline bool read_short_decimal(const char* start, const char* end,
                               double* value, const char** stop) {
  const char* p = start;
  bool negative = *p == '-';
  p += negative;
  uint64_t digits = 0;
  const char* first = p;
  p = add_digits(p, end, &digits);
  long fraction = 0;
  if (p < end && *p == '.') {
    const char* point = ++p;
    p = add_digits(p, end, &digits);
    fraction = p - point;
    ++first;  // the point is no digit
  }
  long count = p - first;
  if (count == 0 || count > 15 || !ends_plain_field(p, end)) return false;
  double magnitude =
      static_cast<double>(digits) / kExactPowers[fraction];  // exact / exact
  *value = negative ? -magnitude : magnitude;
  *stop = p;
  return true;
}

}  // namespace plain_detail

// When the field at `start` (before `end`, the record end) is an optional
// "-" and a decimal number of the form digits[.digits] or .digits with an
// optional "e" or "E", optional sign and digits, ending at a field end, and
// its value is a finite binary64 that is not an underflow to zero: stores
// the correctly rounded value in *value and returns the field's end. Else
// nullptr, and *value is unchanged. The forms read here mean the same in a
// real field as in the library; every other one ("+5", "1+5", "1e", "-inf",
// "-nan") stops the library early or is refused before it, except that a D
// or Q exponent ("1.5d2") is read when the fast tier decides its value.
// The kReadGuard bytes after `end` must be readable (the read buffer's
// guard).
__attribute__((noinline)) inline const char* read_plain_real_in_full(
    const char* start, const char* end, double* value) {
  const char* first = *start == '-' ? start + 1 : start;
  if (first == end || !((*first >= '0' && *first <= '9') || *first == '.')) {
    return nullptr;
  }
  double read;
  // A short record holds a short field, mostly of few digits: read here.
  // A long one, mostly a long number, goes to the library at once.
  if (end - start <= plain_detail::kLongestShortField) {
    const char* stop;
    if (plain_detail::read_short_decimal(start, end, &read, &stop)) {
      *value = read;
      return stop;
    }
  }
  // Most others are decided by the fast tier in the same pass; the library
  // takes what it leaves.
  const char* stop = read_fast_decimal(start, end, end + kReadGuard, &read);
  if (stop != nullptr && ends_plain_field(stop, end)) {
    *value = read;
    return stop;
  }
  std::from_chars_result result = std::from_chars(start, end, read);
  if (result.ec != std::errc{} || !ends_plain_field(result.ptr, end)) {
    return nullptr;
  }
  *value = read;
  return result.ptr;
}

// As read_plain_real_in_full, which it calls for all but the common long
// field: that one is read and converted inline, in the caller's frame (an
// exact binary fraction such as 0.5 with padded digits, which the product
// cannot decide, is left to the exact tier there).
__attribute__((always_inline)) inline const char* read_plain_real(
    const char* start, const char* end, double* value) {
  if (end - start >= plain_detail::kShortestQuickField) {
    DecimalDigits number;
    double read;
    const char* stop =
        scan_quick_decimal(start, end, end + kReadGuard, &number);
    if (stop != nullptr && ends_plain_field(stop, end) &&
        quick_decimal_to_binary(number, &read)) [[likely]] {
      *value = read;
      return stop;
    }
  }
  return read_plain_real_in_full(start, end, value);
}

// When the field at `start` (before `end`) is an optional "-" and 1 to 18
// digits ending at a field end, with a value within the 32-bit range: stores
// it in *value and returns the field's end. Else nullptr, *value unchanged
// (longer digit strings, leading zeros and all, are the full conversion's).
inline const char* read_plain_integer(const char* start, const char* end,
                                      int32_t* value) {
  const char* p = start;
  bool negative = *p == '-';
  p += negative;
  uint64_t digits = 0;
  const char* first = p;
  p = plain_detail::add_digits(p, end, &digits);  // 18 digits cannot overflow
  long count = p - first;
  if (count == 0 || count > 18 || !ends_plain_field(p, end)) return nullptr;
  uint64_t limit = negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (digits > limit) return nullptr;
  int64_t signed_value = static_cast<int64_t>(digits);
  *value = static_cast<int32_t>(negative ? -signed_value : signed_value);
  return p;
}

}  // namespace collect
