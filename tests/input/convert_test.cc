// The field conversions on the documented forms, their limits and their
// failures, in the default floating-point mode and with flush-to-zero and
// denormals-are-zero set, as the program runs.
#include "input/convert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "runtime/float_mode.h"

namespace collect {
namespace {

// The expected outcome of a real conversion: its bits, or message 64.
struct Expected {
  // When true, the field must be rejected with kConversionError and `bits` is never looked at.
  bool fails;
  // Held as a bit pattern, not a double, because == on doubles takes -0 and +0 as equal and a NaN
  // as unequal to itself. These tests need to tell the zeros apart and to match NaNs exactly.
  uint64_t bits;
};
constexpr Expected kFails{true, 0};
constexpr Expected bits(uint64_t b) { return {false, b}; }
// The compiler rounds the literal, so the expected bits don't depend on the floating-point mode in
// force while the test runs.
constexpr Expected value(double v) {
  return {false, std::bit_cast<uint64_t>(v)};
}

constexpr uint64_t kPositiveZero = 0;
// Only the sign bit is set, so this also serves as a sign mask: kLargestFinite | kNegativeZero is
// the most negative finite number, and kNegativeZero | 1 the negative subnormal nearest to zero.
constexpr uint64_t kNegativeZero = 0x8000000000000000;
constexpr uint64_t kLargestFinite = 0x7FEFFFFFFFFFFFFF;
constexpr uint64_t kPositiveInfinity = 0x7FF0000000000000;
constexpr uint64_t kNegativeInfinity = 0xFFF0000000000000;
// The result for "NaN" without a sign as well as for "-NaN". Only an explicit plus gives kPlusNan,
// with the sign bit clear.
constexpr uint64_t kSignedNan = 0xFFF8000000000000;
constexpr uint64_t kPlusNan = 0x7FF8000000000000;

struct RealCase {
  // A std::string rather than a C string, so that a case can hold a NUL character and still have
  // its full length passed on.
  std::string text;
  Expected expected;
};

// Runs `check` once in the default mode and once with FTZ and DAZ set.
template <typename Check>
void in_both_float_modes(Check check) {
  // This call has to come first: flush-to-zero, once enabled below, stays on for the rest of the
  // function. `check` is therefore called twice and must not use up anything it captures.
  check("default mode");
  // Taken before the mode is changed, so that the default mode is back when this object goes out
  // of scope and later tests don't run with flush-to-zero.
  SavedFloatMode saved;
  enable_flush_to_zero();
  check("flush-to-zero mode");
}

// Runs the whole table once per floating-point mode and compares results as integers. With
// denormals-are-zero set, comparing doubles would treat a subnormal as equal to zero and hide a
// lost result.
void expect_real_cases(const std::vector<RealCase>& cases) {
  in_both_float_modes([&](const char* mode) {
    for (const RealCase& c : cases) {
      Result<double> got = convert_real_field(c.text.data(), c.text.size());
      // Cut to 60 characters because some fields are thousands of digits long. The mode is added
      // because the same field is tried in both.
      std::string where = "field \"" + c.text.substr(0, 60) + "\", " + mode;
      if (c.expected.fails) {
        EXPECT_EQ(got.message, kConversionError) << where;
      } else {
        // A failed ASSERT returns from the lambda only: the remaining cases of this mode are
        // skipped, but the other mode still runs.
        ASSERT_TRUE(got.ok()) << where << ": message " << got.message;
        EXPECT_EQ(std::bit_cast<uint64_t>(got.value), c.expected.bits)
            << where << ": got " << got.value;
      }
    }
  });
}

TEST(ConvertRealField, ExponentLettersAndSignOnlyExponents) {
  // A sign alone can start the exponent, so "2.5-3" is 2.5 × 10^-3. A letter with nothing after it
  // means exponent 0, so "12d" is 12. Leading zeros in an exponent must not count towards any
  // limit on its size: the long "1e0...05" is still 1e5.
  expect_real_cases({
      {"1.5", value(1.5)},
      {"1.5d2", value(150)},
      {"1.5D+2", value(150)},
      {"1.5q2", value(150)},
      {"1.5Q2", value(150)},
      {"1.5E2", value(150)},
      {"1.5e2", value(150)},
      {"150", value(150)},
      {"1d-2", value(0.01)},
      {"1q-2", value(0.01)},
      {"1+5", value(100000)},
      {"1-2", value(0.01)},
      {"2.5-3", value(0.0025)},
      {"-2.5+3", value(-2500)},
      {"1e", value(1)},
      {"12d", value(12)},
      {"5.e", value(5)},
      {"1Q", value(1)},
      {"1e+05", value(100000)},
      {"1e0000000000000000000000005", value(1e5)},
      {"1d0000000000000000000000005", value(1e5)},
      {"7-0000000000000000000000001", value(0.7)},
  });
}

TEST(ConvertRealField, SignificandForms) {
  expect_real_cases({
      {".5", value(0.5)},
      {"5.", value(5)},
      {"+.5", value(0.5)},
      {"-5.", value(-5)},
      {"007.250", value(7.25)},
      {"0.1", bits(0x3FB999999999999A)},
      {"-0.1", bits(0xBFB999999999999A)},
      {"0.000000000000000000000000000000000000000001e42", value(1)},
      {"123456789012345678901234567890", value(1.2345678901234568e29)},
      {"9999999999999999999", value(9999999999999999999.0)},
      {"18446744073709551615", value(18446744073709551615.0)},
      {"1e22", value(1e22)},
      {"1e23", value(1e23)},
      {"123456789012345e22", value(123456789012345e22)},
      {"1e37", value(1e37)},
      {"1.23456789e-22", value(1.23456789e-22)},
      {"3.0000000000000000000001", value(3)},
  });
}

TEST(ConvertRealField, RoundsToNearestWithTiesToEven) {
  // 9007199254740993 is 2^53 + 1, half-way between two doubles, and goes to the even neighbour
  // ...992, while ...995 goes up to ...996. A single 1 far behind the point breaks the tie, and
  // the result becomes ...994. From 2^52 on doubles are 1 apart, so ...496.5 is a tie as well.
  expect_real_cases({
      {"9007199254740993", value(9007199254740992.0)},
      {"9007199254740995", value(9007199254740996.0)},
      {"9007199254740993d0", value(9007199254740992.0)},
      {"9007199254740993.0000000000000000001", value(9007199254740994.0)},
      {"4503599627370496.5", value(4503599627370496.0)},
      {"4503599627370496.50", value(4503599627370496.0)},
      {"4503599627370497.5", value(4503599627370498.0)},
      {"4503599627370496.50000000000000000000001", value(4503599627370497.0)},
  });
}

// Where one multiplication or division by an exact power of ten still gives
// the nearest value, and just beyond it, where doing the same rounds twice
// (3 * 1e23, 1 / 1e23, 9007199254740992 * 1e22 for ...993e22 are one unit
// in the last place off). The bits are the system library's strtod result,
// checked here as well.
// Where one multiplication or division by an exact power of ten still gives
// the nearest value, and just beyond it, where doing the same rounds twice
// (3 * 1e23, 1 / 1e23, 9007199254740992 * 1e22 for ...993d22 are one unit
// in the last place off). Long fields take this path with the exponent
// letter d. The bits are the system library's strtod result for the same
// number, checked here as well.
TEST(ConvertRealField, EdgeOfTheOneRoundingPath) {
  const std::vector<RealCase> cases = {
      {"3e23", bits(0x44CFC3842BD1F072)},
      {"6e23", bits(0x44DFC3842BD1F072)},
      {"7e23", bits(0x44E287626EE52198)},
      {"99999999999999e23", bits(0x479E17B8435768C7)},
      {"99999999999999d23", bits(0x479E17B8435768C7)},
      {"999999999999999d23", bits(0x47D2CED32A16A1AC)},
      {"3e-22", bits(0x3B76AAD80C11872C)},
      {"3e-23", bits(0x3B422246700E05BD)},
      {"1e-23", bits(0x3B282DB34012B251)},
      {"7e-23", bits(0x3B5527FCD8105C07)},
      {"9007199254740992d-22", bits(0x3EAE392010175EE6)},
      {"9007199254740993d-22", bits(0x3EAE392010175EE7)},
      {"9007199254740993e-22", bits(0x3EAE392010175EE7)},
      {"9007199254740993d22", bits(0x47D0F0CF064DD593)},
      {"-9007199254740993d-22", bits(0xBEAE392010175EE7)},
  };
  for (const RealCase& c : cases) {
    std::string standard = c.text;
    // strtod doesn't know the exponent letter d and would stop there, reading "3d2" as 3, so it
    // gets a copy with e instead.
    std::replace(standard.begin(), standard.end(), 'd', 'e');
    EXPECT_EQ(std::bit_cast<uint64_t>(std::strtod(standard.c_str(), nullptr)),
              c.expected.bits)
        << c.text;
  }
  expect_real_cases(cases);
}

TEST(ConvertRealField, OverflowIsAFailure) {
  // 1.7976931348623158e308 lies above the largest double but nearer to it than to the next step,
  // so it rounds down and is accepted; ...159e308 is past the half-way point and fails. The
  // exponents around 2^63 and 2^64 would turn into small or negative ones if their sum wrapped. In
  // "0.0001e312" the exponent alone is too large, but the number is 1e308 and must convert.
  expect_real_cases({
      {"1.7976931348623157e308", bits(kLargestFinite)},
      {"1.7976931348623158e308", bits(kLargestFinite)},
      {"-1.7976931348623158e308", bits(kLargestFinite | kNegativeZero)},
      {"17976931348623158d292", bits(kLargestFinite)},
      {"1.7976931348623159e308", kFails},
      {"-1.7976931348623159e308", kFails},
      {"1e309", kFails},
      {"-1e400", kFails},
      {"1e99999999999", kFails},
      {"1+99999999999999999999999999999", kFails},
      {"1e9223372036854775807", kFails},
      {"1e9223372036854775808", kFails},
      {"1e9999999999999999999", kFails},
      {"1d18446744073709551616", kFails},
      {"0.0001e312", value(1e308)},
  });
}

TEST(ConvertRealField, UnderflowGivesSubnormalsAndSignedZeros) {
  // Unlike overflow, underflow is no failure. Half of the least subnormal lies between
  // 2.4703282292062327e-324, which gives zero, and ...328e-324, which gives bits 1. The two
  // 2.225...e-308 cases are the largest subnormal and the least normal number. The subnormal
  // results must come out unflushed in flush-to-zero mode too.
  expect_real_cases({
      {"1e-400", bits(kPositiveZero)},
      {"-1e-400", bits(kNegativeZero)},
      {"4.9e-324", bits(1)},
      {"-4.9e-324", bits(kNegativeZero | 1)},
      {"1e-310", value(1e-310)},
      {"1d-310", value(1e-310)},
      {"2.4703282292062327e-324", bits(kPositiveZero)},
      {"-2.4703282292062327e-324", bits(kNegativeZero)},
      {"2.4703282292062328e-324", bits(1)},
      {"2.2250738585072011e-308", bits(0x000FFFFFFFFFFFFF)},
      {"2.2250738585072012e-308", bits(0x0010000000000000)},
      {"1e-99999999999999999999999", bits(kPositiveZero)},
      {"-1-99999999999999999999999", bits(kNegativeZero)},
      {"1e-9223372036854775808", bits(kPositiveZero)},
      {"1e-9223372036854775809", bits(kPositiveZero)},
      {"-1q-9999999999999999999", bits(kNegativeZero)},
  });
}

TEST(ConvertRealField, ZerosKeepTheFieldsSign) {
  // With a zero significand the exponent has no effect, so even "0e99999999999999999999" is a zero
  // and not an overflow.
  expect_real_cases({
      {"0", bits(kPositiveZero)},
      {"0.000", bits(kPositiveZero)},
      {"0e999999", bits(kPositiveZero)},
      {"0e99999999999999999999", bits(0)},
      {"+0", bits(kPositiveZero)},
      {"-0", bits(kNegativeZero)},
      {"-0.0", bits(kNegativeZero)},
      {"-0e5", bits(kNegativeZero)},
      {"-0.0e5", bits(kNegativeZero)},
      {"-.0d-9999", bits(kNegativeZero)},
  });
}

TEST(ConvertRealField, InfinitiesAndNans) {
  // Letter case doesn't matter, and the text in parentheses after NaN is checked for form but
  // leaves no trace in the bits: "NaN(123)" and "NaN()" give the same result.
  expect_real_cases({
      {"Inf", bits(kPositiveInfinity)},
      {"INF", bits(kPositiveInfinity)},
      {"Infinity", bits(kPositiveInfinity)},
      {"INFINITY", bits(kPositiveInfinity)},
      {"-Inf", bits(kNegativeInfinity)},
      {"+inf", bits(kPositiveInfinity)},
      {"-iNfInItY", bits(kNegativeInfinity)},
      {"NaN", bits(kSignedNan)},
      {"nan", bits(kSignedNan)},
      {"NaN(123)", bits(kSignedNan)},
      {"NaN(A1z)", bits(kSignedNan)},
      {"nan(_x_9)", bits(kSignedNan)},
      {"NaN()", bits(kSignedNan)},
      {"-NaN", bits(kSignedNan)},
      {"+nan", bits(kPlusNan)},
      {"+NAN(abc)", bits(kPlusNan)},
  });
}

TEST(ConvertRealField, RejectsEverythingElse) {
  // Blanks are not trimmed, and a sign without digits after it fails even though a bare letter is
  // accepted: "1e+" is an error, "1e" is 1. The last case needs the explicit length 2, since the
  // plain literal would end at its NUL and become the valid field "1".
  expect_real_cases({
      {"", kFails},          {"+", kFails},
      {"-", kFails},         {".", kFails},
      {"+.", kFails},        {"e5", kFails},
      {".e5", kFails},       {"1e+", kFails},
      {"1d-", kFails},       {"1+", kFails},
      {"1-", kFails},        {"++1", kFails},
      {"+-1", kFails},       {"1..5", kFails},
      {"1.5.2", kFails},     {"1ee5", kFails},
      {"1e5e", kFails},      {"1e5+3", kFails},
      {"1e5.3", kFails},     {"1.5e2.5", kFails},
      {"1.5x", kFails},      {" 1", kFails},
      {"1 ", kFails},        {"1,5", kFails},
      {"0x10", kFails},      {"1f5", kFails},
      {"1e5d", kFails},      {"I", kFails},
      {"In", kFails},        {"Infi", kFails},
      {"Infin", kFails},     {"Infini", kFails},
      {"Infinit", kFails},   {"INFx", kFails},
      {"INFxyz", kFails},    {"Infinityy", kFails},
      {"+-inf", kFails},     {"N", kFails},
      {"Na", kFails},        {"NaNQ", kFails},
      {"NaN(a.b)", kFails},  {"NaN( 1 )", kFails},
      {"NaN()x", kFails},    {"NaN(", kFails},
      {"NaN(abc", kFails},   {"NaN)", kFails},
      {"NaN(a)(b)", kFails}, {"NaN(a-b)", kFails},
      {"1NaN", kFails},      {std::string("1\0", 2), kFails},
  });
}

// Digit strings longer than any buffer of the conversion: the digits far
// behind the first still decide the rounding.
TEST(ConvertRealField, VeryLongDigitStrings) {
  std::string zeros(900, '0');
  // 2^53 + 1 followed by 900 zeros is still an exact tie and gives ...992. With one more digit 1
  // at the very end it is above the tie and gives ...994, so no digit may be dropped unseen.
  std::string midpoint = "9007199254740993." + zeros;
  std::string ones = "0." + std::string(2000, '1');
  expect_real_cases({
      {midpoint, value(9007199254740992.0)},
      {midpoint + "1", value(9007199254740994.0)},
      {midpoint + "d0", value(9007199254740992.0)},
      {midpoint + "1d0", value(9007199254740994.0)},
      {midpoint + "1+0", value(9007199254740994.0)},
      {"1" + zeros + "e-900", value(1)},
      {"1" + zeros + "q-900", value(1)},
      {"0." + zeros + "1d901", value(1)},
      {"-0." + zeros + "15e901", value(-1.5)},
      {ones, value(1.0 / 9)},
      {ones + "D0", value(1.0 / 9)},
      {"1" + zeros + "d-591", kFails},  // 10^309
  });
}

TEST(ConvertIntegerField, FormsAndRange) {
  struct Case {
    std::string text;
    bool ok;
    int32_t value;
  };
  // Leading zeros don't count towards the length, so a long "0...042" is 42. 4294967296 is 2^32
  // and 18446744073709551616 is 2^64: an accumulator that wrapped would take them for 0. "1+5" and
  // "1e5" are valid real fields but not integers.
  const std::vector<Case> cases = {
      {"+5", true, 5},
      {"-0", true, 0},
      {"007", true, 7},
      {"0", true, 0},
      {"2147483647", true, 2147483647},
      {"+2147483647", true, 2147483647},
      {"-2147483648", true, std::numeric_limits<int32_t>::min()},
      {"00000000000000000000000000000042", true, 42},
      {"-00000000000000000000000002147483648", true,
       std::numeric_limits<int32_t>::min()},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"4294967296", false, 0},
      {"18446744073709551615", false, 0},
      {"18446744073709551616", false, 0},
      {"99999999999999999999", false, 0},
      {"-99999999999999999999", false, 0},
      {"", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {"1-2", false, 0},
      {"1+5", false, 0},
      {"12a", false, 0},
      {"INF", false, 0},
      {"1.5", false, 0},
      {"1e5", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
  };
  for (const Case& c : cases) {
    Result<int32_t> got = convert_integer_field(c.text.data(), c.text.size());
    if (c.ok) {
      // This stands directly in the test body, so a failure here ends the test and the later cases
      // are not tried.
      ASSERT_TRUE(got.ok()) << "field \"" << c.text << "\"";
      EXPECT_EQ(got.value, c.value) << "field \"" << c.text << "\"";
    } else {
      EXPECT_EQ(got.message, kConversionError) << "field \"" << c.text << "\"";
    }
  }
}

TEST(ConvertRealFieldToInteger, TruncatesTowardZero) {
  // Numbers outside the int32_t range, infinities and NaN give this value with ok() still true. A
  // caller can't tell it from a genuine -2147483648, which "-2147483648.9" truncates to. The
  // conversion fails only for text that is no valid real or that overflows a double, such as
  // "1e400".
  constexpr int32_t kOutOfRange = std::numeric_limits<int32_t>::min();
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  };
  const std::vector<Case> cases = {
      {"2.5", true, 2},
      {"-2.5", true, -2},
      {"0.9", true, 0},
      {"-0.9", true, 0},
      {"1e3", true, 1000},
      {"1.5d2", true, 150},
      {"2147483647.9", true, 2147483647},
      {"-2147483648.9", true, -2147483647 - 1},
      {"2147483648.0", true, kOutOfRange},
      {"-2147483649.0", true, kOutOfRange},
      {"3e9", true, kOutOfRange},
      {"-3e9", true, kOutOfRange},
      {"1e-400", true, 0},
      {"4.9e-324", true, 0},
      {"inf", true, kOutOfRange},
      {"-Infinity", true, kOutOfRange},
      {"NaN", true, kOutOfRange},
      {"1e400", false, 0},
      {"1e5+3", false, 0},
      {"1.5x", false, 0},
  };
  in_both_float_modes([&](const char* mode) {
    for (const Case& c : cases) {
      // The length is taken up to the NUL, so unlike RealCase these cases can't hold a NUL inside
      // the field.
      Result<int32_t> got = convert_real_field_to_integer(
          c.text, std::char_traits<char>::length(c.text));
      if (c.ok) {
        ASSERT_TRUE(got.ok()) << "field \"" << c.text << "\", " << mode;
        EXPECT_EQ(got.value, c.value) << "field \"" << c.text << "\", " << mode;
      } else {
        EXPECT_EQ(got.message, kConversionError)
            << "field \"" << c.text << "\", " << mode;
      }
    }
  });
}

}  // namespace
}  // namespace collect
