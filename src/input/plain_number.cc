/*
 * Reads a real field as read_plain_real does, but through scan_decimal in place of
 * scan_common_decimal.
 */
#include "input/plain_number.h"

#include <cstddef>

namespace collect {

const char* read_plain_real_in_full(const char* start, const char* end,
                                    double* value) {
  DecimalNumber number;
  const char* stop = scan_decimal(start, end, end + kReadGuard, &number);
  // The store is tried last, so a nullptr return leaves *value unchanged.
  if (stop == nullptr || !ends_plain_field(stop, end) ||
      !store_binary(number, value))
    return nullptr;
  return stop;
}

}  // namespace collect
