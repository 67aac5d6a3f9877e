#include "input/convert.h"

#include <bit>
#include <cstring>
#include <limits>

#include "input/decimal_scan.h"
#include "input/decimal_to_binary.h"
#include "input/number_text.h"

namespace collect {
namespace {

constexpr uint64_t kPositiveNan = 0x7FF8000000000000;
constexpr uint64_t kNegativeNan = 0xFFF8000000000000;

// True when text[0, length) is the start of the lower-case `word`, ignoring
// case.
bool matches_word(const char* text, size_t length, const char* word) {
  for (size_t i = 0; i < length; ++i) {
    if (lower_case(text[i]) != word[i]) return false;
  }
  return true;
}

inline bool is_group_character(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z') || c == '_';
}

// "Inf" or "Infinity", any case, and nothing else.
Result<double> convert_infinity(const char* word, size_t length,
                                bool negative) {
  if ((length != 3 && length != 8) || !matches_word(word, length, "infinity")) {
    return failure<double>(kConversionError);
  }
  double infinity = std::numeric_limits<double>::infinity();
  return success(negative ? -infinity : infinity);
}

// "NaN", any case, optionally followed by a group "(" [letters, digits,
// underscores] ")" that ends the field. The sign decides the bits: only "+"
// gives a positive NaN.
Result<double> convert_nan(const char* word, size_t length, char sign) {
  if (length < 3 || !matches_word(word, 3, "nan")) {
    return failure<double>(kConversionError);
  }
  if (length > 3) {
    if (length < 5 || word[3] != '(' || word[length - 1] != ')') {
      return failure<double>(kConversionError);
    }
    for (size_t i = 4; i + 1 < length; ++i) {
      if (!is_group_character(word[i]))
        return failure<double>(kConversionError);
    }
  }
  return success(
      std::bit_cast<double>(sign == '+' ? kPositiveNan : kNegativeNan));
}

}  // namespace

Result<int32_t> convert_integer_field(const char* text, size_t length) {
  const char* p = text;
  const char* end = text + length;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p == end) return failure<int32_t>(kConversionError);
  uint64_t value = 0;
  for (; p < end; ++p) {
    unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9 || __builtin_mul_overflow(value, 10u, &value) ||
        __builtin_add_overflow(value, digit, &value)) {
      return failure<int32_t>(kConversionError);
    }
  }
  int32_t result;
  if (!to_int32(value, negative, &result)) {
    return failure<int32_t>(kConversionError);
  }
  return success(result);
}

namespace {

// Every real field that is no decimal number: the Inf and NaN words, and
// whatever else is refused. Out of line: fields of these kinds are rare.
__attribute__((noinline)) Result<double> convert_other_real_field(
    const char* text, size_t length) {
  size_t word = length > 0 && (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (word < length) {
    char first = lower_case(text[word]);
    bool negative = text[0] == '-';
    if (first == 'i') {
      return convert_infinity(text + word, length - word, negative);
    }
    if (first == 'n') {
      return convert_nan(text + word, length - word, word ? text[0] : '\0');
    }
  }
  return failure<double>(kConversionError);
}

}  // namespace

Result<double> convert_real_field(const char* text, size_t length) {
  const char* end = text + length;
  DecimalNumber number;
  if (length > 0 && scan_decimal(text, end, end, &number) == end) [[likely]] {
    return decimal_to_binary(number);
  }
  return convert_other_real_field(text, length);
}

Result<int32_t> convert_real_field_to_integer(const char* text, size_t length) {
  Result<double> real = convert_real_field(text, length);
  if (!real.ok()) return failure<int32_t>(real.message);
  // Truncation keeps exactly the values above -2^31 - 1 and below 2^31; NaN
  // fails both comparisons.
  if (real.value > -2147483649.0 && real.value < 2147483648.0) {
    return success(static_cast<int32_t>(real.value));
  }
  return success(std::numeric_limits<int32_t>::min());
}

}  // namespace collect
