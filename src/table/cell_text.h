// Whether collect reads the text of a table cell as the one number the
// table means. The table means the usual reading of a decimal number
// ([sign] digits [point digits] [e [sign] digits], or inf, infinity, nan);
// collect reads such a text to the same correctly rounded binary64. Every
// judgement here is made on what collect's own scan of a number
// (input/decimal_scan.h) reports: the number it read, the form of its
// exponent and where it stopped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "input/decimal_scan.h"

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
  kTooLarge,      // beyond binary64: collect stops (kConversionError)
  kNotNumber,     // collect cannot read it (kListSyntaxError or
                  // kConversionError)
  kNotInteger,    // an identifier whose value has a fraction ("7.5")
  kOutOfRange,    // an identifier beyond the 32-bit integers
};

// Numbers whose significand's digits, held as most 19, stand for less than
// 10^(19 + kSafePower) cannot overflow a binary64 (below 1.8 x 10^308).
inline constexpr int64_t kSafePower = 289;

// usual_number_end for a number the common scan leaves to the full one.
const char* usual_number_end_slowly(const char* p, const char* end,
                                    const char* readable_end);

// The end of the number at `p` (before `end`) when it is a decimal number
// in the usual form that no binary64 overflows at: where collect's scan
// stops, which the caller must check is the cell's end. nullptr for every
// other text, which judge_real_cell tells apart. Bytes up to
// `readable_end` (>= end) may be loaded; the common numbers are scanned
// inline.
__attribute__((always_inline)) inline const char* usual_number_end(
    const char* p, const char* end, const char* readable_end) {
  if (p == end) return nullptr;
  // The common scan's number stays apart from the one the full scan fills,
  // whose address is passed on: the compiler then drops the parts of it
  // that no judgement here reads (7 % of the instructions of converting a
  // fixed-width table).
  DecimalNumber number;
  const char* stop = scan_common_decimal(p, end, readable_end, &number);
  if (stop == nullptr) [[unlikely]]
    return usual_number_end_slowly(p, end, readable_end);
  if (exponent_form(number, stop) == ExponentForm::kOther) [[unlikely]]
    return nullptr;
  if (number.power > kSafePower) [[unlikely]]
    return nullptr;
  return stop;
}

// True when the whole of `text` is a number of usual_number_end.
inline bool is_usual_number(std::string_view text) {
  const char* end = text.data() + text.size();
  return usual_number_end(text.data(), end, end) == end;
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

// A cell's text as a message shows it, in quotes: control characters
// escaped (\n, \r, \t, \xHH), so that the message stays one line that
// nothing on a terminal overwrites, and a text longer than 43 bytes cut to
// its first 40 and "..." (not inside a UTF-8 character).
std::string quoted(std::string_view text);

// True for the texts that look like data rather than like column names:
// numbers of any form collect would take for one, and empty cells.
bool looks_like_data(std::string_view text);

}  // namespace collect::table
