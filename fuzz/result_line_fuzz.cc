// Any 64-bit pattern: the result line must be what the C library's "%.5E"
// gives, with the exponent written the program's way.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/result_line.h"
#include "runtime/float_mode.h"

namespace {

// The expected 12 characters, from snprintf in the default floating-point
// mode.
void expected_line(double value, char out[13]) {
  char text[64];
  if (std::isnan(value)) {
    std::snprintf(text, sizeof text, "NaN");
  } else if (value == 0) {
    std::snprintf(text, sizeof text, "0.00000E+00");
  } else if (std::isinf(value)) {
    std::snprintf(text, sizeof text, value > 0 ? "Infinity" : "-Infinity");
  } else {
    std::snprintf(text, sizeof text, "%.5E", value);
    char* e = std::strchr(text, 'E');
    // Three exponent digits: the letter goes, the sign takes its place.
    if (std::strlen(e + 2) == 3) std::memmove(e, e + 1, std::strlen(e));
  }
  std::snprintf(out, 13, "%12s", text);
}

}  // namespace

// Twelve bytes or more aim at the rounding edge instead: a six-digit
// half-way point (d + 1/2) x 10^e, moved by a few units in the last place.
double near_half_way(const uint8_t* data) {
  uint32_t digits;
  int16_t exponent;
  int8_t steps;
  std::memcpy(&digits, data, sizeof digits);
  std::memcpy(&exponent, data + 4, sizeof exponent);
  std::memcpy(&steps, data + 6, sizeof steps);
  const double d = 100000 + digits % 900000;
  const int e = exponent % 330 - 5;
  const bool negative = data[7] & 1;
  char text[64];
  std::snprintf(text, sizeof text, "%s%.1fe%d", negative ? "-" : "", d + 0.5,
                e);
  double value = std::strtod(text, nullptr);
  for (int i = 0; i < (steps < 0 ? -steps : steps) % 8; ++i) {
    value = std::nextafter(value, steps < 0 ? -HUGE_VAL : HUGE_VAL);
  }
  return value;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  double value = 0;
  if (size >= 12) {
    value = near_half_way(data);
  } else if (size <= sizeof(uint64_t)) {
    // Shorter inputs are the low bytes of the pattern, the rest zero.
    std::memcpy(&value, data, size);
  } else {
    return -1;
  }
  char want[13];
  expected_line(value, want);
  char got[12];
  {
    collect::SavedFloatMode saved;
    collect::enable_flush_to_zero();
    collect::format_result_line(value, got);
  }
  if (std::memcmp(got, want, 12) != 0) {
    std::fprintf(stderr, "value %a: got \"%.12s\", want \"%s\"\n", value, got,
                 want);
    std::abort();
  }
  return 0;
}
