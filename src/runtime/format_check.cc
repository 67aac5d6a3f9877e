#include "runtime/format_check.h"

#include <cstring>
#include <string_view>

namespace collect {
namespace {

struct Conversion {
  std::string_view text;    // from the "%" to the conversion character
  std::string_view length;  // length modifier, possibly empty
  char type = 0;            // the conversion character
  bool plain = false;       // no "*", "$" or "n"; small width and precision
};

bool is_flag(char c) { return std::strchr("-+ #0", c) != nullptr && c != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_length(char c) {
  return std::strchr("hlLqjzt", c) != nullptr && c != 0;
}
bool is_type(char c) {
  return std::strchr("diouxXeEfFgGaAcspn", c) != nullptr && c != 0;
}

// Skips decimal digits from format[i]; returns how many there were.
size_t skip_digits(const char* format, size_t& i) {
  size_t start = i;
  while (is_digit(format[i])) ++i;
  return i - start;
}

// Reads a width or precision from format[i]: digits, or "*" with an optional
// "N$" position. Clears `plain` when it is not a short digit string.
void read_field_size(const char* format, size_t& i, bool& plain) {
  if (format[i] == '*') {
    plain = false;
    ++i;
    size_t digits = skip_digits(format, i);
    if (digits > 0 && format[i] == '$') ++i;
    return;
  }
  if (skip_digits(format, i) > 3) plain = false;
}

// Reads the conversion that starts at format[0] == '%'. Returns the number of
// characters it spans, 0 when it is incomplete or unknown.
size_t read_conversion(const char* format, Conversion& out) {
  size_t i = 1;
  bool plain = true;
  // A "%N$" position, "*" sizes, "n" and long sizes make the conversion
  // anything but plain; such a text only matches an identical text.
  size_t position_end = i;
  if (skip_digits(format, position_end) > 0 && format[position_end] == '$') {
    plain = false;
    i = position_end + 1;
  }
  while (is_flag(format[i])) ++i;
  read_field_size(format, i, plain);
  if (format[i] == '.') {
    ++i;
    read_field_size(format, i, plain);
  }
  size_t length_start = i;
  while (is_length(format[i]) && i - length_start < 2) ++i;
  out.length = std::string_view(format + length_start, i - length_start);
  if (!is_type(format[i])) return 0;
  out.type = format[i];
  if (out.type == 'n') plain = false;
  ++i;
  out.text = std::string_view(format, i);
  out.plain = plain;
  return i;
}

// The kind of argument a conversion reads.
char argument_class(char type) {
  switch (type) {
    case 'd':
    case 'i':
      return 'd';
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      return 'u';
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return 'f';
    default:
      return type;
  }
}

bool conversions_match(const Conversion& a, const Conversion& b) {
  if (a.text == b.text) return true;
  return a.plain && b.plain && a.length == b.length &&
         argument_class(a.type) == argument_class(b.type);
}

// Walks `format` from `position` to its next conversion. Returns false at the
// end of the text (with `malformed` telling whether it ended badly).
bool next_conversion(const char* format, size_t& position, Conversion& out,
                     bool& malformed) {
  malformed = false;
  while (format[position] != '\0') {
    if (format[position] != '%') {
      ++position;
      continue;
    }
    if (format[position + 1] == '%') {
      position += 2;
      continue;
    }
    size_t span = read_conversion(format + position, out);
    if (span == 0) {
      malformed = true;
      return false;
    }
    position += span;
    return true;
  }
  return false;
}

}  // namespace

int count_conversions(const char* format) {
  size_t position = 0;
  Conversion conversion;
  bool malformed = false;
  int count = 0;
  while (next_conversion(format, position, conversion, malformed)) ++count;
  return malformed ? -1 : count;
}

bool same_conversions(const char* candidate, const char* reference) {
  size_t candidate_position = 0;
  size_t reference_position = 0;
  for (;;) {
    Conversion from_candidate;
    Conversion from_reference;
    bool candidate_malformed = false;
    bool reference_malformed = false;
    bool candidate_has = next_conversion(candidate, candidate_position,
                                         from_candidate, candidate_malformed);
    bool reference_has = next_conversion(reference, reference_position,
                                         from_reference, reference_malformed);
    if (candidate_malformed || reference_malformed) return false;
    if (candidate_has != reference_has) return false;
    if (!candidate_has) return true;
    if (!conversions_match(from_candidate, from_reference)) return false;
  }
}

}  // namespace collect
