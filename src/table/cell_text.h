// Whether collect reads the text of a table cell as the one number the
// table means. The table means the usual reading of a decimal number
// ([sign] digits [point digits] [e [sign] digits], or inf, infinity, nan);
// collect reads such a text to the same correctly rounded binary64, so a
// text of that form needs no conversion of its own unless it may overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace collect::table {

enum class CellVerdict {
  kNumber,        // collect reads the number the table means
  kEmpty,         // nothing in the cell
  kDecimalComma,  // "12,5": collect reads 12
  kHoldsComma,    // another comma: collect reads what stands before it
  kHoldsBlank,    // "1 2": collect reads the first part only
  kHoldsSlash,    // "1/2": a slash ends collect's read
  kOtherForm,     // "1d5", "1+5", "1.5e": collect reads some number, but
                  // not in the usual form
  kTooLarge,      // beyond binary64: collect stops with 64
  kNotNumber,     // collect cannot read it (59 or 64)
  kNotInteger,    // an identifier whose value has a fraction ("7.5")
  kOutOfRange,    // an identifier beyond the 32-bit integers
};

namespace cell_detail {
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first byte at or after `p` that is not a digit, or `end`. Values run
// to twenty digits: eight bytes are tested at a time while they last.
inline const char* skip_digits(const char* p, const char* end) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    // A byte below '0' borrows into its high bit; one above '9' carries.
    uint64_t outside =
        ((word - kOnes * '0') | (word + kOnes * (0x7f - '9'))) & kHigh;
    if (outside != 0) return p + __builtin_ctzll(outside) / 8;
    p += 8;
  }
  while (p < end && is_digit(*p)) ++p;
  return p;
}
}  // namespace cell_detail

// The end of the common number at `p`, which collect reads as the number it
// means: [sign] digits [point digits] [e [sign] one or two digits], with at
// most 300 digits before the point, so that no binary64 overflows. nullptr
// when `p` starts no such number; the caller must check what follows it.
inline const char* common_number_end(const char* p, const char* end) {
  using cell_detail::is_digit;
  using cell_detail::skip_digits;
  if (p < end && (*p == '-' || *p == '+')) ++p;
  const char* digits = p;
  p = skip_digits(p, end);
  size_t integer = static_cast<size_t>(p - digits);
  size_t fraction = 0;
  if (p < end && *p == '.') {
    const char* after = ++p;
    p = skip_digits(p, end);
    fraction = static_cast<size_t>(p - after);
  }
  if (integer + fraction == 0 || integer > 300) return nullptr;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '-' || *p == '+')) ++p;
    const char* exponent = p;
    while (p < end && is_digit(*p)) ++p;
    if (p == exponent || p - exponent > 2) return nullptr;
  }
  return p;
}

// True when the whole of `text` is a common number (common_number_end);
// everything else judge_real_cell tells apart.
inline bool is_common_number(std::string_view text) {
  const char* end = text.data() + text.size();
  return common_number_end(text.data(), end) == end;
}

// Judges a cell read into a binary64 target. `text` is the cell without
// its quotes and surrounding blanks.
CellVerdict judge_real_cell(std::string_view text);

// Judges a cell read into collect's 32-bit identifier: the usual decimal
// form whose exact value is an integer within 32 bits, and collect's own
// reading of it (an integer field, or a real one truncated) gives that
// integer, which goes to `*value`.
CellVerdict judge_identifier_cell(std::string_view text, int32_t* value);

// What the user reads about a verdict other than kNumber: what collect does
// with `text` and what to do. For example "\"12,5\" has a decimal comma:
// collect reads 12; write 12.5".
std::string explain_verdict(CellVerdict verdict, std::string_view text);

// True for the texts that look like data rather than like column names:
// numbers of any form collect would take for one, and empty cells.
bool looks_like_data(std::string_view text);

}  // namespace collect::table
