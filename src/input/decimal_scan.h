// The one scan of a real field's decimal number: sign, significant digits,
// point and exponent gathered in a single pass that also finds where the
// number stops, eight digits at a time where the bytes may be read.
#pragma once

#include <cstdint>

#include "input/number_text.h"

namespace collect {

// Exponents saturate here: far beyond every range, and far enough from the
// int64 limits that the count of fraction digits of any field that fits in
// memory can be taken from it.
inline constexpr int64_t kSaturatedExponent = 1'000'000'000'000'000;

// The digits of a significand as they are gathered.
struct SignificandDigits {
  uint64_t digits = 0;          // no leading zeros: its length is the count
  int64_t fraction_digits = 0;  // digits after the point, held or not
  int64_t dropped = 0;          // significant digits beyond those held
  bool truncated = false;       // a dropped digit was not zero
};

// Up to this value eight more digits can be held (at most 11 are), and up to
// the next one more (at most 18 are).
inline constexpr uint64_t kRoomForEight = kIntegerPowers[kHeldDigits - 8];
inline constexpr uint64_t kRoomForOne = kIntegerPowers[kHeldDigits - 1];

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
// `p`, added to `value` and saturated. Returns their end.
const char* read_long_exponent(const char* p, const char* end, int64_t* value);

// Adds the run of digits at `p` to `s` (in the fraction when `in_fraction`):
// eight at a time while eight digits stand before `end` (`readable_end`
// allowing), then one at a time. Returns the run's end; when its digits
// would overflow what `s` holds, the rest of the significand is gathered in
// full instead, and its end is returned with *finished set.
inline const char* add_digit_run(const char* p, const char* end,
                                 const char* readable_end, bool in_fraction,
                                 SignificandDigits* s, bool* finished) {
  const char* run = p;
  uint64_t digits = s->digits;
  const char* limit = end < readable_end ? end : readable_end;
  while (limit - p >= 8) {
    uint64_t chunk = load_eight(p);
    if (non_digit_bytes(chunk) != 0 || digits >= kRoomForEight) break;
    digits = digits * 100000000 + eight_digits_value(chunk);
    p += 8;
  }
  for (; p < end; ++p) {
    unsigned digit = digit_value(*p);
    if (digit > 9) break;
    if (digits >= kRoomForOne) [[unlikely]] {
      if (in_fraction) s->fraction_digits += p - run;
      *finished = true;
      SignificandTail tail =
          gather_long_significand(p, end, in_fraction, digits);
      s->digits = tail.digits;
      s->fraction_digits += tail.fraction_digits;
      s->dropped = tail.dropped;
      s->truncated = tail.truncated;
      return tail.end;
    }
    digits = digits * 10 + digit;
  }
  s->digits = digits;
  if (in_fraction) s->fraction_digits += p - run;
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
inline const char* scan_decimal(const char* start, const char* end,
                                const char* readable_end, DecimalNumber* out) {
  const char* p = start;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* significand = p;
  SignificandDigits s;
  bool finished = false;
  p = add_digit_run(p, end, readable_end, false, &s, &finished);
  bool any_digit = p != significand;
  if (!finished && p < end && *p == '.') {
    const char* fraction = ++p;
    p = add_digit_run(p, end, readable_end, true, &s, &finished);
    any_digit = any_digit || p != fraction;
  }
  if (!any_digit) return nullptr;
  int64_t exponent = 0;
  if (p < end) {
    bool letter = is_exponent_letter(*p);
    const char* sign = p + letter;
    bool has_sign = sign < end && (*sign == '+' || *sign == '-');
    const char* digits = sign + has_sign;
    bool has_digits = digits < end && is_digit(*digits);
    // A letter alone means 0; a sign needs digits after it.
    if (letter && has_sign && !has_digits) return nullptr;
    if (letter || (has_sign && has_digits)) {
      p = digits;
      while (p < end && is_digit(*p) && exponent < 10000) {
        exponent = exponent * 10 + digit_value(*p++);
      }
      if (p < end && is_digit(*p)) [[unlikely]] {
        p = read_long_exponent(p, end, &exponent);
      }
      if (has_sign && *sign == '-') exponent = -exponent;
    }
  }
  out->digits = s.digits;
  out->power = exponent - s.fraction_digits + s.dropped;
  out->significand = significand;
  out->negative = negative;
  out->truncated = s.truncated;
  return p;
}

}  // namespace collect
