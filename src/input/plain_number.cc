#include "input/plain_number.h"

#include <cstddef>

namespace collect {

const char* read_plain_real_in_full(const char* start, const char* end,
                                    double* value) {
  DecimalNumber number;
  const char* stop = scan_decimal(start, end, end + kReadGuard, &number);
  if (stop == nullptr || !ends_plain_field(stop, end) ||
      !store_binary(number, value))
    return nullptr;
  return stop;
}

const char* read_number_ending_record_in_full(const RecordReader& reader,
                                              const char* at,
                                              const char* data_end,
                                              double* value) {
  // With every buffered byte read, the record is the search's to find.
  if (at == data_end) return nullptr;
  DecimalNumber number;
  const char* stop = scan_decimal(at, data_end, data_end + kReadGuard, &number);
  if (stop == nullptr) return nullptr;
  const char* next = record_after_number(reader, stop, data_end);
  return next != nullptr && store_binary(number, value) ? next : nullptr;
}

}  // namespace collect
