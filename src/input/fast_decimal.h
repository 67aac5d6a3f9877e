// The fast conversion tier of real fields: the significant digits gathered
// as one 64-bit integer in the pass that finds the number's end (eight at a
// time where eight bytes may be read), and their binary64 value from one
// product with a 128-bit power of ten, all in integer arithmetic. Whatever
// this tier cannot decide is left to the caller's exact path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace collect {

// A decimal number ±digits × 10^power: digits holds its first (at most 19)
// significant digits; truncated tells that further significant digits
// followed, so that the number lies in [digits, digits + 1) × 10^power.
struct DecimalDigits {
  uint64_t digits = 0;
  int64_t power = 0;
  bool negative = false;
  bool truncated = false;
};

// The largest number of significant digits held exactly in DecimalDigits.
inline constexpr int64_t kHeldDigits = 19;

namespace fast_decimal_detail {

inline constexpr uint64_t kEightOnes = 0x0101010101010101;
inline constexpr uint64_t kHighBits = 0x8080808080808080;

// 10^0 ... 10^8.
inline constexpr uint64_t kSmallPowers[9] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// How many of the eight bytes (the first in the lowest byte) are digits
// before the first one that is not. After "xor 0x30" a digit is a byte
// 0..9; adding 0x76 to its low seven bits sets the high bit of every byte
// from 10 up without a carry into the next byte.
inline int leading_digit_count(uint64_t chunk) {
  uint64_t values = chunk ^ (kEightOnes * '0');
  uint64_t others =
      (((values & ~kHighBits) + kEightOnes * 0x76) | values) & kHighBits;
  return others == 0 ? 8 : __builtin_ctzll(others) / 8;
}

// The value of the first `count` (1 to 8) bytes of `chunk`, all digits:
// shifted to the top so that the bytes beyond them drop out and zeros lead,
// then combined in pairs, quadruples and the whole, each byte lane holding
// at most 99, 9999 and 99999999 in turn, so no lane carries into the next.
inline uint64_t leading_digits_value(uint64_t chunk, int count) {
  uint64_t v = (chunk ^ (kEightOnes * '0')) << (8 * (8 - count));
  v = ((v * 10) + (v >> 8)) & 0x00FF00FF00FF00FF;
  v = ((v * 100) + (v >> 16)) & 0x0000FFFF0000FFFF;
  return ((v * 10000) + (v >> 32)) & 0xFFFFFFFF;
}

inline unsigned digit_value(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// Reads the run of digits at `p` (before `end`), adding them to *digits
// while fewer than kHeldDigits are held and counting all of them in
// *count. Eight bytes are loaded at once while p + 8 <= readable_end.
inline const char* read_digit_run(const char* p, const char* end,
                                  const char* readable_end, uint64_t* digits,
                                  int64_t* count) {
  uint64_t value = *digits;
  int64_t held = *count;
  while (readable_end - p >= 8) {
    uint64_t chunk;
    std::memcpy(&chunk, p, sizeof chunk);
    int run = leading_digit_count(chunk);
    if (run > end - p) run = static_cast<int>(end - p);
    if (run == 0) {
      *digits = value;
      *count = held;
      return p;
    }
    if (held + run > kHeldDigits) break;  // the last held ones one by one
    value = value * kSmallPowers[run] + leading_digits_value(chunk, run);
    held += run;
    p += run;
    if (run < 8) {
      *digits = value;
      *count = held;
      return p;
    }
  }
  for (; p < end; ++p) {
    unsigned d = digit_value(*p);
    if (d > 9) break;
    if (held < kHeldDigits) value = value * 10 + d;
    ++held;
  }
  *digits = value;
  *count = held;
  return p;
}

inline const char* skip_zeros(const char* p, const char* end) {
  while (p < end && *p == '0') ++p;
  return p;
}

inline bool is_exponent_letter(char c) {
  switch (c) {
    case 'E':
    case 'e':
    case 'D':
    case 'd':
    case 'Q':
    case 'q':
      return true;
    default:
      return false;
  }
}

// Beyond this an exponent is left to the caller's exact path, which holds
// any exponent; below it, power = exponent - fraction digits cannot come
// near int64 overflow.
inline constexpr int64_t kLargestFastExponent = 100'000'000;

// Reads an exponent letter, an optional sign and at least one digit at `p`
// into *exponent. Returns the end, or nullptr when the exponent is of
// another form or too large.
inline const char* read_exponent(const char* p, const char* end,
                                 int64_t* exponent) {
  ++p;  // the letter
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  if (p == end || digit_value(*p) > 9) return nullptr;
  int64_t e = 0;
  for (; p < end; ++p) {
    unsigned d = digit_value(*p);
    if (d > 9) break;
    e = e * 10 + d;
    if (e > kLargestFastExponent) return nullptr;
  }
  *exponent = negative ? -e : e;
  return p;
}

}  // namespace fast_decimal_detail

// Reads [sign] significand [letter [sign] digits] from `start` (before
// `end`): the significand is digits with at most one "." among or around
// them, at least one digit; the letter is E, D or Q in either case. Stores
// the number in *out and returns where it stops (the first character that
// is not part of it, or `end`); the caller decides whether the field ends
// there. nullptr for any other form (a sign-only exponent, a letter without
// digits, an exponent beyond 10^8: the caller's exact path decides those).
// Bytes up to `readable_end` (>= end) may be loaded.
inline const char* scan_fast_decimal(const char* start, const char* end,
                                     const char* readable_end,
                                     DecimalDigits* out) {
  namespace d = fast_decimal_detail;
  const char* p = start;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  uint64_t digits = 0;
  int64_t count = 0;
  const char* integer_begin = p;
  p = d::skip_zeros(p, end);
  p = d::read_digit_run(p, end, readable_end, &digits, &count);
  bool any_digit = p != integer_begin;
  int64_t fraction_digits = 0;
  if (p < end && *p == '.') {
    const char* fraction_begin = ++p;
    if (count == 0) p = d::skip_zeros(p, end);
    p = d::read_digit_run(p, end, readable_end, &digits, &count);
    fraction_digits = p - fraction_begin;
    any_digit = any_digit || fraction_digits > 0;
  }
  if (!any_digit) return nullptr;
  int64_t exponent = 0;
  if (p < end && d::is_exponent_letter(*p)) {
    p = d::read_exponent(p, end, &exponent);
    if (p == nullptr) return nullptr;
  }
  out->digits = digits;
  out->negative = negative;
  out->truncated = count > kHeldDigits;
  out->power = exponent - fraction_digits +
               (count > kHeldDigits ? count - kHeldDigits : 0);
  return p;
}

// The correctly rounded binary64 of the number, with its sign, in *value;
// true when this tier decides it. False, *value unchanged, when the
// magnitude rounds to zero or above the largest finite binary64, when a
// truncated number lies too close to a rounding boundary, or when the
// product cannot tell on which side of a half-way point the number lies.
// Independent of flush-to-zero and denormals-are-zero.
bool fast_decimal_to_binary(const DecimalDigits& number, double* value);

// One entry of the power-of-ten table: 10^q lies in
// [significand, significand + 1) × 2^binary_exponent, with the 128-bit
// significand (high, low) in [2^127, 2^128); exact for 0 <= q <= 55.
struct PowerOfTen {
  uint64_t high;
  uint64_t low;
  int32_t binary_exponent;
};

inline constexpr int kSmallestTablePower = -342;
inline constexpr int kLargestTablePower = 308;

// The entry for 10^q, kSmallestTablePower <= q <= kLargestTablePower.
const PowerOfTen& power_of_ten(int q);

}  // namespace collect
