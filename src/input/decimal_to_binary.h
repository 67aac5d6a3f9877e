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

// The ladder that turns ±digits × 10^power into the nearest binary64
// (ties to even), each step deciding or passing the number on:
//   (1) the exact tier: short digits and an exact power of ten, one
//       multiplication or division;
//   (2) within the power table's range, the product of the digits and the
//       power of ten's 128-bit significand, which decides unless the value
//       lies too close to a half-way point for the truncated entry to tell
//       its side; for a truncated number (digits past the 19 held), the
//       products of its two ends, which decide when they round alike;
//   (3) beyond the table's range, an overflow or a zero at once;
//   (4) the library, on the number's text, for the few close cases left.
// The common cases of (1) and (2) are inline (decide_common); what they
// leave goes out of line (decide_left). Each step is tried once, but for
// the product of the few numbers in a thousand that decide_common passes
// on (see round_product), which decide_left forms again in full.

// Step 1. When the number's digits are exact in binary64 and so is the
// power of ten that scales them (or an exact product of two), one
// multiplication or division rounds once, to the nearest, ties to even.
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

// round_product for every case its inline part leaves, from the product
// `high_product` of w, shifted to its top bit, and the entry's high half.
COLLECT_HOT_PATH bool round_product_rest(uint64_t w, int q,
                                         unsigned __int128 high_product,
                                         uint64_t* bits);

// Step 2 for w × 10^q (w > 0, q within the table): true with the positive
// result's bits (kInfinityBits for an overflow, 0 below half the least
// subnormal) when the product decides; false when the value lies too close
// to a half-way point for the truncated entry to tell its side.
//
// Inline, its common case: an inexact entry and a normal result. The
// product with the entry's high half alone has the result at its top: the
// rest of the exact product adds less than one unit to its top word. That
// unit changes the rounded result only when it carries into a clear half
// bit, that is when the half bit is clear and every bit under it set. With
// the half bit set, a carry into it leaves kept + 1 with a clear half bit,
// which rounds to kept + 1 as before (a carry on into the exponent field or
// into the top bit gives the same bits). So a text written with more digits
// than its binary64 needs, whose value lies just under that binary64, is
// decided here too. The exact value lies strictly above the truncated
// product, so never on a half-way point. Exact entries, subnormal results,
// overflows and a possible carry go on from the same product, out of line;
// with kCommonOnly they make the result false instead, for decide_common:
// a call in the loops that inline it costs them 2 % of their instructions
// on every shape (g17-small, g17-wide, e18, by callgrind).
template <bool kCommonOnly = false>
__attribute__((always_inline)) inline bool round_product(uint64_t w, int q,
                                                         uint64_t* bits) {
  const PowerOfTen& t = power_of_ten(q);
  const int lz = std::countl_zero(w);
  const unsigned __int128 product =
      static_cast<unsigned __int128>(w << lz) * t.high;
  const uint64_t top = static_cast<uint64_t>(product >> 64);
  // The product is at least 2^190: its highest bit is 190 or 191 (upper).
  const int upper = static_cast<int>(top >> 63);
  const int biased = 190 + 1023 + upper + t.binary_exponent - lz;
  const bool exact_entry =
      static_cast<unsigned>(q) <= unsigned{kLargestExactTablePower};
  const int cut = 10 + upper;  // 53 bits kept
  const uint64_t half_bit = (top >> (cut - 1)) & 1;
  // A carry reaches the half bit only through set bits from bit 0 up, at
  // least bits 0 to 8 (the half bit is bit 9 or 10).
  if (exact_entry || static_cast<unsigned>(biased - 1) > 2045u ||
      ((top & 0x1FF) == 0x1FF && half_bit == 0)) [[unlikely]]
    return !kCommonOnly && round_product_rest(w, q, product, bits);
  // A carry of the rounding into the exponent field is what it should be.
  *bits = (static_cast<uint64_t>(biased - 1) << 52) + (top >> cut) + half_bit;
  return true;
}

// The sign is set as a bit: no arithmetic, so no floating-point mode applies.
inline double with_sign(uint64_t magnitude_bits, bool negative) {
  return std::bit_cast<double>(magnitude_bits | (uint64_t{negative} << 63));
}

// Steps 1 and 2 for a number within the table that is not truncated: true
// with the binary64 in *value when they decide it; false passes the number
// on to decide_left, an overflow too, which that reports. A number beyond
// the table's range, which a truncated one's power may be made to stand
// for (see PendingReal), is passed on at once.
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
      round_product<true>(number.digits, static_cast<int>(number.power),
                          &bits) &&
      bits < kInfinityBits) [[likely]] {  // (2)
    *value = with_sign(bits, number.negative);
    return true;
  }
  return false;
}

// The steps that decide what decide_common leaves without the number's
// text: (2) for a truncated number's two ends, (3). True with the result;
// false when only the library decides, the product having left it.
COLLECT_HOT_PATH bool decide_left_without_text(const DecimalNumber& number,
                                               Result<double>* result);

// What decide_common leaves: decide_left_without_text, else (4) the
// library on the text from number.significand.
Result<double> decide_left(const DecimalNumber& number);

// The binary64 nearest to ±digits × 10^power (ties to even), or message 64
// (kConversionError) when the magnitude rounds above the largest finite
// binary64. Underflow gives subnormal numbers or a zero of the number's sign.
// The result does not depend on flush-to-zero or denormals-are-zero.
inline Result<double> decimal_to_binary(const DecimalNumber& number) {
  double value;
  if (decide_common(number, &value)) [[likely]]
    return success(value);
  // A copy, made here: a number whose own address is taken would be kept
  // in memory on the common path too, each of its parts stored.
  const DecimalNumber left = number;
  return decide_left(left);
}

}  // namespace collect
