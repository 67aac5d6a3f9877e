// Finding the extent of one value's text inside a record: blanks, numeric
// fields with their syntax rules, logical constants.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/messages.h"

namespace collect {

// Space, tab, CR and LF; CR and LF can stand inside a record.
inline bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first non-blank character in [cursor, end), or `end`. Examines eight
// bytes at a time, so at least 8 bytes after `end` must be readable (the
// read buffer's guard).
inline const char* skip_blanks(const char* cursor, const char* end) {
  // Most values stand at the start of their record.
  if (cursor < end && !is_blank(*cursor)) return cursor;
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i line_feed = _mm_set1_epi8('\n');
  while (cursor < end) {
    const __m128i bytes =
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cursor));
    const __m128i blanks = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab)),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, carriage_return),
                     _mm_cmpeq_epi8(bytes, line_feed)));
    const unsigned others =
        ~static_cast<unsigned>(_mm_movemask_epi8(blanks)) & 0xFFu;
    if (others != 0) {
      cursor += __builtin_ctz(others);
      return cursor < end ? cursor : end;
    }
    cursor += 8;
  }
  return end;
}

// The first byte at or after `p` that is neither a space nor a tab, found
// without an end: a byte that is neither (the read buffer's guard) must
// follow, and 16 bytes from each space or tab on must be readable.
inline const char* skip_spaces_and_tabs(const char* p) {
  // Both lie at or below the space, and no byte that starts a number does.
  if (static_cast<unsigned char>(*p) > ' ') [[likely]]
    return p;
  for (;; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')))));
    if (blanks != 0xFFFF) return p + __builtin_ctz(~blanks);
  }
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
