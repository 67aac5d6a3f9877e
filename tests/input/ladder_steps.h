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
  double value;
  Result<double> result;
  return decide_common(number, &value) ||
         decide_left_without_text(number, &result);
}

}  // namespace collect
