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

}  // namespace collect
