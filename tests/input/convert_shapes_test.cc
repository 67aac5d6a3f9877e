// The value texts that data files hold, in every shape of the file generator
// of the speed matrix (bench/shapes), named and drawn, convert to the same bits as the C
// library's strtod, which rounds correctly; and so do 19-digit "%.18e" texts
// at and right beside the midpoints between adjacent binary64 numbers, where
// a conversion that is only nearly right takes the wrong neighbour. strtod
// runs in the default floating-point mode; the conversion runs both in the
// default mode and with flush-to-zero and denormals-are-zero set, as the
// program runs it, and must not depend on the mode.
#include <gtest/gtest.h>

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "input/convert.h"
#include "input/decimal_scan.h"
#include "input/plain_number.h"
#include "runtime/float_mode.h"
#include "shapes/drawn.h"
#include "shapes/shapes.h"

namespace collect {
namespace {

constexpr uint64_t kSeed = 0x5eed5a9e;
constexpr int kTextsPerShape = 40000;
constexpr int kMidpointsPerRange = 20000;

struct FloatModeCase {
  const char* name;
  bool flush_to_zero;
};

constexpr FloatModeCase kModes[] = {{"default mode", false},
                                    {"flush-to-zero", true}};

uint64_t strtod_bits(const std::string& text) {
  return std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr));
}

std::string shown(uint64_t bits) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", std::bit_cast<double>(bits));
  return text;
}

// Converts every text in the given mode, by the whole conversion and by the
// data file's reader (the text at the start of a record, the read buffer's
// guard after it), and counts those whose bits are not the expected ones,
// reporting the first few.
long count_mismatches(const std::vector<std::string>& texts,
                      const std::vector<uint64_t>& expected,
                      const FloatModeCase& mode, const std::string& what) {
  std::vector<Result<double>> got(texts.size());
  std::vector<double> read(texts.size());
  std::vector<bool> read_whole(texts.size());
  {
    SavedFloatMode saved;
    if (mode.flush_to_zero) enable_flush_to_zero();
    for (size_t i = 0; i < texts.size(); ++i) {
      got[i] = convert_real_field(texts[i].data(), texts[i].size());
      const std::string record = texts[i] + std::string(kReadGuard, '#');
      const char* end = record.data() + texts[i].size();
      read_whole[i] = read_plain_real(record.data(), end, &read[i]) == end;
    }
  }
  long mismatches = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (got[i].ok() && std::bit_cast<uint64_t>(got[i].value) == expected[i] &&
        read_whole[i] && std::bit_cast<uint64_t>(read[i]) == expected[i])
      continue;
    if (++mismatches <= 5) {
      ADD_FAILURE() << what << ", " << mode.name << ": \"" << texts[i]
                    << "\" expected " << shown(expected[i]) << ", got message "
                    << got[i].message << " value "
                    << shown(std::bit_cast<uint64_t>(got[i].value))
                    << ", reader " << (read_whole[i] ? "read " : "declined ")
                    << shown(std::bit_cast<uint64_t>(read[i]));
    }
  }
  return mismatches;
}

// The field the reader hands over: the text without the blanks before it.
std::string field_of(const char* text, size_t length) {
  size_t start = 0;
  while (start < length && text[start] == ' ') ++start;
  return std::string(text + start, length - start);
}

TEST(ConvertShapes, EveryShapeGivesTheBitsOfStrtod) {
  ASSERT_EQ(read_float_mode() & (kFlushToZero | kDenormalsAreZero), 0u)
      << "strtod must run in the default mode";
  for (shapes::Shape shape : shapes::kAllShapes) {
    const std::string name(shapes::shape_name(shape));
    shapes::ShapeSource source(shape, kSeed);
    std::vector<std::string> texts;
    std::vector<uint64_t> expected;
    char text[shapes::kMaxTextLength];
    for (int i = 0; i < kTextsPerShape; ++i) {
      // One weight to every 20 column values, as in a file of 20 columns.
      const size_t length =
          i % 21 == 0 ? source.weight(text) : source.value(text);
      texts.push_back(field_of(text, length));
      expected.push_back(strtod_bits(texts.back()));
    }
    for (const FloatModeCase& mode : kModes)
      EXPECT_EQ(count_mismatches(texts, expected, mode, name), 0) << name;
    // The reader's common scan takes every text of these shapes itself, so
    // that the comparison above is its own.
    long passed_on = 0;
    for (const std::string& t : texts) {
      const std::string record = t + std::string(kReadGuard, '#');
      DecimalNumber number;
      const char* end = record.data() + t.size();
      if (scan_common_decimal(record.data(), end, end + kReadGuard, &number) !=
          end) {
        if (++passed_on <= 5) ADD_FAILURE() << name << ": passed on " << t;
      }
    }
    EXPECT_EQ(passed_on, 0) << name;
  }
}

