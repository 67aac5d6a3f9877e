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

bool short_plain_records_at(const RecordReader& reader, const char* from,
                            const char* data_end) {
  if (data_end - from < static_cast<ptrdiff_t>(kSampledRecordBytes) ||
      reader.terminators_in(from, kSampledRecordBytes) <
          kShortRecordTerminators)
    return false;
  uint32_t digit_before = 0;  // bit 0: whether the byte before is a digit
  uint32_t hits = reader.terminator_hits(from);
  for (size_t k = 0; k < kSampledRecordBytes; k += 32) {
    const char* bytes = from + k;
    const uint32_t digits = sixteen_lanes(bytes, bytes + 16).digit_mask |
                            sixteen_lanes(bytes + 16, bytes + 32).digit_mask
                                << 16;
    if ((hits & ~(digits << 1 | digit_before)) != 0) return false;
    digit_before = digits >> 31;
    // The 32 bytes from each of these on hold a terminator: else a record
    // reaches past them (the bytes after the sample are data or guard).
    const uint32_t next_hits = reader.terminator_hits(bytes + 32);
    uint64_t spread = hits | uint64_t{next_hits} << 32;
    for (int width = 1; width < 32; width *= 2) spread |= spread >> width;
    if (static_cast<uint32_t>(spread) != ~uint32_t{0}) return false;
    hits = next_hits;
  }
  return true;
}

namespace {

// Out of line, so that settle_pending_in_full keeps a small frame: only the
// library on the text decides the few numbers that come here.
__attribute__((noinline)) bool read_again(const RecordReader& reader,
                                          const char* record,
                                          const char* data_end, double* value) {
  return read_real_record_at(reader, record, data_end, value) != nullptr;
}

}  // namespace

bool settle_pending_in_full(const RecordReader& reader, uint64_t digits,
                            int64_t word, const char* record,
                            const char* data_end, double* value) {
  const DecimalNumber number = PendingReal{digits, word}.number();
  Result<double> converted;
  if (decide_without_text(number.digits, number.power, number.negative,
                          number.truncated, &converted)) {
    if (!converted.ok()) return false;
    *value = converted.value;
    return true;
  }
  return read_again(reader, record, data_end, value);
}

}  // namespace collect
