#include "input/decimal_to_binary.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "input/fast_decimal.h"
#include "input/number_text.h"
#include "runtime/messages.h"

namespace collect {
namespace {

// A value with n + P above this is at least 10^309: an overflow. One with
// n + P below the other bound is below 10^-324, less than half the least
// subnormal: a zero.
constexpr int64_t kLargestMagnitude = 309;
constexpr int64_t kSmallestMagnitude = -323;

// A midpoint between two adjacent binary64 numbers has at most 767
// significant decimal digits. A number whose first 769 digits are kept and
// whose further digits, when any of them is non-zero, are replaced by one
// non-zero digit therefore lies on the same side of every midpoint (and
// equals one only when it did before): it rounds to the same binary64.
constexpr int kKeptDigits = 769;

// The sign is set as a bit: no arithmetic, so no floating-point mode applies.
double with_sign(double magnitude, bool negative) {
  uint64_t bits = std::bit_cast<uint64_t>(magnitude);
  return std::bit_cast<double>(bits | (uint64_t{negative} << 63));
}

// The exact tier: D is exact in binary64 and the power of ten is exact, so
// one rounding gives the nearest value. Never subnormal. False when the
// number is not of this kind.
bool convert_exactly(const DecimalNumber& number, double* value) {
  int64_t n = number.digit_count;
  int64_t p = number.power;
  if (n > 19) return false;
  uint64_t d = number.leading_digits;
  if (p == 0) {
    *value = static_cast<double>(d);  // one rounding of the whole D
    return true;
  }
  if (d > kLargestExactInteger) return false;
  double exact = static_cast<double>(d);
  if (p > 0 && p <= 22) {
    *value = exact * kExactPowers[p];
  } else if (p < 0 && p >= -22) {
    *value = exact / kExactPowers[-p];
  } else if (p > 22 && n <= 15 && n + p <= 37) {
    // D × 10^(15 - n) has 15 digits and is exact; 10^(p - 15 + n) is exact.
    *value = exact * kExactPowers[15 - n] * kExactPowers[p - 15 + n];
  } else {
    return false;
  }
  return true;
}

// Writes the number's significant digits (at most kKeptDigits and a sticky
// digit) and its exponent in the standard form. Returns the end.
char* write_kept_digits(const DecimalNumber& number, char* out, char* out_end) {
  char* start = out;
  const char* p = number.first_significant;
  const char* end = number.significand_end;
  for (; p < end && out - start < kKeptDigits; ++p) {
    if (*p != '.') *out++ = *p;
  }
  for (; p < end; ++p) {
    if (*p != '.' && *p != '0') {
      *out++ = '1';
      break;
    }
  }
  int64_t exponent = number.power + number.digit_count - (out - start);
  *out++ = 'e';
  return std::to_chars(out, out_end, exponent).ptr;
}

// Writes the number in the standard form: the significand as it stands, then
// "e" and the exponent's sign and digits, when they fit; else the kept
// digits. Returns the end.
char* write_standard_form(const DecimalNumber& number, char* out,
                          char* out_end) {
  size_t significand = number.significand_end - number.significand_begin;
  size_t exponent = number.text_end - number.exponent_text;
  if (significand + 1 + exponent > static_cast<size_t>(out_end - out)) {
    return write_kept_digits(number, out, out_end);
  }
  std::memcpy(out, number.significand_begin, significand);
  out += significand;
  if (exponent > 0) {
    *out++ = 'e';
    std::memcpy(out, number.exponent_text, exponent);
    out += exponent;
  }
  return out;
}

// The correctly rounded conversion of any number within the magnitude
// bounds, by std::from_chars on the text itself when it is in the standard
// form, else on a copy rewritten into it. Its only failure is a result out of
// range, which the magnitude tells as overflow or underflow.
Result<double> convert_by_library(const DecimalNumber& number) {
  double value = 0;
  std::from_chars_result read{};
  if (number.standard_form) {
    read = std::from_chars(number.significand_begin, number.text_end, value);
  }
  if (!number.standard_form || read.ptr != number.text_end) {
    char text[kKeptDigits + 32];
    char* end = write_standard_form(number, text, text + sizeof text);
    read = std::from_chars(text, end, value);
  }
  if (read.ec == std::errc::result_out_of_range) {
    if (number.digit_count + number.power > 0) {
      return failure<double>(kConversionError);
    }
    value = 0;
  } else if (read.ec != std::errc{}) {
    return failure<double>(kConversionError);  // not reached: form checked
  }
  return success(with_sign(value, number.negative));
}

}  // namespace

Result<double> decimal_to_binary(const DecimalNumber& number) {
  if (number.digit_count == 0) return success(with_sign(0.0, number.negative));
  double value;
  if (convert_exactly(number, &value)) {
    return success(with_sign(value, number.negative));
  }
  int64_t magnitude = number.digit_count + number.power;
  if (magnitude > kLargestMagnitude) return failure<double>(kConversionError);
  if (magnitude < kSmallestMagnitude) {
    return success(with_sign(0.0, number.negative));
  }
  int64_t held =
      number.digit_count < kHeldDigits ? number.digit_count : kHeldDigits;
  DecimalDigits digits;
  digits.digits = number.leading_digits;
  digits.power = number.power + (number.digit_count - held);
  digits.negative = number.negative;
  digits.truncated = number.digit_count > kHeldDigits;
  if (fast_decimal_to_binary(digits, &value)) return success(value);
  return convert_by_library(number);
}

bool convert_standard_decimal(const char* text, size_t length, double* value) {
  const char* end = text + length;
  bool negative = length > 0 && text[0] == '-';
  const char* p =
      length > 0 && (text[0] == '+' || text[0] == '-') ? text + 1 : text;
  // After a sign, std::from_chars reads "inf", "nan" and a second sign too;
  // from a digit or a point it reads only the standard form, so a text it
  // reads to its end is a decimal of that form.
  if (p == end || !((*p >= '0' && *p <= '9') || *p == '.')) return false;
  std::from_chars_result read = std::from_chars(p, end, *value);
  if (read.ptr != end || read.ec != std::errc{}) return false;
  *value = with_sign(*value, negative);
  return true;
}

}  // namespace collect
