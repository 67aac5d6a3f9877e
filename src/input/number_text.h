// What every reader of number texts on the input side shares: the classes
// of the characters that make a number, and the powers of ten that binary64
// holds exactly.
#pragma once

#include <cstdint>

namespace collect {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// E, D or Q in either case: setting bit 5 folds the upper case letters
// onto the lower and maps no other character onto these three.
inline bool is_exponent_letter(char c) {
  const char folded = static_cast<char>(c | 0x20);
  return folded == 'e' || folded == 'd' || folded == 'q';
}

// Every integer up to 2^53 is exact in binary64, and so is 10^p up to 10^22:
// their product or quotient is then rounded once.
inline constexpr uint64_t kLargestExactInteger = uint64_t{1} << 53;
inline constexpr int kLargestExactDecimalPower = 22;
inline constexpr double kExactPowers[kLargestExactDecimalPower + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace collect
