// The common numeric field, read and converted in the one pass over the
// record that also finds the field's end: a decimal number for a binary64
// target, a plain integer for an integer target. Anything else is left to
// the field scan and the full conversion.
#pragma once

#include <cstdint>

#include "input/decimal_scan.h"
#include "input/decimal_to_binary.h"
#include "input/field_scan.h"
#include "input/number_text.h"
#include "input/record_reader.h"

namespace collect {

// Whether a numeric field that stopped at `p` ended there: at the record end,
// a space, a tab, a comma, a slash or a right parenthesis. CR and LF inside a
// record do not end a field; an asterisk makes a repeat count.
inline bool ends_plain_field(const char* p, const char* end) {
  if (p == end) return true;
  switch (*p) {
    case ' ':
    case '\t':
    case ',':
    case '/':
    case ')':
      return true;
    default:
      return false;
  }
}

// When the field at `start` (before `end`, the record end) is a decimal
// number (see scan_decimal) that ends at a field end and converts without
// failure: stores its value in *value and returns the field's end. Else
// nullptr, *value unchanged: Inf and NaN words, repeat counts, malformed
// fields and overflows are the general path's, which reports them. The
// kReadGuard bytes after `end` must be readable (the read buffer's guard).
const char* read_plain_real_in_full(const char* start, const char* end,
                                    double* value);

// read_plain_real_in_full, with the common numbers scanned inline in the
// reader's loop, whose frame it shares: that loop's common case. The rest
// go out of line, so that the common number stays in registers.
__attribute__((always_inline)) inline const char* read_plain_real(
    const char* start, const char* end, double* value) {
  DecimalNumber number;
  const char* stop = scan_common_decimal(start, end, end + kReadGuard, &number);
  if (stop == nullptr) [[unlikely]]
    return read_plain_real_in_full(start, end, value);
  if (!ends_plain_field(stop, end)) [[unlikely]]
    return nullptr;
  Result<double> converted = decimal_to_binary(number);
  if (!converted.ok()) [[unlikely]]
    return nullptr;
  *value = converted.value;
  return stop;
}

// When the unread record of `reader` that starts at `record` (the unread
// bytes end at `data_end`) is spaces or tabs, a common decimal number (see
// scan_common_decimal) and its terminator right after it, and the number
// converts without failure: stores the value in *value and returns where
// the next record starts. Else nullptr, for read_record and the field's own
// scan to decide. The number is scanned before the record's end is known: a
// terminator is no part of a number, so the scan stops at the record's end
// at the latest.
__attribute__((always_inline)) inline const char* read_real_record_at(
    const RecordReader& reader, const char* record, const char* data_end,
    double* value) {
  const char* at = skip_spaces_and_tabs(record);
  DecimalNumber number;
  const char* stop =
      scan_common_decimal(at, data_end, data_end + kReadGuard, &number);
  if (stop == nullptr) [[unlikely]]
    return nullptr;
  const int terminator = reader.terminator_at(stop);
  if (terminator == 0) [[unlikely]]
    return nullptr;
  Result<double> converted = decimal_to_binary(number);
  if (!converted.ok()) [[unlikely]]
    return nullptr;
  *value = converted.value;
  return stop + terminator;
}

// read_real_record_at on the next record of `reader` (after position_at),
// which it passes when it reads it.
__attribute__((always_inline)) inline bool read_real_record(
    RecordReader& reader, double* value) {
  const char* next = read_real_record_at(reader, reader.unread_begin(),
                                         reader.unread_end(), value);
  if (next == nullptr) [[unlikely]]
    return false;
  reader.pass_records_to(next);
  return true;
}

// When the field at `start` (before `end`) is an optional "-" and 1 to 18
// digits ending at a field end, with a value within the 32-bit range: stores
// it in *value and returns the field's end. Else nullptr, *value unchanged
// (longer digit strings, leading zeros and all, are the full conversion's).
inline const char* read_plain_integer(const char* start, const char* end,
                                      int32_t* value) {
  const char* p = start;
  bool negative = *p == '-';
  p += negative;
  uint64_t digits = 0;
  const char* first = p;
  for (; p < end && p - first < 19; ++p) {  // 18 digits cannot overflow
    unsigned digit = digit_value(*p);
    if (digit > 9) break;
    digits = digits * 10 + digit;
  }
  long count = p - first;
  if (count == 0 || count > 18 || !ends_plain_field(p, end)) return nullptr;
  return to_int32(digits, negative, value) ? p : nullptr;
}

}  // namespace collect
