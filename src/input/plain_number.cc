#include "input/plain_number.h"

namespace collect {

const char* read_plain_real_in_full(const char* start, const char* end,
                                    double* value) {
  DecimalNumber number;
  const char* stop = scan_decimal(start, end, end + kReadGuard, &number);
  if (stop == nullptr || !ends_plain_field(stop, end)) return nullptr;
  Result<double> converted = decimal_to_binary(number);
  if (!converted.ok()) return nullptr;
  *value = converted.value;
  return stop;
}

}  // namespace collect
