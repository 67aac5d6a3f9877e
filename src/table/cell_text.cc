/*
 * Decides whether collect's own reader gives a table cell the value its text plainly means, and
 * words the answer for the user. parse_plain splits the usual decimal form into parts; the judges
 * reason on those parts and turn to collect's conversions where the two readings might differ. A
 * text outside that form goes to judge_other, which names the obstacle. explain_verdict must get
 * the same text that produced the verdict, since it cuts that text up again by the same marks.
 */
#include "table/cell_text.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "input/convert.h"
#include "input/field_scan.h"

namespace collect::table {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equals_word(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (lower(text[i]) != word[i]) return false;
  return true;
}

// A text in the usual decimal form, taken apart.
struct PlainNumber {
  bool ok = false;
  bool word = false;          // inf, infinity or nan
  bool negative = false;
  std::string_view integer;   // digits before the point
  std::string_view fraction;  // digits after it
  bool point = false;
  bool exponent_letter = false;
  int64_t exponent = 0;       // saturated far beyond any binary64
};

// Sets `ok` only once the whole text is consumed, so an early return for a malformed number leaves
// a refusal. The digit views point into `text` and last no longer than it does.
PlainNumber parse_plain(std::string_view text) {
  PlainNumber n;
  size_t at = 0;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    n.negative = text[at] == '-';
    ++at;
  }
  std::string_view rest = text.substr(at);
  if (equals_word(rest, "inf") || equals_word(rest, "infinity") ||
      equals_word(rest, "nan")) {
    // The digit parts stay empty for a word, so callers must test `word` before magnitude or
    // exact_integer, which would take it for a zero.
    n.ok = n.word = true;
    return n;
  }
  size_t start = at;
  while (at < text.size() && is_digit(text[at])) ++at;
  n.integer = text.substr(start, at - start);
  if (at < text.size() && text[at] == '.') {
    n.point = true;
    start = ++at;
    while (at < text.size() && is_digit(text[at])) ++at;
    n.fraction = text.substr(start, at - start);
  }
  if (n.integer.empty() && n.fraction.empty()) return n;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    n.exponent_letter = true;
    ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
      negative = text[at++] == '-';
    start = at;
    while (at < text.size() && is_digit(text[at])) {
      // Growth stops once the value reaches 1000000000, so it never passes 9999999999 and cannot
      // overflow, while the loop still consumes the remaining digits.
      if (n.exponent < 1000000000) n.exponent = n.exponent * 10 + (text[at] - '0');
      ++at;
    }
    if (at == start) return n;
    if (negative) n.exponent = -n.exponent;
  }
  n.ok = at == text.size();
  return n;
}

// The power of ten of the leading significant digit, or a very small number
// for a zero.
int64_t magnitude(const PlainNumber& n) {
  // The exponent shifts the place of the leading digit: "0012.5e3" has it at index 2 of 4, so 4 -
  // 2 - 1 + 3 gives 4, as 12500 is 1.25e4.
  size_t lead = n.integer.find_first_not_of('0');
  if (lead != std::string_view::npos)
    return static_cast<int64_t>(n.integer.size() - lead) - 1 + n.exponent;
  size_t first = n.fraction.find_first_not_of('0');
  // A zero stays far below the overflow limit whatever its exponent, so "0e999" needs no
  // conversion.
  if (first == std::string_view::npos) return INT64_MIN / 2;
  return -static_cast<int64_t>(first) - 1 + n.exponent;
}

// The exact integer a plain number stands for, when it is one within
// 32 bits; kNotInteger or kOutOfRange otherwise.
CellVerdict exact_integer(const PlainNumber& n, int64_t* value) {
  const std::string digits = std::string(n.integer) + std::string(n.fraction);
  // The digits form one integer scaled by this power: "12.50e1" becomes 1250 with last power -1,
  // so 1, 2 and 5 build 125 and the final 0 falls below the units, where only zeros may stand.
  const int64_t last_power = n.exponent - static_cast<int64_t>(n.fraction.size());
  constexpr int64_t kBeyond = int64_t{1} << 32;
  int64_t sum = 0;
  for (size_t k = 0; k < digits.size(); ++k) {
    int64_t power = last_power + static_cast<int64_t>(digits.size() - 1 - k);
    int digit = digits[k] - '0';
    // This test goes on after the sum has stopped growing, so "99999999999.5" is reported as no
    // integer rather than as out of range.
    if (power < 0) {
      if (digit != 0) return CellVerdict::kNotInteger;
    } else if (sum < kBeyond) {
      sum = sum * 10 + digit;
    }
  }
  // Supplies the zeros the exponent implies: "3e2" goes from 3 to 300. A zero sum stops at once
  // and any other passes the limit within ten steps, so a huge exponent costs no time.
  for (int64_t p = 0; p < last_power && sum != 0 && sum < kBeyond; ++p) sum *= 10;
  if (sum >= kBeyond) sum = kBeyond;
  int64_t signed_sum = n.negative ? -sum : sum;
  if (signed_sum < INT32_MIN || signed_sum > INT32_MAX)
    return CellVerdict::kOutOfRange;
  *value = signed_sum;
  return CellVerdict::kNumber;
}

