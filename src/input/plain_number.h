// The common numeric field, read and converted in the one pass over the
// record that also finds the field's end: a decimal number for a binary64
// target, a plain integer for an integer target. Anything else is left to
// the field scan and the full conversion.
#pragma once

#include <cstdint>

#include "input/decimal_scan.h"
#include "input/decimal_to_binary.h"
#include "input/field_scan.h"
#include "input/hot_path.h"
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

// Stores the binary64 of `number` in *value; false, nothing stored, when it
// overflows (the general path reports it).
__attribute__((always_inline)) inline bool store_binary(
    const DecimalNumber& number, double* value) {
  Result<double> converted = decimal_to_binary(number);
  if (!converted.ok()) [[unlikely]]
    return false;
  *value = converted.value;
  return true;
}

// When the field at `start` (before `end`, the record end) is a decimal
// number (see scan_common_decimal) that ends at a field end and converts
// without failure: stores its value in *value and returns the field's end.
// Else nullptr, *value unchanged: Inf and NaN words, repeat counts,
// malformed fields and overflows are the general path's, which reports
// them. The kReadGuard bytes after `end` must be readable (the read
// buffer's guard). Inline, in the frame of the reader's loop.
__attribute__((always_inline)) inline const char* read_plain_real(
    const char* start, const char* end, double* value) {
  DecimalNumber number;
  const char* stop = scan_common_decimal(start, end, end + kReadGuard, &number);
  if (stop == nullptr || !ends_plain_field(stop, end) ||
      !store_binary(number, value))
      [[unlikely]]
    return nullptr;
  return stop;
}

// Where the next record starts after a number that stops at `stop`, among
// the unread bytes of `reader` (which end at `data_end`): right after the
// terminator that follows it, or, when more follows on the record after a
// field end (blanks, a second value), after the record's terminator, as the
// statement skips the rest of its record. nullptr when the number ends no
// field or the terminator is not buffered.
__attribute__((always_inline)) inline const char* record_after_number(
    const RecordReader& reader, const char* stop, const char* data_end) {
  const int terminator = reader.terminator_at(stop);
  if (terminator != 0) [[likely]]
    return stop + terminator;
  if (!ends_plain_field(stop, data_end)) return nullptr;
  const char* found = reader.terminator_from(stop);
  return found == nullptr ? nullptr : found + 1;
}

// When a common decimal number (see scan_common_decimal) stands at `at`,
// among the unread bytes of `reader` (which end at `data_end`; `at` is their
// end when all are read, where the read buffer's guard stands), and ends
// its record or a field on it, and converts without failure: stores the
// value in *value and returns where the next record starts. Else nullptr.
// The number is scanned before its record's end is known: a terminator is
// no part of a number, so the scan stops at the record's end at the latest.
__attribute__((always_inline)) inline const char* read_number_ending_record(
    const RecordReader& reader, const char* at, const char* data_end,
    double* value) {
  DecimalNumber number;
  const char* stop =
      scan_common_decimal(at, data_end, data_end + kReadGuard, &number);
  if (stop == nullptr) [[unlikely]]
    return nullptr;
  const char* next = record_after_number(reader, stop, data_end);
  if (next == nullptr || !store_binary(number, value)) [[unlikely]]
    return nullptr;
  return next;
}

// When the unread record of `reader` that starts at `record` is spaces or
// tabs, then a number that read_number_ending_record reads: stores its
// value in *value and returns where the next record starts. Else nullptr,
// for read_record and the field's own scan to decide.
__attribute__((always_inline)) inline const char* read_real_record_at(
    const RecordReader& reader, const char* record, const char* data_end,
    double* value) {
  if (static_cast<unsigned char>(*record) > ' ') [[likely]]
    return read_number_ending_record(reader, record, data_end, value);
  // Blanks first, as fixed-width writers pad: the record's end comes from a
  // search of its own, so that the next record's start does not wait for
  // the scan of this one's blanks and number (the scan stops at the same
  // terminator, as no blank and no part of a number is one).
  const char* found = reader.terminator_from(record);
  if (found == nullptr) [[unlikely]]
    return nullptr;
  const char* next = read_number_ending_record(
      reader, skip_spaces_and_tabs(record), data_end, value);
  return next == nullptr ? nullptr : found + 1;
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
