#include "input/decimal_scan.h"

namespace collect {
SignificandTail gather_long_significand(const char* p, const char* end,
                                        bool in_fraction, uint64_t digits) {
  SignificandTail tail{end, digits, 0, 0, false};
  // The digits have no leading zeros: their length is the count held.
  int held = held_digit_count(digits);
  for (; p < end; ++p) {
    if (*p == '.' && !in_fraction) {
      in_fraction = true;
      continue;
    }
    unsigned digit = digit_value(*p);
    if (digit > 9) break;
    tail.fraction_digits += in_fraction ? 1 : 0;
    if (held < kHeldDigits) {
      tail.digits = tail.digits * 10 + digit;
      held += tail.digits == 0 ? 0 : 1;  // leading zeros are not held
    } else {
      ++tail.dropped;
      tail.truncated = tail.truncated || digit != 0;
    }
  }
  tail.end = p;
  return tail;
}

ExponentTail read_long_exponent(const char* p, const char* end,
                                int64_t value) {
  for (; p < end && is_digit(*p); ++p) {
    if (value < kSaturatedExponent) value = value * 10 + digit_value(*p);
  }
  return {p, value < kSaturatedExponent ? value : kSaturatedExponent};
}

}  // namespace collect