// The verdict on a text that is not in the usual form: what is wrong with it
// as the user sees it.
CellVerdict judge_other(std::string_view text) {
  // The order of the tests decides which obstacle is named when there are several: "1, 2" is
  // reported for its blank, not its comma.
  size_t comma = text.find(',');
  if (text.find_first_of(" \t\r\n") != std::string_view::npos)
    return CellVerdict::kHoldsBlank;
  if (comma != std::string_view::npos) {
    // A single comma with a digit on each side, as in "12,5"; "1,234,567" and ",5" fail this.
    bool decimal = text.find(',', comma + 1) == std::string_view::npos &&
                   comma > 0 && is_digit(text[comma - 1]) &&
                   comma + 1 < text.size() && is_digit(text[comma + 1]);
    return decimal ? CellVerdict::kDecimalComma : CellVerdict::kHoldsComma;
  }
  if (text.find('/') != std::string_view::npos) return CellVerdict::kHoldsSlash;
  // The scan needs readable bytes after the field.
  std::string padded(text);
  padded.append(16, '#');
  const char* begin = padded.data();
  const char* end = begin + text.size();
  if (starts_logical_constant(begin, end)) return CellVerdict::kNotNumber;
  NumericField field = scan_numeric_field(begin, end);
  if (field.message != 0 || field.repeat_count || field.end != end)
    return CellVerdict::kNotNumber;
  return convert_real_field(begin, text.size()).ok() ? CellVerdict::kOtherForm
                                                     : CellVerdict::kNotNumber;
}

std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out.append(text);
  out.push_back('"');
  return out;
}

// How collect reads a text it takes for a number, as a short decimal.
std::string collect_reading(std::string_view text) {
  Result<double> value = convert_real_field(text.data(), text.size());
  char out[32];
  std::snprintf(out, sizeof out, "%.17g", value.value);
  return out;
}

}  // namespace

CellVerdict judge_real_cell(std::string_view text) {
  if (is_common_number(text)) [[likely]]
    return CellVerdict::kNumber;
  if (text.empty()) return CellVerdict::kEmpty;
  // Among the texts that arrive here are inf, nan and three-digit exponents. "9e307" has magnitude
  // 307 and passes unconverted; "1e308" and "1e309" are converted, and the second is too large.
  PlainNumber n = parse_plain(text);
  if (!n.ok) return judge_other(text);
  // Only a number close to the largest binary64 can overflow; collect's own
  // conversion decides those few.
  if (!n.word && magnitude(n) >= 308 &&
      !convert_real_field(text.data(), text.size()).ok())
    return CellVerdict::kTooLarge;
  return CellVerdict::kNumber;
}

// Works out the value twice, exactly from the digits and through collect's reader, and accepts it
// only when both agree. `*value` is written on kNumber alone.
CellVerdict judge_identifier_cell(std::string_view text, int32_t* value) {
  if (text.empty()) return CellVerdict::kEmpty;
  PlainNumber n = parse_plain(text);
  if (!n.ok) {
    CellVerdict other = judge_other(text);
    return other == CellVerdict::kOtherForm ? CellVerdict::kNotNumber : other;
  }
  if (n.word) return CellVerdict::kNotNumber;
  int64_t exact = 0;
  CellVerdict verdict = exact_integer(n, &exact);
  if (verdict != CellVerdict::kNumber) return verdict;
  // Collect's own reading must agree: an integer field, or a real one
  // truncated toward zero.
  Result<int32_t> read =
      n.point || n.exponent_letter
          ? convert_real_field_to_integer(text.data(), text.size())
          : convert_integer_field(text.data(), text.size());
  // A failed read and one that differs from the exact value share this verdict.
  if (!read.ok() || read.value != exact) return CellVerdict::kOutOfRange;
  *value = static_cast<int32_t>(exact);
  return CellVerdict::kNumber;
}

std::string explain_verdict(CellVerdict verdict, std::string_view text) {
  std::string shown = quoted(text);
  switch (verdict) {
    case CellVerdict::kNumber:
      return shown + " is a number collect reads as it stands";
    case CellVerdict::kEmpty:
      return "the cell is empty; --empty VALUE says what an empty cell "
             "stands for";
    case CellVerdict::kDecimalComma: {
      std::string dotted(text);
      dotted[dotted.find(',')] = '.';
      return shown + " has a decimal comma: collect reads " +
             std::string(text.substr(0, text.find(','))) + "; write " +
             dotted + " (the decimal separator is a full stop)";
    }
    case CellVerdict::kHoldsComma:
      return shown + " holds a comma: collect reads only what stands before "
             "it; write one number per cell";
    case CellVerdict::kHoldsBlank:
      return shown + " holds a blank: collect reads only " +
             quoted(text.substr(0, text.find_first_of(" \t\r\n"))) +
             "; write one number per cell";
    case CellVerdict::kHoldsSlash:
      return shown + " holds a slash, which ends collect's read; write the "
             "number itself";
    case CellVerdict::kOtherForm:
      return shown + " is not a number in the usual form (collect reads " +
             collect_reading(text) +
             "); write digits with an optional point and exponent, such as "
             "1.5e-3";
    case CellVerdict::kTooLarge:
      return shown + " is beyond the largest binary64: collect stops with 64";
    case CellVerdict::kNotNumber:
      return shown + " is not a number: collect cannot read it";
    case CellVerdict::kNotInteger:
      return shown + " is not an integer: collect would read " +
             std::to_string(
                 convert_real_field_to_integer(text.data(), text.size()).value) +
             "; an identifier must be an integer (or give --id none)";
    case CellVerdict::kOutOfRange:
      return shown + " is beyond the 32-bit integers collect reads an "
             "identifier into (or give --id none)";
  }
  // Every enumerator returns inside the switch; this serves a value outside the enumeration.
  return shown;
}

// Goes by the verdict alone, so a column named "nan" or "inf" counts as data, while "1/2" and "1
// 2" count as names.
bool looks_like_data(std::string_view text) {
  CellVerdict verdict = judge_real_cell(text);
  return verdict == CellVerdict::kNumber || verdict == CellVerdict::kEmpty ||
         verdict == CellVerdict::kDecimalComma ||
         verdict == CellVerdict::kOtherForm || verdict == CellVerdict::kTooLarge;
}

}  // namespace collect::table
