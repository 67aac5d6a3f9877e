#include "input/decimal_scan.h"

#include <cstring>

#include "input/fast_decimal.h"
#include "input/number_text.h"

namespace collect {
namespace {

// Beyond this an exponent is out of every range; holding it here keeps
// n + P (n is bounded by the field length) far from int64 overflow.
constexpr int64_t kExponentLimit = 1'000'000'000'000'000'000;

using fast_decimal_detail::all_digits;
using fast_decimal_detail::digit_value;
using fast_decimal_detail::eight_digits_value;
using fast_decimal_detail::load_eight;

// Reads a run of digits, adding the first ones (up to 19 significant digits
// in all) to *value and counting all of them in *count. Whole groups of eight
// digits are taken at once where they fit.
inline const char* read_digits(const char* p, const char* end, uint64_t* value,
                               int64_t* count) {
  const char* start = p;
  int64_t room = 19 - *count;
  uint64_t v = *value;
  for (;;) {
    while (end - p >= 8) {
      uint64_t chunk = load_eight(p);
      if (!all_digits(chunk)) break;
      int64_t taken = p - start;
      if (taken + 8 <= room) {
        v = v * 100000000 + eight_digits_value(chunk);
      } else if (taken < room) {
        break;  // the last digits that count go one by one
      }
      p += 8;
    }
    if (p == end) break;
    unsigned d = digit_value(*p);
    if (d > 9) break;
    if (p - start < room) v = v * 10 + d;
    ++p;
  }
  *value = v;
  *count += p - start;
  return p;
}

inline const char* skip_zeros(const char* p, const char* end) {
  while (p < end && *p == '0') ++p;
  return p;
}

// Reads the exponent's digits (at least one) to the end of the text; from
// kExponentLimit / 10 on, further digits are not added. Returns false when
// there is no digit or a non-digit follows.
bool read_exponent_digits(const char* p, const char* end, int64_t* exponent) {
  if (p == end) return false;
  int64_t e = 0;
  for (; p < end; ++p) {
    unsigned d = digit_value(*p);
    if (d > 9) return false;
    if (e < kExponentLimit / 10) e = e * 10 + d;  // stays below the limit
  }
  *exponent = e;
  return true;
}

// Reads what follows the significand. Sets *exponent, *standard (an "e" or
// "E" with digits, or nothing at all) and *sign_and_digits (where the
// exponent's sign or digits begin; the end when it has none).
bool read_exponent(const char* p, const char* end, int64_t* exponent,
                   bool* standard, const char** sign_and_digits) {
  *exponent = 0;
  *standard = true;
  *sign_and_digits = end;
  if (p == end) return true;
  bool with_letter = is_exponent_letter(*p);
  if (with_letter) {
    *standard = *p == 'e' || *p == 'E';
    ++p;
    if (p == end) {  // a letter without digits: exponent 0
      *standard = false;
      return true;
    }
  }
  *sign_and_digits = p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') {
    ++p;
  } else if (!with_letter) {
    return false;
  }
  if (!with_letter) *standard = false;
  if (!read_exponent_digits(p, end, exponent)) return false;
  if (negative) *exponent = -*exponent;
  return true;
}

}  // namespace

bool scan_decimal_number(const char* text, size_t length, DecimalNumber* out) {
  const char* p = text;
  const char* end = text + length;
  out->negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    out->negative = *p == '-';
    ++p;
  }
  out->significand_begin = p;
  uint64_t value = 0;
  int64_t count = 0;
  const char* integer_begin = p;
  p = skip_zeros(p, end);
  const char* first = p;
  p = read_digits(p, end, &value, &count);
  int64_t digits_seen = p - integer_begin;
  int64_t fraction_digits = 0;
  if (p < end && *p == '.') {
    ++p;
    const char* fraction_begin = p;
    if (count == 0) {
      p = skip_zeros(p, end);
      first = p;
    }
    p = read_digits(p, end, &value, &count);
    fraction_digits = p - fraction_begin;
    digits_seen += fraction_digits;
  }
  if (digits_seen == 0) return false;
  out->significand_end = p;
  out->text_end = end;
  int64_t exponent;
  if (!read_exponent(p, end, &exponent, &out->standard_form,
                     &out->exponent_text)) {
    return false;
  }
  out->first_significant = count == 0 ? p : first;
  out->digit_count = count;
  out->leading_digits = value;
  out->power = exponent - fraction_digits;
  return true;
}

}  // namespace collect
