// The one scan of a real field's decimal number: sign, significant digits,
// point and exponent gathered in a single pass that also finds where the
// number stops, eight digits at a time where the bytes may be read.
#pragma once

#include <algorithm>
#include <cstdint>

#include "input/number_text.h"

namespace collect {

// Exponents saturate here: far beyond every range, and far enough from the
// int64 limits that the count of fraction digits of any field that fits in
// memory can be taken from it.
inline constexpr int64_t kSaturatedExponent = 1'000'000'000'000'000;

// The rest of a significand whose digits no longer all fit, from `p` (in the
// integer part unless `in_fraction`) to its end, one digit at a time: the
// digits held so far extended to the first kHeldDigits significant ones, and
// those further, each counted. Out of line and by value, so that the common
// scan keeps its digits in registers.
struct SignificandTail {
  const char* end;
  uint64_t digits;
  int64_t fraction_digits;  // of the tail
  int64_t dropped;
  bool truncated;
};
SignificandTail gather_long_significand(const char* p, const char* end,
                                        bool in_fraction, uint64_t digits);

// An exponent of more digits than the common one: the rest of the digits at
// `p`, added to `value` and saturated; their end and the exponent. By value,
// so that the common scan keeps its exponent in a register.
struct ExponentTail {
  const char* end;
  int64_t value;
};
ExponentTail read_long_exponent(const char* p, const char* end, int64_t value);

// Adds at most `room` digits of the run at `p` to *digits, ten times the
// value plus the digit for each: the first eight from one load where eight
// bytes may be read (most runs end there, and their length then costs no
// branch), then eight at a time where eight digits stand before `end` and
// `readable_end`, then one at a time. Bytes from `end` on are never used.
// Returns the end of the digits taken.
__attribute__((always_inline)) inline const char* take_digits(
    const char* p, const char* end, const char* readable_end, long room,
    uint64_t* digits) {
  const char* stop = end - p > room ? p + room : end;
  uint64_t v = *digits;
  if (readable_end - p >= 8) [[likely]] {
    const uint64_t chunk = load_eight(p);
    long n = leading_digit_count(chunk);
    if (n > stop - p) n = stop - p;
    const uint64_t run =
        n == 0 ? 0 : leading_digits_value(chunk, static_cast<int>(n));
    v = v * kIntegerPowers[n] + run;
    p += n;
    if (n < 8) {
      *digits = v;
      return p;
    }
  }
  const char* readable = stop < readable_end ? stop : readable_end;
  while (readable - p >= 8) {
    uint64_t chunk = load_eight(p);
    if (non_digit_bytes(chunk) != 0) break;
    v = v * 100000000 + eight_digits_value(chunk);
    p += 8;
  }
  for (; p < stop; ++p) {
    unsigned digit = digit_value(*p);
    if (digit > 9) break;
    v = v * 10 + digit;
  }
  *digits = v;
  return p;
}

// Reads [sign] significand [exponent] at `start` (before `end`): the
// significand is digits with at most one "." among or around them, at least
// one digit; the exponent is a letter E, D or Q in either case with an
// optional sign and any number of digits (none means 0), or a sign directly
// followed by digits ("1+5"). Stores the number in *out and returns where it
// stops, the first character that is not part of it; the caller decides
// whether the field ends there. nullptr when the text there is no such number
// (no digit, a letter and a sign without digits). Bytes up to `readable_end`
// (>= end) may be loaded; those from `end` on are never used.
__attribute__((always_inline)) inline const char* scan_decimal(
    const char* start, const char* end, const char* readable_end,
    DecimalNumber* out) {
  const char* p = start;
  // Without a branch: files mix signed and unsigned values at random.
  const bool negative = *p == '-';
  p += negative || *p == '+';
  const char* significand = p;
  // Leading zeros are skipped, so that every digit taken is significant.
  while (p < end && *p == '0') ++p;
  uint64_t digits = 0;
  const char* integer = p;
  p = take_digits(p, end, readable_end, kHeldDigits, &digits);
  long taken = p - integer;
  bool point = false;
  int64_t fraction_digits = 0;
  int64_t padding = 0;  // zeros held after the digits
  if (p < end && *p == '.' && taken < kHeldDigits) {
    point = true;
    const char* fraction = ++p;
    if (digits == 0) {
      while (p < end && *p == '0') ++p;
    }
    const char* fraction_taken = p;
    // A fraction after at most three digits is read in one wide load where
    // 16 bytes may be read (3 + 16 digits stay below 10^19): a long one with
    // the digits missing from 16 held as zeros, a short one as it stands,
    // so that the exact tier decides more of them.
    if (end - p >= 8 && taken <= 3 && readable_end - p >= 16) {
      const SixteenBytes sixteen = sixteen_bytes(p, end - p);
      const int run = sixteen.digits;
      if (run >= 8) {
        digits = digits * kIntegerPowers[16] + padded_sixteen_value(sixteen);
        p += run;
        padding = 16 - run;
        if (run == 16) {
          // At most three more digits can be held: one at a time, which
          // costs less than a load for so few.
          const char* stop =
              p + std::min<long>(end - p, kHeldDigits - 16 - taken);
          for (; p < stop && is_digit(*p); ++p)
            digits = digits * 10 + digit_value(*p);
        }
      } else {
        digits = digits * kIntegerPowers[run] + short_run_value(sixteen);
        p += run;
      }
    } else {
      p = take_digits(p, end, readable_end, kHeldDigits - taken, &digits);
    }
    taken += p - fraction_taken;
    fraction_digits = p - fraction;
  }
  int64_t dropped = 0;
  bool truncated = false;
  if (taken == kHeldDigits && p < end && (is_digit(*p) || *p == '.'))
      [[unlikely]] {
    SignificandTail tail = gather_long_significand(p, end, point, digits);
    p = tail.end;
    digits = tail.digits;
    fraction_digits += tail.fraction_digits;
    dropped = tail.dropped;
    truncated = tail.truncated;
  } else if (taken == 0 && p - significand == (point ? 1 : 0)) {
    return nullptr;  // no digit
  }
  const char* significand_end = p;
  int64_t exponent = 0;
  if (p < end) {
    bool letter = is_exponent_letter(*p);
    const char* sign = p + letter;
    bool has_sign = sign < end && (*sign == '+' || *sign == '-');
    const char* exponent_digits = sign + has_sign;
    bool has_digits = exponent_digits < end && is_digit(*exponent_digits);
    // A letter alone means 0; a sign needs digits after it.
    if (letter && has_sign && !has_digits) return nullptr;
    if (letter || (has_sign && has_digits)) {
      p = exponent_digits;
      while (p < end && is_digit(*p) && exponent < 10000) {
        exponent = exponent * 10 + digit_value(*p++);
      }
      if (p < end && is_digit(*p)) [[unlikely]] {
        ExponentTail tail = read_long_exponent(p, end, exponent);
        p = tail.end;
        exponent = tail.value;
      }
      if (has_sign && *sign == '-') exponent = -exponent;
    }
  }
  out->digits = digits;
  out->power = exponent - fraction_digits - padding + dropped;
  out->significand = significand;
  out->significand_end = significand_end;
  out->negative = negative;
  out->truncated = truncated;
  return p;
}

}  // namespace collect
