/*
 * Checks the 12-character field that a double is formatted into, against worked values, raw bit
 * patterns and, for two million random patterns, the C library's "%.5E". One helper hands the
 * formatter a marked buffer and returns the field; a second does the same with flush-to-zero and
 * denormals-are-zero switched on, since the text must not depend on that mode. The random test
 * draws from four families of bit patterns, which cover the finite range and concentrate on
 * subnormals and exact ties. A separate test checks that formatting leaves the float mode
 * unchanged.
 */
#include "output/result_line.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "runtime/float_mode.h"

namespace collect {
namespace {

// Sets flush-to-zero and denormals-are-zero for the scope, as the program
// runs when it formats.
class FlushToZeroScope {
 public:
  // saved_ is constructed before this body runs, so it takes the mode as it was before the switch.
  FlushToZeroScope() { enable_flush_to_zero(); }

 private:
  SavedFloatMode saved_;
};

std::string formatted(double value) {
  char text[kResultLineWidth + 1];
  // The buffer is one byte longer than the field, and the marker in that byte shows a terminating
  // null or a 13th character.
  std::memset(text, '#', sizeof text);
  format_result_line(value, text);
  // The byte after the field must be left alone.
  EXPECT_EQ(text[kResultLineWidth], '#');
  // The length is given because the field has no terminating null.
  return std::string(text, kResultLineWidth);
}

std::string formatted_under_flush_to_zero(double value) {
  FlushToZeroScope mode;
  return formatted(value);
}

// Copies the bits unchanged, so a NaN payload, the sign of a zero or a subnormal can be stated
// exactly.
double from_bits(uint64_t bits) { return std::bit_cast<double>(bits); }

struct Example {
  double value;
  const char* text;
};

// Every value is the binary64 number nearest to the decimal written.
const Example kExamples[] = {
    {1.0, " 1.00000E+00"},
    {0.5, " 5.00000E-01"},
    {-0.5, "-5.00000E-01"},
    {2.5, " 2.50000E+00"},
    {3.5, " 3.50000E+00"},
    {12.0, " 1.20000E+01"},
    {1234.5678, " 1.23457E+03"},
    {-0.00042, "-4.20000E-04"},
    {0.001, " 1.00000E-03"},
    {0.1015625, " 1.01562E-01"},
    {0.1171875, " 1.17188E-01"},
    {-123456.5, "-1.23456E+05"},
    {99999.95, " 9.99999E+04"},
    {9.999995, " 1.00000E+01"},
    {0.999999, " 9.99999E-01"},
    {9.99999E+99, " 9.99999E+99"},
    {9.9999951E+99, " 1.00000+100"},
    {1.0E+100, " 1.00000+100"},
    {-1.0E-100, "-1.00000-100"},
    {1.0E-99, " 1.00000E-99"},
    {9.9999949E-100, " 9.99999-100"},
    {1.7976931348623157E+308, " 1.79769+308"},
    {2.2250738585072014E-308, " 2.22507-308"},
    {4.9406564584124654E-324, " 4.94066-324"},
    {0.0, " 0.00000E+00"},
    {-0.0, " 0.00000E+00"},
    {std::numeric_limits<double>::infinity(), "    Infinity"},
    {-std::numeric_limits<double>::infinity(), "   -Infinity"},
    {std::numeric_limits<double>::quiet_NaN(), "         NaN"},
};

TEST(ResultLineTest, WorkedExamples) {
  // Exact ties go to the even digit: 0.1015625 gives 1.01562 and 0.1171875 gives 1.17188. 99999.95
  // and 9.999995 look like ties in decimal, but the nearest binary64 number is below the first and
  // above the second, so one stays at 9.99999 and the other carries to 1.00000E+01.
  for (const Example& example : kExamples) {
    EXPECT_EQ(formatted(example.value), example.text) << example.value;
    EXPECT_EQ(formatted_under_flush_to_zero(example.value), example.text)
        << example.value;
  }
}

struct BitsExample {
  uint64_t bits;
  const char* text;
  // Identifies the pattern in a failure message, where the printed value would not tell one NaN
  // from another.
  const char* what;
};

// A NaN shows no sign, whatever its sign bit says. A subnormal is its fraction bits times 2^-1074,
// so the pattern 3 gives 3 * 4.94066E-324, written as 1.48220-323. Arithmetic under
// denormals-are-zero would take these values for zero, which the second check of each pattern
// would show.
const BitsExample kBitPatterns[] = {
    {0x7FF8000000000000, "         NaN", "quiet NaN"},
    {0xFFF8000000000000, "         NaN", "quiet NaN with sign bit"},
    {0x7FF0000000000001, "         NaN", "signalling NaN, least payload"},
    {0xFFF0000000000001, "         NaN", "negative signalling NaN"},
    {0x7FFFFFFFFFFFFFFF, "         NaN", "all payload bits"},
    {0xFFFFFFFFFFFFFFFF, "         NaN", "all bits"},
    {0x8000000000000000, " 0.00000E+00", "negative zero"},
    {0x0000000000000001, " 4.94066-324", "least subnormal"},
    {0x8000000000000001, "-4.94066-324", "negative least subnormal"},
    {0x000FFFFFFFFFFFFF, " 2.22507-308", "greatest subnormal"},
    {0x0008000000000000, " 1.11254-308", "subnormal half of least normal"},
    {0x0000000000000003, " 1.48220-323", "subnormal 3 units"},
    {0xFFEFFFFFFFFFFFFF, "-1.79769+308", "negative largest finite"},
    {0x8010000000000000, "-2.22507-308", "negative least normal"},
};

TEST(ResultLineTest, BitPatternsUnderEitherMode) {
  for (const BitsExample& example : kBitPatterns) {
    const double value = from_bits(example.bits);
    EXPECT_EQ(formatted(value), example.text) << example.what;
    EXPECT_EQ(formatted_under_flush_to_zero(value), example.text)
        << example.what;
  }
}

TEST(ResultLineTest, ExponentFormBoundaries) {
  // An exponent of three digits drops the letter E to keep the width at 12. The form follows the
  // exponent after rounding: 9.9999951E-100 rounds up to 1.00000E-99 and so has the letter, while
  // 9.99999E-100 has not.
  const Example cases[] = {
      {1.0E+99, " 1.00000E+99"},        {1.0E-99, " 1.00000E-99"},
      {-1.0E+99, "-1.00000E+99"},       {1.0E+100, " 1.00000+100"},
      {1.0E-100, " 1.00000-100"},       {9.99999E-100, " 9.99999-100"},
      {9.9999951E-100, " 1.00000E-99"},  // carry from -100 to -99
      {1.0E+300, " 1.00000+300"},       {1.0E-10, " 1.00000E-10"},
      {1.0E+09, " 1.00000E+09"},        {123456.0, " 1.23456E+05"},
  };
  for (const Example& example : cases) {
    EXPECT_EQ(formatted_under_flush_to_zero(example.value), example.text)
        << example.value;
  }
}

TEST(ResultLineTest, LeavesTheFloatModeAsFound) {
  SavedFloatMode restore;
  // Both flags off and both on are tried, as a formatter that always left one fixed state behind
  // would pass with one start and fail with the other.
  const unsigned modes[] = {
      read_float_mode() & ~(kFlushToZero | kDenormalsAreZero),
      read_float_mode() | kFlushToZero | kDenormalsAreZero};
  for (unsigned mode : modes) {
    write_float_mode(mode);
    formatted(from_bits(1));
    formatted(1.5);
    EXPECT_EQ(read_float_mode(), mode);
  }
}

// The C library's "%.5E" text, exact with ties to even, with a 3-digit
// exponent written without its letter.
std::string reference_text(double value) {
  char buffer[32];
  const int length = std::snprintf(buffer, sizeof buffer, "%.5E", value);
  std::string text(buffer, length);
  // Needs a finite value: the text of an infinity or a NaN has no 'E' to find.
  const size_t letter = text.find('E');
  // From the letter on, "E+100" has 5 characters and "E+99" has 4, so 5 means a 3-digit exponent.
  // Erasing the letter brings "-1.00000E-100" from 13 characters to 12; otherwise the unsigned
  // subtraction below would wrap.
  if (text.size() - letter == 5) text.erase(letter, 1);
  return std::string(kResultLineWidth - text.size(), ' ') + text;
}

// Draws bit patterns of one family; every pattern is finite and non-zero.
using Generator = uint64_t (*)(std::mt19937_64&);

uint64_t any_finite(std::mt19937_64& random) {
  for (;;) {
    const uint64_t bits = random();
    // An exponent field of all ones is an infinity or a NaN. Shifting left drops the sign bit, so
    // both zeros are rejected by one test.
    if ((bits & 0x7FF0000000000000) != 0x7FF0000000000000 && (bits << 1) != 0) {
      return bits;
    }
  }
}

uint64_t subnormal(std::mt19937_64& random) {
  // Keeps the sign and the 52 fraction bits and clears the exponent field; a zero fraction is
  // replaced by the least subnormal.
  const uint64_t bits = random() & 0x800FFFFFFFFFFFFF;
  return (bits << 1) != 0 ? bits : 1;
}

// Few significant bits: many values lie exactly half-way between two
// 6-digit decimals.
uint64_t short_fraction(std::mt19937_64& random) {
  // The mantissa runs from 1 to 2^24 and the exponent from -40 to 20, so the value is never zero
  // and ldexp is exact. It is positive, which leaves the sign bit free to be set below.
  const uint64_t mantissa = random() % (uint64_t{1} << 24) + 1;
  const int exponent = static_cast<int>(random() % 61) - 40;
  const double value = std::ldexp(static_cast<double>(mantissa), exponent);
  return std::bit_cast<uint64_t>(value) | (random() & 0x8000000000000000);
}

// Subnormals of few significant bits, and those near the least normal.
uint64_t short_subnormal(std::mt19937_64& random) {
  const int width = static_cast<int>(random() % 52) + 1;
  // The width is 1 to 52, so the shift is 12 to 63 and never the undefined 64. The fraction stays
  // below 2^52 and cannot reach the exponent field.
  const uint64_t fraction = random() >> (64 - width);
  return (fraction != 0 ? fraction : 1) | (random() & 0x8000000000000000);
}

struct Family {
  const char* name;
  Generator generator;
  int count;
};

TEST(ResultLineTest, AgreesWithTheCLibraryOnRandomPatterns) {
  const Family families[] = {
      {"any finite", any_finite, 1000000},
      {"subnormal", subnormal, 500000},
      {"short fraction", short_fraction, 300000},
      {"short subnormal", short_subnormal, 200000},
  };
  // The seed is fixed, so a failing pattern turns up again in the next run.
  std::mt19937_64 random(20261221);
  for (const Family& family : families) {
    int mismatches = 0;
    // Ten mismatches end a family, which keeps a general failure from filling the log.
    for (int i = 0; i < family.count && mismatches < 10; ++i) {
      const uint64_t bits = family.generator(random);
      const double value = from_bits(bits);
      // The C library runs in the mode the test was started in; flush-to-zero is on just inside
      // the call below.
      const std::string expected = reference_text(value);
      const std::string actual = formatted_under_flush_to_zero(value);
      if (actual != expected) {
        ++mismatches;
        ADD_FAILURE() << family.name << std::hex << " bits 0x" << bits
                      << ": got \"" << actual << "\", expected \"" << expected
                      << "\"";
      }
    }
    EXPECT_EQ(mismatches, 0) << family.name;
  }
}

}  // namespace
}  // namespace collect
