/*
 * Turns seeded pseudo-random numbers into number texts of a chosen shape. value() and weight()
 * draw a double from a range suited to the shape, and write() then picks the format, so a new
 * shape has to be considered in both steps. Each draw advances the one state_, so adding, dropping
 * or reordering draws changes the texts that follow. The name table is separate from this and
 * serves lookups in both directions.
 */
#include "shapes/shapes.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace shapes {

namespace {

struct NamedShape {
  Shape shape;
  std::string_view name;
};

constexpr NamedShape kNames[] = {
    {Shape::kSeventeenSmall, "g17-small"}, {Shape::kSeventeenWide, "g17-wide"},
    {Shape::kNineteenDigits, "e18"},       {Shape::kShortest, "shortest"},
    {Shape::kShortDecimal, "short"},       {Shape::kFixedWidth, "fixed16"},
};

// A negative snprintf result, which signals an error, becomes length 0 instead of a huge size_t.
size_t printed(int length) {
  return length > 0 ? static_cast<size_t>(length) : 0;
}

// The shortest text that reads back as `number`, fixed or scientific,
// whichever is shorter.
size_t shortest(double number, char* out) {
  // to_chars adds no terminator, so the length comes from the end pointer it returns.
  return static_cast<size_t>(
      std::to_chars(out, out + kMaxTextLength, number).ptr - out);
}

}  // namespace

std::string_view shape_name(Shape shape) {
  for (const NamedShape& named : kNames) {
    if (named.shape == shape) return named.name;
  }
  return "?";
}

// On a false return *shape keeps its old value.
bool shape_from_name(std::string_view name, Shape* shape) {
  for (const NamedShape& named : kNames) {
    if (named.name == name) {
      *shape = named.shape;
      return true;
    }
  }
  return false;
}

uint64_t ShapeSource::next_random() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

double ShapeSource::uniform(double low, double high) {
  // The top 53 bits fit a double exactly, and scaling by 2^-53 gives a fraction from 0 up to but
  // not including 1.
  return low +
         (high - low) * static_cast<double>(next_random() >> 11) * 0x1.0p-53;
}

// 1e-6 .. 1e4 of either sign; half of them below 1e-4, where "%.17g"
// switches to the exponent form.
double ShapeSource::wide_value() {
  // Bit 0 picks the decade range and bit 1 the sign; uniform() makes a draw of its own.
  const uint64_t bits = next_random();
  const double decade =
      (bits & 1) != 0 ? uniform(-6.0, -4.0) : uniform(-4.0, 4.0);
  const double magnitude = std::pow(10.0, decade);
  return (bits & 2) != 0 ? -magnitude : magnitude;
}

size_t ShapeSource::value(char* out) {
  switch (shape_) {
    case Shape::kSeventeenWide:
      return write(wide_value(), out);
    case Shape::kShortest: {
      // A value of 1 to 17 significant digits over fifteen decades, so that
      // the shortest text is sometimes in exponent form.
      const double magnitude = std::pow(10.0, uniform(-7.0, 8.0));
      const int digits = 1 + static_cast<int>(next_random() % 17);
      char rounded[kMaxTextLength];
      // The precision counts digits after the point, hence digits - 1: 3 digits print 1234.5 as
      // "1.23e+03", read back as 1230.
      std::snprintf(rounded, sizeof rounded, "%.*e", digits - 1, magnitude);
      const double number = std::strtod(rounded, nullptr);
      return write((next_random() & 1) != 0 ? -number : number, out);
    }
    case Shape::kShortDecimal: {
      static constexpr double kDivisors[] = {1, 2, 4, 8, 10, 100};
      // Whole numbers from -2000 to 2000; -50 with divisor 4 gives "-12.5".
      const double whole = static_cast<double>(next_random() % 4001) - 2000.0;
      return write(whole / kDivisors[next_random() % 6], out);
    }
    case Shape::kSeventeenSmall:
    case Shape::kNineteenDigits:
    case Shape::kFixedWidth:
      break;
  }
  return write(uniform(-1000.0, 1000.0), out);
}

size_t ShapeSource::weight(char* out) {
  if (shape_ == Shape::kShortDecimal) {
    return write(static_cast<double>(1 + next_random() % 99) / 100.0, out);
  }
  return write(uniform(0.01, 1.0), out);
}

size_t ShapeSource::write(double number, char* out) {
  switch (shape_) {
    case Shape::kSeventeenSmall:
    case Shape::kSeventeenWide:
      return printed(std::snprintf(out, kMaxTextLength, "%.17g", number));
    case Shape::kNineteenDigits:
      return printed(std::snprintf(out, kMaxTextLength, "%.18e", number));
    case Shape::kFixedWidth:
      // -12.5 becomes "-1.2500000E+01", 14 characters, so two blanks go in front.
      return printed(std::snprintf(out, kMaxTextLength, "%16.7E", number));
    case Shape::kShortest:
    case Shape::kShortDecimal:
      break;
  }
  return shortest(number, out);
}

}  // namespace shapes
