// Shapes that no one chose: each drawn by a seed from a grammar of what data
// files hold, so that the speed matrix and the conversion tests also see
// files unlike the named shapes. A drawn shape fixes a file's form (digit
// counts before and after the point from 0 to 20, leading zeros, signs on
// value and exponent, exponent letter and width, blanks before and after,
// fixed widths, CR LF line ends, a share of integer rows); its source then
// writes random digits in that form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace shapes {

struct DrawnForm {
  int integer_digits_low = 1;  // digits before the point: low .. high
  int integer_digits_high = 1;
  int fraction_digits_low = 0;  // after it
  int fraction_digits_high = 0;
  bool leading_zeros = false;   // the integer part zero-padded to its high
  bool plus_sign = false;       // '+' before a positive value
  bool point_always = true;     // "5." where no fraction digit follows
  char exponent_letter = 0;     // 0: none; else e, E, d, D, q or Q
  bool exponent_plus = false;   // '+' before a positive exponent
  int exponent_width = 1;       // digits, zero-padded
  int exponent_range = 0;       // exponents in -range .. range
  int fixed_width = 0;          // 0: not right-justified in a field
  int leading_blanks = 0;       // up to this many, when not fixed
  bool tab_blanks = false;      // tabs among the leading blanks
  int trailing_blanks = 0;      // up to this many after the value
  bool crlf = false;            // CR before each LF
  int integer_percent = 0;      // rows of a plain integer
};

// The drawn form of shape `index` (from 1) of `seed`: the same on every
// machine.
DrawnForm draw_form(uint64_t seed, int index);

// "drawn-S-K", the name of shape K of seed S on command lines and in tables;
// false when `name` is none.
std::string drawn_name(uint64_t seed, int index);
bool drawn_from_name(std::string_view name, uint64_t* seed, int* index);

// Room enough for any record a DrawnSource writes.
inline constexpr size_t kMaxDrawnRecord = 96;

// Writes the records of one drawn form.
class DrawnSource {
 public:
  DrawnSource(const DrawnForm& form, uint64_t seed)
      : form_(form), state_(seed) {}

  // Writes the next column value's record (without its LF, with its CR when
  // the form has one) into `out`, kMaxDrawnRecord bytes; returns its length,
  // and gives where the number stands in it.
  size_t value(char* out, size_t* number_at, size_t* number_length);

  // A row weight's record, a positive value in the same form.
  size_t weight(char* out, size_t* number_at, size_t* number_length);

 private:
  size_t record(bool positive, char* out, size_t* number_at,
                size_t* number_length);
  size_t number(bool positive, char* out);
  uint64_t next_random();
  int between(int low, int high);

  DrawnForm form_;
  uint64_t state_;
};

// The number's text as the C library's strtod reads it: a d or q exponent
// letter made an e.
std::string strtod_text(std::string_view number);

}  // namespace shapes
