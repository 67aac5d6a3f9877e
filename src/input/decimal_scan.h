// The syntax of a decimal number in a real field, and the quantities that its
// value is computed from, found in one pass over the text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace collect {

// A decimal number ±D × 10^P. D is the significand's digits without the point
// and without leading zeros (trailing zeros kept); n is their count.
struct DecimalNumber {
  bool negative = false;
  // The significand's text, from its first character to its end.
  const char* significand_begin = nullptr;
  const char* significand_end = nullptr;
  // The exponent's optional sign and its digits, up to the end of the whole
  // text; exponent_text == text_end when there are no digits.
  const char* exponent_text = nullptr;
  const char* text_end = nullptr;
  // The first significant (non-zero) digit; significand_end when D = 0.
  const char* first_significant = nullptr;
  // n, the count of significant digits; 0 when D = 0.
  int64_t digit_count = 0;
  // The value of the first min(n, 19) significant digits; D itself when
  // n <= 19.
  uint64_t leading_digits = 0;
  // P. Exponents too large for any range are held below 10^18, so that
  // n + P can be formed without overflow.
  int64_t power = 0;
  // The text after the sign is in the standard form "digits[.digits]" with an
  // optional "e" or "E", optional sign and at least one digit.
  bool standard_form = false;
};

// Reads [sign] significand [exponent] from text[0, length): the significand
// holds at least one digit and at most one "."; the exponent is a letter E, D
// or Q (either case) with an optional sign and any number of digits (none
// means 0), or a sign followed by at least one digit. False when the text is
// anything else or has anything after the exponent.
bool scan_decimal_number(const char* text, size_t length, DecimalNumber* out);

}  // namespace collect