// The shapes that no one chose, twelve of each of two seeds: up to 20
// digits on either side of the point, leading zeros, '+' signs, every
// exponent letter and width, integer rows. The field is the number without
// the blanks and the CR around it in its record.
TEST(ConvertShapes, DrawnShapesGiveTheBitsOfStrtod) {
  ASSERT_EQ(read_float_mode() & (kFlushToZero | kDenormalsAreZero), 0u)
      << "strtod must run in the default mode";
  constexpr int kDrawnShapes = 12;
  constexpr int kTextsPerDrawnShape = 5000;
  for (uint64_t seed : {uint64_t{1}, uint64_t{2}}) {
    for (int index = 1; index <= kDrawnShapes; ++index) {
      const std::string name = shapes::drawn_name(seed, index);
      shapes::DrawnSource source(shapes::draw_form(seed, index), kSeed);
      std::vector<std::string> texts;
      std::vector<uint64_t> expected;
      char record[shapes::kMaxDrawnRecord];
      for (int i = 0; i < kTextsPerDrawnShape; ++i) {
        size_t at = 0;
        size_t length = 0;
        if (i % 21 == 0)
          source.weight(record, &at, &length);
        else
          source.value(record, &at, &length);
        texts.emplace_back(record + at, length);
        expected.push_back(strtod_bits(shapes::strtod_text(texts.back())));
      }
      for (const FloatModeCase& mode : kModes)
        EXPECT_EQ(count_mismatches(texts, expected, mode, name), 0) << name;
    }
  }
}

// 19 significant digits as "%.18e" writes them: d.ddd...de±XX.
std::string nineteen_digits(uint64_t digits, int exponent, bool negative) {
  char text[40];
  const int length = std::snprintf(text, sizeof text, "%s%" PRIu64 "e%+03d",
                                   negative ? "-" : "", digits, exponent);
  std::string written(text, static_cast<size_t>(length));
  written.insert(negative ? 2 : 1, 1, '.');
  return written;
}

struct MidpointRange {
  const char* name;
  // A positive binary64 whose next neighbour up is finite.
  double (*draw)(shapes::ShapeSource&);
};

double uniform_unit(shapes::ShapeSource& source) {
  return static_cast<double>(source.next_random() >> 11) * 0x1.0p-53;
}

// The range of the generated files' values.
double draw_file_value(shapes::ShapeSource& source) {
  return std::pow(10.0, -6.0 + 10.0 * uniform_unit(source));
}

// From 2^50 up to 10^19 the midpoints are integers or have a short fraction,
// so that 19 digits write them exactly: exact ties.
double draw_large_integer(shapes::ShapeSource& source) {
  for (;;) {
    const int exponent = 50 + static_cast<int>(source.next_random() % 14);
    const uint64_t significand =
        (uint64_t{1} << 52) |
        (source.next_random() & ((uint64_t{1} << 52) - 1));
    const double value =
        std::ldexp(static_cast<double>(significand), exponent - 52);
    if (value < 9.9e18) return value;
  }
}

// Any finite binary64, subnormal numbers included.
double draw_any(shapes::ShapeSource& source) {
  for (;;) {
    const uint64_t bits = source.next_random() & 0x7FFFFFFFFFFFFFFF;
    const double value = std::bit_cast<double>(bits);
    if (value > 0 && std::isfinite(std::nextafter(value, INFINITY)))
      return value;
  }
}

constexpr MidpointRange kMidpointRanges[] = {
    {"values of the files", draw_file_value},
    {"integers beyond 2^50", draw_large_integer},
    {"any binary64", draw_any},
};

TEST(ConvertShapes, NineteenDigitTextsAtAndBesideMidpoints) {
  ASSERT_EQ(read_float_mode() & (kFlushToZero | kDenormalsAreZero), 0u)
      << "strtod must run in the default mode";
  constexpr uint64_t kLowest = 1000000000000000000u;  // 10^18
  for (const MidpointRange& range : kMidpointRanges) {
    shapes::ShapeSource source(shapes::Shape::kNineteenDigits, kSeed);
    std::vector<std::string> texts;
    std::vector<uint64_t> expected;
    long exact_ties = 0;
    for (int i = 0; i < kMidpointsPerRange; ++i) {
      const double low = range.draw(source);
      const long double midpoint =
          (static_cast<long double>(low) + std::nextafter(low, INFINITY)) / 2;
      char text[80];
      std::snprintf(text, sizeof text, "%.40Le", midpoint);
      const std::string exact(text);
      // The 19 digits nearest the midpoint, and the texts one unit of the
      // last digit above and below them.
      std::snprintf(text, sizeof text, "%.18Le", midpoint);
      const std::string rounded(text);
      const size_t e = rounded.find('e');
      const int exponent = std::atoi(rounded.c_str() + e + 1);
      const uint64_t digits = std::strtoull(
          (rounded.substr(0, 1) + rounded.substr(2, e - 2)).c_str(), nullptr,
          10);
      if (exact.find_first_not_of('0', 20) == exact.find('e')) ++exact_ties;
      const bool negative = (source.next_random() & 1) != 0;
      texts.push_back(nineteen_digits(digits, exponent, negative));
      if (digits + 1 < 10 * kLowest)
        texts.push_back(nineteen_digits(digits + 1, exponent, negative));
      if (digits - 1 >= kLowest)
        texts.push_back(nineteen_digits(digits - 1, exponent, negative));
    }
    expected.reserve(texts.size());
    for (const std::string& t : texts) expected.push_back(strtod_bits(t));
    for (const FloatModeCase& mode : kModes)
      EXPECT_EQ(count_mismatches(texts, expected, mode, range.name), 0)
          << range.name;
    if (range.draw == draw_large_integer) {
      EXPECT_EQ(exact_ties, kMidpointsPerRange)
          << "every midpoint written exactly";
    }
  }
}

}  // namespace
}  // namespace collect
