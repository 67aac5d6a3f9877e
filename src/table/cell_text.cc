#include "table/cell_text.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "input/convert.h"
#include "input/decimal_to_binary.h"
#include "input/field_scan.h"
#include "input/number_text.h"

namespace collect::table {

const char* usual_number_end_slowly(const char* p, const char* end,
                                    const char* readable_end) {
  DecimalNumber number;
  const char* stop = scan_decimal(p, end, readable_end, &number);
  if (stop == nullptr || exponent_form(number, stop) == ExponentForm::kOther ||
      number.power > kSafePower)
    return nullptr;
  return stop;
}
namespace {

// A cell's text as collect's scan of a decimal number reads it.
struct Reading {
  DecimalNumber number;
  const char* stop;  // nullptr when no decimal number starts the text
};

Reading read_decimal(std::string_view text) {
  const char* end = text.data() + text.size();
  Reading reading{};
  reading.stop = scan_decimal(text.data(), end, end, &reading.number);
  return reading;
}

// The verdict on a text whose number stopped at `at` before its end (at 0
// when none started it): what stopped it, as the user sees it.
CellVerdict judge_stop(std::string_view text, size_t at) {
  const char c = text[at];
  if (is_blank(c)) return CellVerdict::kHoldsBlank;
  if (c == '/') return CellVerdict::kHoldsSlash;
  if (c != ',') return CellVerdict::kNotNumber;
  // A decimal comma: digits on both sides, and a number of the usual form
  // with a point in its place.
  if (at == 0 || !is_digit(text[at - 1]) || at + 1 == text.size() ||
      !is_digit(text[at + 1]))
    return CellVerdict::kHoldsComma;
  std::string dotted(text);
  dotted[at] = '.';
  return judge_real_cell(dotted) == CellVerdict::kNumber ? CellVerdict::kDecimalComma
                                                         : CellVerdict::kHoldsComma;
}

// The verdict on a text that no decimal number starts: a value separator
// of collect's, an Inf or NaN word (the usual ones have no group) as
// collect's field scan delimits it, or nothing collect reads.
CellVerdict judge_no_decimal(std::string_view text) {
  if (is_blank(text[0]) || text[0] == ',' || text[0] == '/')
    return judge_stop(text, 0);
  // The field scan loads 16 bytes past the end.
  std::string padded(text);
  padded.append(16, '#');
  const NumericField field =
      scan_numeric_field(padded.data(), padded.data() + text.size());
  const size_t word = field.message == 0
                          ? static_cast<size_t>(field.end - padded.data())
                          : text.size();
  if (!convert_real_field(text.data(), word).ok()) return CellVerdict::kNotNumber;
  if (word < text.size()) return judge_stop(text, word);
  return text.back() == ')' ? CellVerdict::kOtherForm : CellVerdict::kNumber;
}

// The exact integer that a number of the usual form stands for, when it is
// one within 32 bits; kNotInteger or kOutOfRange otherwise.
CellVerdict exact_integer(const DecimalNumber& number, int32_t* value) {
  uint64_t magnitude = number.digits;
  if (magnitude == 0) {
    *value = 0;
    return CellVerdict::kNumber;
  }
  if (number.power > 0) {
    // Digits beyond those held put the number above 10^19.
    if (number.truncated || number.power > 9) return CellVerdict::kOutOfRange;
    for (int64_t p = 0; p < number.power; ++p) {
      if (magnitude > (uint64_t{1} << 32)) return CellVerdict::kOutOfRange;
      magnitude *= 10;
    }
  } else if (number.power < 0) {
    // Held digits below the point, or more non-zero digits after them.
    if (number.truncated || number.power < -kHeldDigits)
      return CellVerdict::kNotInteger;
    const uint64_t scale = kIntegerPowers[-number.power];
    if (magnitude % scale != 0) return CellVerdict::kNotInteger;
    magnitude /= scale;
  } else if (number.truncated) {
    return CellVerdict::kNotInteger;
  }
  return to_int32(magnitude, number.negative, value) ? CellVerdict::kNumber
                                                     : CellVerdict::kOutOfRange;
}

// How collect reads a text it takes for a number, as a short decimal.
std::string collect_reading(std::string_view text) {
  Result<double> value = convert_real_field(text.data(), text.size());
  char out[32];
  std::snprintf(out, sizeof out, "%.17g", value.value);
  return out;
}

}  // namespace

// A cell's text as a message shows it, in quotes: control characters
// escaped, so that the message stays one line that nothing on a terminal
// overwrites, and a long text cut short (not inside a UTF-8 character).
std::string quoted(std::string_view text) {
  constexpr size_t kShown = 40;
  size_t shown = text.size();
  if (shown > kShown + 3) {
    shown = kShown;
    while (shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80)
      --shown;
  }
  std::string out(1, '"');
  for (char c : text.substr(0, shown)) {
    const unsigned byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      out += escape;
    } else {
      out.push_back(c);
    }
  }
  if (shown < text.size()) out += "...";
  out.push_back('"');
  return out;
}

CellVerdict judge_real_cell(std::string_view text) {
  if (text.empty()) return CellVerdict::kEmpty;
  const Reading reading = read_decimal(text);
  if (reading.stop == nullptr) return judge_no_decimal(text);
  const size_t at = static_cast<size_t>(reading.stop - text.data());
  if (at < text.size()) return judge_stop(text, at);
  const bool fits = decimal_to_binary(reading.number).ok();
  if (!fits) return CellVerdict::kTooLarge;
  return exponent_form(reading.number, reading.stop) == ExponentForm::kOther
             ? CellVerdict::kOtherForm
             : CellVerdict::kNumber;
}

CellVerdict judge_identifier_cell(std::string_view text, int32_t* value) {
  if (text.empty()) return CellVerdict::kEmpty;
  const Reading reading = read_decimal(text);
  if (reading.stop != text.data() + text.size() ||
      exponent_form(reading.number, reading.stop) == ExponentForm::kOther) {
    switch (CellVerdict verdict = judge_real_cell(text)) {
      case CellVerdict::kNumber:  // a word
      case CellVerdict::kOtherForm:
        return CellVerdict::kNotNumber;
      case CellVerdict::kTooLarge:
        return CellVerdict::kOutOfRange;
      default:
        return verdict;
    }
  }
  int32_t exact = 0;
  CellVerdict verdict = exact_integer(reading.number, &exact);
  if (verdict != CellVerdict::kNumber) return verdict;
  // Collect's own reading must agree: an integer field, or, with a point
  // or an exponent, which the integer conversion refuses, a real one
  // truncated toward zero.
  Result<int32_t> read = convert_integer_field(text.data(), text.size());
  if (!read.ok()) read = convert_real_field_to_integer(text.data(), text.size());
  if (!read.ok() || read.value != exact) return CellVerdict::kOutOfRange;
  *value = exact;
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
    case CellVerdict::kHoldsBlank: {
      const size_t blank = static_cast<size_t>(
          std::find_if(text.begin(), text.end(), is_blank) - text.begin());
      return shown + " holds a blank: collect reads only " +
             quoted(text.substr(0, blank)) + "; write one number per cell";
    }
    case CellVerdict::kHoldsSlash:
      return shown + " holds a slash, which ends collect's read; write the "
             "number itself";
    case CellVerdict::kOtherForm:
      return shown + " is not a number in the usual form (collect reads " +
             collect_reading(text) +
             "); write digits with an optional point and exponent, such as "
             "1.5e-3";
    case CellVerdict::kTooLarge:
      return shown + " is beyond the largest binary64: collect stops with " +
             std::to_string(kConversionError);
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
