// The binary64 value of a scanned decimal number: one ladder of steps, each
// deciding the value or passing the number on to the next, so that what
// nearly every field holds is decided by the first two in a few operations.
#pragma once

#include <bit>
#include <cstdint>

#include "input/hot_path.h"
#include "input/number_text.h"
#include "input/power_of_ten.h"
#include "runtime/messages.h"
#include "runtime/result.h"

namespace collect {

inline constexpr uint64_t kInfinityBits = 0x7FF0000000000000;

// The product that step 3 rounds: x = w << lz (normalised) times the high
// half of 10^q's 128-bit significand, whose top bits hold the result.
struct HighProduct {
  unsigned __int128 value;
  uint64_t top;  // value's upper word
  int upper;     // 1 when its highest bit is 191, 0 when 190
  int biased;    // the biased exponent of a normal result
};
inline HighProduct high_product(uint64_t w, int q) {
  const PowerOfTen& t = power_of_ten(q);
  const int lz = std::countl_zero(w);
  const unsigned __int128 value =
      static_cast<unsigned __int128>(w << lz) * t.high;
  const uint64_t top = static_cast<uint64_t>(value >> 64);
  // The product is at least 2^190: its highest bit is 190 or 191.
  const int upper = static_cast<int>(top >> 63);
  return {value, top, upper, 190 + 1023 + upper + t.binary_exponent - lz};
}

// Step 3 in full, out of line, for what its common case (round_product)
// leaves: exact entries with their ties to even, subnormal results,
// overflow, and a value so close to a half-way point that the carry of the
// entry's low half matters. True and the positive result's bits in *bits
// (kInfinityBits for an overflow, 0 below half the least subnormal) when
// the product decides; false when the value lies too close to a half-way
// point for the truncated entry to tell its side.
COLLECT_HOT_PATH bool round_product_in_full(uint64_t w, int q, uint64_t* bits);

// Steps 2 to 4 for what the inline steps leave, out of line: see
// decimal_to_binary. By value, so that the inline steps keep the number's
// parts in registers and fill it only on the way here.
Result<double> beyond_common_product(DecimalNumber number);

// Step 1: the exact tier. When the number's digits are exact in binary64 and
// so is the power of ten that scales them (or an exact product of two),
// one multiplication or division rounds once, to the nearest, ties to even.
// Its results are never subnormal, so flush-to-zero cannot change them.
// True with the magnitude in *magnitude; false for every other number.
inline bool exact_short_value(const DecimalNumber& number, double* magnitude) {
  const uint64_t d = number.digits;
  const int64_t p = number.power;
  if (number.truncated) return false;
  // Integers too (10^0 = 1): one branch for "7" and "-12.5" alike.
  if (d <= kLargestExactInteger && p <= 0 && p >= -kLargestExactDecimalPower)
      [[likely]] {
    *magnitude = static_cast<double>(d) / kExactPowers[-p];
    return true;
  }
  if (p == 0 || d == 0) {
    *magnitude = static_cast<double>(d);  // D < 10^19: one rounding
    return true;
  }
  if (d > kLargestExactInteger) return false;
  const double exact = static_cast<double>(d);
  if (p > 0 && p <= kLargestExactDecimalPower) {
    *magnitude = exact * kExactPowers[p];
    return true;
  }
  // D × 10^(p - 22) is an integer below 10^15, exact; then one rounding.
  constexpr int kWidest = kLargestExactDecimalPower + 15;
  if (p > kLargestExactDecimalPower && p <= kWidest &&
      d < kIntegerPowers[kWidest - p]) {
    const uint64_t scaled = d * kIntegerPowers[p - kLargestExactDecimalPower];
    *magnitude =
        static_cast<double>(scaled) * kExactPowers[kLargestExactDecimalPower];
    return true;
  }
  return false;
}

// Step 3's common case, inline: w × 10^q (w > 0, q within the table) for
// an inexact entry and a normal result, as round_product_in_full gives it,
// or false for that function to decide. The product with the entry's high
// half alone has the result at its top: the rest of the exact product adds
// less than one unit to its top word. That unit changes the rounded result
// only when it carries into a clear half bit, that is when the half bit is
// clear and every bit under it set. With the half bit set, a carry into it
// leaves kept + 1 with a clear half bit, which rounds to kept + 1 as before
// (a carry on into the exponent field or into the top bit gives the same
// bits). So a text written with more digits than its binary64 needs, whose
// value lies just under that binary64, is decided here too. The exact value
// lies strictly above the truncated product, so never on a half-way point.
inline bool round_product(uint64_t w, int q, uint64_t* bits) {
  const HighProduct product = high_product(w, q);
  const bool exact_entry =
      static_cast<unsigned>(q) <= unsigned{kLargestExactTablePower};
  if (exact_entry || static_cast<unsigned>(product.biased - 1) > 2045u)
      [[unlikely]]
    return false;
  const int cut = 10 + product.upper;  // 53 bits kept
  const uint64_t half_bit = (product.top >> (cut - 1)) & 1;
  // A carry reaches the half bit only through set bits from bit 0 up, at
  // least bits 0 to 8 (the half bit is bit 9 or 10).
  if ((product.top & 0x1FF) == 0x1FF && half_bit == 0) [[unlikely]]
    return false;
  // A carry of the rounding into the exponent field is what it should be.
  *bits = (static_cast<uint64_t>(product.biased - 1) << 52) +
          (product.top >> cut) + half_bit;
  return true;
}

// The sign is set as a bit: no arithmetic, so no floating-point mode applies.
inline double with_sign(uint64_t magnitude_bits, bool negative) {
  return std::bit_cast<double>(magnitude_bits | (uint64_t{negative} << 63));
}

// The ladder's inline steps (see decimal_to_binary): (1), and (3)'s common
// case for a number within the table (2). True with the binary64 in *value
// when they decide it; false passes the number on to the rest of the
// ladder, an overflow too, which that reports.
__attribute__((always_inline)) inline bool decide_common(
    const DecimalNumber& number, double* value) {
  double magnitude;
  // Long digits with a power of ten are the product's at once.
  const bool inexact =
      number.digits > kLargestExactInteger && number.power != 0;
  if (!inexact && exact_short_value(number, &magnitude)) {  // (1)
    *value = with_sign(std::bit_cast<uint64_t>(magnitude), number.negative);
    return true;
  }
  uint64_t bits;
  if (!number.truncated && number.power >= kSmallestTablePower &&
      number.power <= kLargestTablePower &&
      round_product(number.digits, static_cast<int>(number.power), &bits) &&
      bits < kInfinityBits) [[likely]] {  // (2) within range, (3) inline
    *value = with_sign(bits, number.negative);
    return true;
  }
  return false;
}

// The binary64 nearest to ±digits × 10^power (ties to even), or message 64
// (kConversionError) when the magnitude rounds above the largest finite
// binary64. Underflow gives subnormal numbers or a zero of the number's sign.
// The result does not depend on flush-to-zero or denormals-are-zero.
//
// The ladder, each step deciding or passing on, each run at most once:
//   (1) the exact tier: short digits and an exact power of ten (inline);
//   (2) out of the power table's range: an overflow or a zero at once;
//   (3) the product with the power of ten's 128-bit significand, which
//       decides unless the value lies too close to a half-way point: its
//       common case inline (round_product), the others out of line
//       (round_product_in_full); for a truncated number, the products of
//       its two ends, which decide where both round alike;
//   (4) the library, on the number's text, for the few close cases left.
// Steps 1 and 3's common case inline, for the numbers of nearly every
// field; the rest out of line.
__attribute__((always_inline)) inline Result<double> decimal_to_binary(
    const DecimalNumber& number) {
  double value;
  if (decide_common(number, &value)) [[likely]]
    return success(value);
  return beyond_common_product(number);
}

}  // namespace collect
