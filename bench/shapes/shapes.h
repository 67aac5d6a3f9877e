// The kinds of value text that data files hold, as the writers of those files
// print them: one deterministic, seeded source of texts per kind, shared by
// the file generator of the speed matrix and by the conversion tests, so that
// both always see the same shapes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace shapes {

enum class Shape {
  kSeventeenSmall,  // "%.17g" of values in -1000 .. 1000
  kSeventeenWide,   // "%.17g" of 1e-6 .. 1e4, both signs, many in exponent form
  kNineteenDigits,  // "%.18e": 19 significant digits and an exponent
  kShortest,        // the shortest text that reads back, 1 to 17 digits
  kShortDecimal,    // "0.25", "-12.5", "7"
  kFixedWidth,      // "%16.7E": blanks in front, as fixed-width writers pad
};

inline constexpr Shape kAllShapes[] = {
    Shape::kSeventeenSmall, Shape::kSeventeenWide, Shape::kNineteenDigits,
    Shape::kShortest,       Shape::kShortDecimal,  Shape::kFixedWidth,
};

// The short name used on command lines and in tables ("g17-small", ...).
std::string_view shape_name(Shape shape);

// The shape of that name; false when there is none.
bool shape_from_name(std::string_view name, Shape* shape);

// Room enough for any text a ShapeSource writes.
inline constexpr size_t kMaxTextLength = 40;

// Writes value texts of one shape. The same shape and seed always give the
// same sequence of texts, on every machine.
class ShapeSource {
 public:
  ShapeSource(Shape shape, uint64_t seed) : shape_(shape), state_(seed) {}

  // Writes the next column value's text (no terminator) into `out`, which
  // holds kMaxTextLength bytes; returns its length.
  size_t value(char* out);

  // Writes a row weight's text, a positive value in the same shape.
  size_t weight(char* out);

  // The next number of the generator behind the texts (splitmix64).
  uint64_t next_random();

 private:
  double uniform(double low, double high);
  double wide_value();
  size_t write(double number, char* out);

  Shape shape_;
  uint64_t state_;
};

}  // namespace shapes
