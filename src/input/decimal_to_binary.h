// The binary64 value of a decimal number ±D × 10^P.
#pragma once

#include "input/decimal_scan.h"
#include "runtime/result.h"

namespace collect {

// The binary64 nearest to ±D × 10^P (ties to even), or message 64
// (kConversionError) when its magnitude rounds above the largest finite
// binary64. Underflow gives subnormal numbers or a zero of the number's sign.
// The result does not depend on flush-to-zero or denormals-are-zero.
Result<double> decimal_to_binary(const DecimalNumber& number);

// The common case without a scan of its own: when text[0, length) is an
// optional sign and a decimal in the standard form digits[.digits] with an
// optional "e" or "E", optional sign and digits, and its value is within the
// finite binary64 range (not rounded to zero), stores the correctly rounded
// value with its sign in *value and returns true. False for anything else,
// which the full scan then decides.
bool convert_standard_decimal(const char* text, size_t length, double* value);

}  // namespace collect
