#include "output/result_line.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "runtime/float_mode.h"

namespace collect {
namespace {

constexpr uint64_t kSignBit = uint64_t{1} << 63;
constexpr uint64_t kExponentBits = uint64_t{0x7FF} << 52;
constexpr uint64_t kFractionBits = (uint64_t{1} << 52) - 1;

// Places `text` at the right end of the field and blanks the rest.
void right_justify(const char* text, int length, char field[]) {
  std::memset(field, ' ', kResultLineWidth - length);
  std::memcpy(field + kResultLineWidth - length, text, length);
}

// The library conversion: 6 significant digits of `magnitude` rounded on the
// exact binary value, ties to even, as "d.ddddde+XX" or "d.ddddde-XXX".
char* convert(double magnitude, char buffer[16]) {
  return std::to_chars(buffer, buffer + 16, magnitude,
                       std::chars_format::scientific, 5)
      .ptr;
}

// Under denormals-are-zero the library conversion prints a subnormal as zero
// (normal values come out the same in either mode), so the mode is cleared
// for subnormals only: switching the mode costs 7 to 16 ns, a tenth to a
// quarter of the conversion, on every line. The tests format a million
// random normal values under flush-to-zero and denormals-are-zero against the
// C library, so a conversion that came to depend on the mode would show.
char* convert_in_default_mode(double magnitude, char buffer[16]) {
  SavedFloatMode saved;
  write_float_mode(read_float_mode() & ~(kFlushToZero | kDenormalsAreZero));
  return convert(magnitude, buffer);
}

// Writes "d.ddddd" and returns the decimal exponent of the rounded value.
int round_to_six_digits(uint64_t magnitude_bits, char digits[7]) {
  char buffer[16];
  const double magnitude = std::bit_cast<double>(magnitude_bits);
  const char* end = (magnitude_bits & kExponentBits) == 0
                        ? convert_in_default_mode(magnitude, buffer)
                        : convert(magnitude, buffer);
  std::memcpy(digits, buffer, 7);
  int exponent = 0;
  for (const char* p = buffer + 9; p < end; ++p) {
    exponent = exponent * 10 + (*p - '0');
  }
  return buffer[8] == '-' ? -exponent : exponent;
}

// "E+dd"/"E-dd" up to 99 in magnitude, "+ddd"/"-ddd" from 100 to 999.
void write_exponent_field(int exponent, char field[4]) {
  const char sign = exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude <= 99) {
    field[0] = 'E';
    field[1] = sign;
  } else {
    field[0] = sign;
    field[1] = static_cast<char>('0' + magnitude / 100);
  }
  field[2] = static_cast<char>('0' + magnitude / 10 % 10);
  field[3] = static_cast<char>('0' + magnitude % 10);
}

}  // namespace

void format_result_line(double value, char text[kResultLineWidth]) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const uint64_t magnitude_bits = bits & ~kSignBit;
  if ((magnitude_bits & kExponentBits) == kExponentBits) {
    if ((magnitude_bits & kFractionBits) != 0) {
      right_justify("NaN", 3, text);
    } else if (bits & kSignBit) {
      right_justify("-Infinity", 9, text);
    } else {
      right_justify("Infinity", 8, text);
    }
    return;
  }
  if (magnitude_bits == 0) {
    right_justify("0.00000E+00", 11, text);
    return;
  }
  // Sign, "d.ddddd", exponent field: 12 characters; a positive value has a
  // blank where the sign would be.
  text[0] = (bits & kSignBit) ? '-' : ' ';
  const int exponent = round_to_six_digits(magnitude_bits, text + 1);
  write_exponent_field(exponent, text + 8);
}

}  // namespace collect
