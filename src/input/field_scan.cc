#include "input/field_scan.h"

#include <array>
#include <cstring>

namespace collect {
namespace {

enum CharClass : uint8_t {
  kOther,  // not allowed in a numeric field
  kDigit,
  kSign,
  kPoint,
  kExponentLetter,
  kWordI,
  kWordN,
  kFieldEnd,  // space, tab, comma, slash, right parenthesis
  kAsterisk,
};

constexpr std::array<CharClass, 256> make_classes() {
  std::array<CharClass, 256> classes{};
  for (int c = '0'; c <= '9'; ++c) classes[c] = kDigit;
  classes['+'] = classes['-'] = kSign;
  classes['.'] = kPoint;
  for (char c : {'E', 'e', 'D', 'd', 'Q', 'q'})
    classes[uint8_t(c)] = kExponentLetter;
  classes['I'] = classes['i'] = kWordI;
  classes['N'] = classes['n'] = kWordN;
  for (char c : {' ', '\t', ',', '/', ')'}) classes[uint8_t(c)] = kFieldEnd;
  classes['*'] = kAsterisk;
  return classes;
}

constexpr std::array<CharClass, 256> kClasses = make_classes();

CharClass class_of(char c) { return kClasses[static_cast<uint8_t>(c)]; }

NumericField syntax_error(const char* at) {
  NumericField field;
  field.end = at;
  field.message = kListSyntaxError;
  return field;
}

// An Inf or NaN word from the letter at `letter` on.
NumericField scan_word(const char* letter, const char* end) {
  const bool opens_groups = class_of(*letter) == kWordN;
  const char* p = letter + 1;
  while (p < end) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == ',' || c == '/' || c == ')') break;
    if (c == '(') {
      if (!opens_groups) break;
      const void* close = std::memchr(p, ')', static_cast<size_t>(end - p));
      p = close != nullptr ? static_cast<const char*>(close) + 1 : end;
      continue;
    }
    ++p;
  }
  NumericField field;
  field.end = p;
  field.integer_looking = true;
  return field;
}

inline bool is_digit(char c) { return static_cast<unsigned>(c - '0') < 10; }

inline const char* skip_digits(const char* p, const char* end) {
  while (p < end && is_digit(*p)) ++p;
  return p;
}

inline bool is_sign(char c) { return c == '+' || c == '-'; }

bool ends_field(const char* p, const char* end) {
  if (p == end) return true;
  CharClass c = class_of(*p);
  return c == kFieldEnd || c == kAsterisk;
}

// The common forms: [sign] digits [. digits] [letter [sign] digits] then a
// field end. Returns false for anything else, which the general scan
// decides.
bool scan_plain_number(const char* start, const char* end,
                       NumericField* field) {
  const char* p = start + is_sign(*start);
  const char* digits_start = p;
  p = skip_digits(p, end);
  bool any_digit = p != digits_start;
  const bool point = p < end && *p == '.';
  if (point) {
    const char* fraction = p + 1;
    p = skip_digits(fraction, end);
    any_digit = any_digit || p != fraction;
  }
  if (!any_digit) return false;
  const bool exponent = p < end && class_of(*p) == kExponentLetter;
  if (exponent) {
    ++p;
    const bool sign = p < end && is_sign(*p);
    p += sign;
    const char* exponent_digits = p;
    p = skip_digits(p, end);
    if (sign && p == exponent_digits) return false;
  }
  if (!ends_field(p, end)) return false;
  field->end = p;
  field->integer_looking = !point && !exponent;
  field->repeat_count = p < end && *p == '*';
  return true;
}

}  // namespace

NumericField scan_numeric_field(const char* start, const char* end) {
  NumericField plain;
  if (scan_plain_number(start, end, &plain)) return plain;
  const char* p = start;
  {
    const char* first = class_of(*p) == kSign && p + 1 < end ? p + 1 : p;
    CharClass first_class = class_of(*first);
    if (first_class == kWordI || first_class == kWordN) {
      return scan_word(first, end);
    }
  }
  bool digit_since_sign = false;
  bool after_sign = false;
  bool point = false;
  bool exponent = false;
  for (; p < end; ++p) {
    switch (class_of(*p)) {
      case kDigit:
        digit_since_sign = true;
        after_sign = false;
        continue;
      case kSign:
        if (after_sign) return syntax_error(p);
        after_sign = true;
        digit_since_sign = false;
        continue;
      case kPoint:
        if (point) return syntax_error(p);
        point = true;
        after_sign = false;
        continue;
      case kExponentLetter:
        if (exponent || !digit_since_sign) return syntax_error(p);
        exponent = true;
        after_sign = false;
        continue;
      case kFieldEnd:
      case kAsterisk:
        break;
      default:
        return syntax_error(p);
    }
    break;
  }
  if (!digit_since_sign) return syntax_error(p);
  NumericField field;
  field.end = p;
  field.integer_looking = !point && !exponent;
  field.repeat_count = p < end && *p == '*';
  return field;
}

const char* logical_constant_end(const char* start, const char* end) {
  const char* p = start;
  while (p < end) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == ',' || c == '/' || c == ')')
      break;
    ++p;
  }
  return p;
}

}  // namespace collect
