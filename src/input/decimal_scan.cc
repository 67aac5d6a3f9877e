#include "input/decimal_scan.h"

namespace collect {
namespace {

// Adds at most `room` digits of the run at `p` to *digits, ten times the
// value plus the digit for each: the first eight from one load where eight
// bytes may be read (most runs end there, and their length then costs no
// branch), then eight at a time where eight digits stand before `end` and
// `readable_end`, then one at a time. Bytes from `end` on are never used.
// Returns the end of the digits taken.
COLLECT_HOT_PATH const char* take_digits(const char* p, const char* end,
                                         const char* readable_end, long room,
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

}  // namespace

SignificandTail gather_long_significand(const char* p, const char* end,
                                        bool in_fraction, uint64_t digits) {
  SignificandTail tail{end, digits, 0, 0, false};
  // The digits have no leading zeros: their length is the count held.
  int held = held_digit_count(digits);
  for (; p < end && held < kHeldDigits; ++p) {
    if (*p == '.' && !in_fraction) {
      in_fraction = true;
      continue;
    }
    unsigned digit = digit_value(*p);
    if (digit > 9) break;
    tail.fraction_digits += in_fraction ? 1 : 0;
    tail.digits = tail.digits * 10 + digit;
    held += tail.digits == 0 ? 0 : 1;  // leading zeros are not held
  }
  // The digits past those held are only counted.
  bool nonzero = false;
  for (; p < end; ++p) {
    const unsigned digit = digit_value(*p);
    if (digit > 9) {
      if (*p != '.' || in_fraction) break;
      in_fraction = true;
      continue;
    }
    ++tail.dropped;
    tail.fraction_digits += in_fraction ? 1 : 0;
    nonzero |= digit != 0;
  }
  tail.truncated = nonzero;
  tail.end = p;
  return tail;
}

ExponentTail read_long_exponent(const char* p, const char* end, int64_t value) {
  for (; p < end && is_digit(*p); ++p) {
    if (value < kSaturatedExponent) value = value * 10 + digit_value(*p);
  }
  return {p, value < kSaturatedExponent ? value : kSaturatedExponent};
}

const char* scan_decimal(const char* start, const char* end,
                         const char* readable_end, DecimalNumber* out) {
  const char* p = start;
  const bool negative = *p == '-';
  p += negative || *p == '+';
  const char* significand = p;
  while (p < end && *p == '0') ++p;
  uint64_t digits = 0;
  const char* integer = p;
  p = take_digits(p, end, readable_end, kHeldDigits, &digits);
  long taken = p - integer;
  bool point = false;
  int64_t fraction_digits = 0;
  if (p < end && *p == '.' && taken < kHeldDigits) {
    point = true;
    const char* fraction = ++p;
    if (digits == 0) {
      while (p < end && *p == '0') ++p;
    }
    const char* fraction_taken = p;
    p = take_digits(p, end, readable_end, kHeldDigits - taken, &digits);
    taken += p - fraction_taken;
    fraction_digits = p - fraction;
  }
  int64_t dropped = 0;
  bool truncated = false;
  if (taken == kHeldDigits && p < end && (is_digit(*p) || *p == '.')) {
    SignificandTail tail = gather_long_significand(p, end, point, digits);
    p = tail.end;
    digits = tail.digits;
    fraction_digits += tail.fraction_digits;
    dropped = tail.dropped;
    truncated = tail.truncated;
  } else if (taken == 0 && p - significand == (point ? 1 : 0)) {
    return nullptr;  // no digit
  }
  int64_t exponent;
  const char* stop = scan_exponent(p, end, &exponent);
  if (stop == nullptr) return nullptr;
  out->digits = digits;
  out->power = exponent - fraction_digits + dropped;
  out->significand = significand;
  out->significand_end = p;
  out->end = stop;
  out->negative = negative;
  out->truncated = truncated;
  return stop;
}

}  // namespace collect
