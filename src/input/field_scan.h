// Finding the extent of one value's text inside a record: blanks, numeric
// fields with their syntax rules, logical constants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/messages.h"

namespace collect {

// Space, tab, CR and LF; CR and LF can stand inside a record.
inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

namespace scan_detail {
// The high bit of every byte of `word` that is zero.
inline uint64_t zero_bytes(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}
inline uint64_t blank_bytes(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  return zero_bytes(word ^ (kOnes * ' ')) | zero_bytes(word ^ (kOnes * '\t')) |
         zero_bytes(word ^ (kOnes * '\r')) | zero_bytes(word ^ (kOnes * '\n'));
}
}  // namespace scan_detail

// The first non-blank character in [cursor, end), or `end`. Examines eight
// bytes at a time, so at least 8 bytes after `end` must be readable (the
// read buffer's guard).
inline const char* skip_blanks(const char* cursor, const char* end) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  // Most values stand at the start of their record.
  if (cursor < end && !is_blank(*cursor)) return cursor;
  while (cursor < end) {
    uint64_t word;
    std::memcpy(&word, cursor, sizeof word);
    uint64_t others = ~scan_detail::blank_bytes(word) & kHigh;
    if (others != 0) {
      cursor += __builtin_ctzll(others) / 8;
      return cursor < end ? cursor : end;
    }
    cursor += 8;
  }
  return end;
}

struct NumericField {
  const char* end = nullptr;     // the character that ended the field, or the
                                 // record end
  int message = 0;               // 0, or 59 for a syntax error
  bool integer_looking = false;  // no point and no exponent letter
  bool repeat_count = false;     // the field ended at an asterisk
};

// Scans the numeric field that begins at `start` (< `end`, the record end).
// It ends, without taking it, at a space, tab, comma, slash, right
// parenthesis, an asterisk (a repeat count) or the record end. Digits
// anywhere; a sign, not directly after a sign; one point; one exponent
// letter (E D Q, either case) after a digit since the start and the last
// sign; an I or N word only first or after one sign (such a word takes
// everything up to the next space, tab, comma, slash or right parenthesis;
// "(" ends an I word and opens a group through ")" in an N word). Any other
// character, or an end with no digit since the start or the last sign, is
// 59 (words excepted). At least 16 bytes after `end` must be readable.
NumericField scan_numeric_field(const char* start, const char* end);

// Whether the value at `start` is a logical constant: T, t, F or f, or a
// point directly followed by one of them.
inline bool starts_logical_constant(const char* start, const char* end) {
  auto logical_letter = [](char c) {
    return c == 'T' || c == 't' || c == 'F' || c == 'f';
  };
  if (logical_letter(*start)) return true;
  return *start == '.' && start + 1 < end && logical_letter(start[1]);
}

// The end of the logical constant at `start`: the next space, tab, LF,
// comma, slash, right parenthesis or the record end.
const char* logical_constant_end(const char* start, const char* end);

}  // namespace collect
