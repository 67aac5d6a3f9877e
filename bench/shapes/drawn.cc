/*
 * Draws a random layout for number records and writes numbers in it, repeatably from a seed. A
 * seed and an index fix the layout, and the name made from them can be read back into both. The
 * source then builds each number as text first and pads it into a record, for values and weights
 * alike. Every random choice advances one running state, so the order of draws and of calls
 * decides the output.
 */
#include "shapes/drawn.h"

#include <charconv>
#include <cstdio>

namespace shapes {

namespace {

constexpr std::string_view kPrefix = "drawn-";

// The state steps by an odd constant, so it visits every 64-bit value before repeating; the mixing
// works on a copy.
uint64_t splitmix(uint64_t* state) {
  uint64_t z = (*state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// A number low .. high, both included.
int pick(uint64_t* state, int low, int high) {
  // Needs low <= high. For 5 .. 50 the remainder is taken by 46, giving 0 .. 45 before low is
  // added.
  return low + static_cast<int>(splitmix(state) %
                                static_cast<uint64_t>(high - low + 1));
}

bool chance(uint64_t* state, int percent) {
  return pick(state, 0, 99) < percent;
}

}  // namespace

DrawnForm draw_form(uint64_t seed, int index) {
  // Each draw below depends on those before it, so adding, removing or reordering one changes the
  // form behind existing names.
  uint64_t state = seed * 0x100000001B3u + static_cast<uint64_t>(index);
  DrawnForm form;
  // Digit counts: a range within 0 .. 20 on each side of the point, one
  // digit at least in every number.
  int a = pick(&state, 0, 20), b = pick(&state, 0, 20);
  // The two draws are put in order because between() needs low <= high.
  form.integer_digits_low = a < b ? a : b;
  form.integer_digits_high = a < b ? b : a;
  a = pick(&state, 0, 20), b = pick(&state, 0, 20);
  form.fraction_digits_low = a < b ? a : b;
  form.fraction_digits_high = a < b ? b : a;
  if (form.integer_digits_high == 0 && form.fraction_digits_high == 0)
    form.fraction_digits_high = 1;
  form.leading_zeros = chance(&state, 20);
  form.plus_sign = chance(&state, 25);
  form.point_always = chance(&state, 70);
  static constexpr char kLetters[] = "eEdDqQ";
  if (chance(&state, 60)) {
    form.exponent_letter = kLetters[pick(&state, 0, 5)];
    form.exponent_plus = chance(&state, 60);
    form.exponent_width = pick(&state, 1, 3);
    // One exponent digit holds at most 9; with width 3, smaller exponents get zeros in front.
    form.exponent_range = form.exponent_width == 1 ? 9 : pick(&state, 1, 30);
  }
  if (chance(&state, 30)) {
    // Room for a sign, the digits, the point and the exponent with its letter and sign. With 3
    // integer digits, 2 fraction digits and a 2-digit exponent: 1 + 3 + 1 + 2 + 4 = 11.
    const int longest = 1 + form.integer_digits_high + 1 +
                        form.fraction_digits_high +
                        (form.exponent_letter != 0 ? 2 + form.exponent_width
                                                   : 0);
    form.fixed_width = longest + pick(&state, 0, 4);
  } else {
    form.leading_blanks = chance(&state, 40) ? pick(&state, 1, 4) : 0;
  }
  form.tab_blanks = chance(&state, 20);
  form.trailing_blanks = chance(&state, 25) ? pick(&state, 1, 3) : 0;
  form.crlf = chance(&state, 25);
  form.integer_percent = chance(&state, 30) ? pick(&state, 5, 50) : 0;
  return form;
}

std::string drawn_name(uint64_t seed, int index) {
  return std::string(kPrefix) + std::to_string(seed) + "-" +
         std::to_string(index);
}

// Accepts "drawn-7-3" but not "drawn-7-0" or "drawn-7-3x". The outputs may already be written when
// it returns false.
bool drawn_from_name(std::string_view name, uint64_t* seed, int* index) {
  if (name.substr(0, kPrefix.size()) != kPrefix) return false;
  const char* p = name.data() + kPrefix.size();
  const char* end = name.data() + name.size();
  auto [dash, seed_error] = std::from_chars(p, end, *seed);
  if (seed_error != std::errc() || dash == end || *dash != '-') return false;
  auto [rest, index_error] = std::from_chars(dash + 1, end, *index);
  return index_error == std::errc() && rest == end && *index >= 1;
}

uint64_t DrawnSource::next_random() { return splitmix(&state_); }

// Uses up one random number even when low equals high.
int DrawnSource::between(int low, int high) {
  return low +
         static_cast<int>(next_random() % static_cast<uint64_t>(high - low + 1));
}

size_t DrawnSource::number(bool positive, char* out) {
  char* p = out;
  const bool negative = !positive && (next_random() & 1) != 0;
  if (negative)
    *p++ = '-';
  else if (form_.plus_sign)
    *p++ = '+';
  const bool integer = between(0, 99) < form_.integer_percent;
  int whole = between(form_.integer_digits_low, form_.integer_digits_high);
  int fraction =
      integer ? 0
              : between(form_.fraction_digits_low, form_.fraction_digits_high);
  // Without fraction digits one whole digit is required; with them whole may stay 0, giving a text
  // like ".25".
  if (whole == 0 && (fraction == 0 || integer)) whole = 1;
  // Fills up to the form's widest integer part: a maximum of 5 and 2 drawn digits give three
  // zeros.
  const int zeros =
      form_.leading_zeros ? form_.integer_digits_high - whole : 0;
  for (int k = 0; k < zeros; ++k) *p++ = '0';
  // The first of several digits is never 0, so extra zeros come from the padding above alone.
  for (int k = 0; k < whole; ++k)
    *p++ = static_cast<char>('0' + between(k == 0 && whole > 1 ? 1 : 0, 9));
  if (integer) return static_cast<size_t>(p - out);
  if (fraction > 0 || form_.point_always) *p++ = '.';
  for (int k = 0; k < fraction; ++k)
    *p++ = static_cast<char>('0' + between(0, 9));
  // A weight of zero digits only is made positive: its last digit a 1.
  bool nonzero = false;
  for (const char* q = out; q < p; ++q) nonzero |= *q >= '1' && *q <= '9';
  // Done before the exponent is appended, while p[-1] still ends the mantissa: "0.00" becomes
  // "0.01", and "0." becomes "1." through p[-2].
  if (positive && !nonzero) (p[-1] == '.' ? p[-2] : p[-1]) = '1';
  if (form_.exponent_letter != 0) {
    *p++ = form_.exponent_letter;
    const int exponent = between(-form_.exponent_range, form_.exponent_range);
    if (exponent < 0)
      *p++ = '-';
    else if (form_.exponent_plus)
      *p++ = '+';
    // The sign is already written, so the magnitude alone is padded: -7 at width 3 gives "-007".
    p += std::snprintf(p, 8, "%0*d", form_.exponent_width,
                       exponent < 0 ? -exponent : exponent);
  }
  return static_cast<size_t>(p - out);
}

// The reported position and length cover the number alone; the returned length also counts padding
// and the CR, while the LF is left to the caller.
size_t DrawnSource::record(bool positive, char* out, size_t* number_at,
                           size_t* number_length) {
  char text[kMaxDrawnRecord];
  const size_t length = number(positive, text);
  size_t at = 0;
  // Right-aligns the number: 9 characters in a width of 12 start at offset 3.
  if (form_.fixed_width > 0) {
    while (at + length < static_cast<size_t>(form_.fixed_width)) out[at++] = ' ';
  } else {
    for (int k = between(0, form_.leading_blanks); k > 0; --k)
      out[at++] = form_.tab_blanks && (next_random() & 1) != 0 ? '\t' : ' ';
  }
  *number_at = at;
  *number_length = length;
  for (size_t k = 0; k < length; ++k) out[at++] = text[k];
  for (int k = between(0, form_.trailing_blanks); k > 0; --k) out[at++] = ' ';
  if (form_.crlf) out[at++] = '\r';
  return at;
}

size_t DrawnSource::value(char* out, size_t* number_at, size_t* number_length) {
  return record(false, out, number_at, number_length);
}

size_t DrawnSource::weight(char* out, size_t* number_at,
                           size_t* number_length) {
  return record(true, out, number_at, number_length);
}

// strtod takes only e or E as a decimal exponent letter. Replacing in place keeps the length:
// "1.5D+03" becomes "1.5e+03".
std::string strtod_text(std::string_view number) {
  std::string text(number);
  for (char& c : text) {
    if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') c = 'e';
  }
  return text;
}

}  // namespace shapes
