// The 128-bit significands of the powers of ten that a decimal number of at
// most 19 held digits can be multiplied by on its way to a finite, non-zero
// binary64.
#pragma once

#include <array>
#include <cstdint>

namespace collect {

// One entry of the table: 10^q lies in
// [significand, significand + 1) × 2^binary_exponent, with the 128-bit
// significand (high, low) in [2^127, 2^128); exact for 0 <= q <= 55.
struct PowerOfTen {
  uint64_t high;
  uint64_t low;
  int32_t binary_exponent;
};

// The range of the table. A number w × 10^q with 1 <= w < 10^19 (or
// w + 1 <= 10^19 when truncated) is at least 10^q, so from q = 309 on it
// is at least 10^309 and overflows; it is below 10^19 × 10^q, so up to
// q = -343 it is below 10^-324, less than half the least subnormal
// (2^-1075, about 2.47e-324), and rounds to zero. Every q between can give
// a finite, non-zero result: 1e308, and 9999999999999999999e-342 (about
// 1e-323, two least subnormals).
inline constexpr int kSmallestTablePower = -342;
inline constexpr int kLargestTablePower = 308;
inline constexpr int kNegativeTablePowers = -kSmallestTablePower;
inline constexpr int kPositiveTablePowers = kLargestTablePower + 1;
extern const std::array<PowerOfTen, kNegativeTablePowers> kNegativePowersOfTen;
extern const std::array<PowerOfTen, kPositiveTablePowers> kPositivePowersOfTen;

// The entries for 0 <= q <= this are exact: 5^q < 2^128 <= 5^(q + 1).
inline constexpr int kLargestExactTablePower = 55;

// The entry for 10^q, kSmallestTablePower <= q <= kLargestTablePower.
inline const PowerOfTen& power_of_ten(int q) {
  return q < 0 ? kNegativePowersOfTen[q + kNegativeTablePowers]
               : kPositivePowersOfTen[q];
}

}  // namespace collect
