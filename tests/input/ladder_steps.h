// How far down the conversion ladder a number goes, for the tests that
// check that the steps before the library decide most numbers.
#pragma once

#include <cstdint>

#include "input/decimal_to_binary.h"
#include "input/number_text.h"
#include "input/power_of_ten.h"

namespace collect {

// Whether the exact tier, the table's range or the product decides the
// number, so that the library is not needed.
inline bool decided_before_library(const DecimalNumber& number) {
  double magnitude;
  uint64_t bits, above;
  if (exact_short_value(number, &magnitude)) return true;
  if (number.power < kSmallestTablePower || number.power > kLargestTablePower) {
    return true;
  }
  int q = static_cast<int>(number.power);
  if (!number.truncated) return round_product_in_full(number.digits, q, &bits);
  return round_product_in_full(number.digits, q, &bits) &&
         round_product_in_full(number.digits + 1, q, &above) && bits == above;
}

}  // namespace collect
