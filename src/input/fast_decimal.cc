#include "input/fast_decimal.h"

#include <array>
#include <bit>

namespace collect {
namespace {

using Wide = unsigned __int128;

// The table is computed by the compiler with exact integer arithmetic on
// numbers of up to 1024 bits held in 32-bit words (least significant
// first):
// - for q >= 0, 5^q by repeated multiplication by 5, cut to its top 128
//   bits (truncated); 10^q = 5^q × 2^q fixes the binary exponent;
// - for q = -n < 0, Y(n) = floor(2^1024 / 5^n), each from the one before
//   by one exact division by 5 (floor(floor(x / a) / b) = floor(x / ab)),
//   cut to its top 128 bits (truncated); 10^-n = 2^-n × 2^1024 / 5^n / 2^1024
//   fixes the binary exponent.
// So every entry is the exact significand truncated: the true one lies in
// [entry, entry + 1).
constexpr int kWords = 33;  // 1056 bits: 2^1024 and 5^308 (< 2^716) fit

struct Exact {
  std::array<uint32_t, kWords> word{};
  int size = 1;  // words in use; the highest one is non-zero (or size 1)
};

constexpr int bit_length(const Exact& x) {
  uint32_t top = x.word[x.size - 1];
  return (x.size - 1) * 32 + (top == 0 ? 0 : 32 - std::countl_zero(top));
}

// The 128 bits of x from bit `top` - 127 to bit `top` (bits below bit 0
// are zero): x's top 128 bits when `top` is its highest bit.
constexpr Wide bits_below(const Exact& x, int top) {
  int lowest = top - 127;
  Wide result = 0;
  for (int i = lowest < 32 ? 0 : lowest / 32 - 1; i < x.size; ++i) {
    int offset = 32 * i - lowest;  // where word i lands in the result
    if (offset >= 128 || offset <= -32) continue;
    result |= offset >= 0 ? Wide{x.word[i]} << offset
                          : Wide{x.word[i] >> -offset};
  }
  return result;
}

constexpr void multiply_by_five(Exact* x) {
  uint64_t carry = 0;
  for (int i = 0; i < x->size; ++i) {
    uint64_t product = uint64_t{x->word[i]} * 5 + carry;
    x->word[i] = static_cast<uint32_t>(product);
    carry = product >> 32;
  }
  if (carry != 0) x->word[x->size++] = static_cast<uint32_t>(carry);
}

constexpr void divide_by_five(Exact* x) {
  uint64_t remainder = 0;
  for (int i = x->size - 1; i >= 0; --i) {
    uint64_t part = (remainder << 32) | x->word[i];
    x->word[i] = static_cast<uint32_t>(part / 5);
    remainder = part % 5;
  }
  while (x->size > 1 && x->word[x->size - 1] == 0) --x->size;
}

constexpr PowerOfTen top_bits_entry(const Exact& x, int exponent_of_bit_0) {
  int length = bit_length(x);
  Wide significand = bits_below(x, length - 1);
  return {static_cast<uint64_t>(significand >> 64),
          static_cast<uint64_t>(significand),
          exponent_of_bit_0 + length - 128};
}

constexpr int kNegativeCount = -kSmallestTablePower;
constexpr int kPositiveCount = kLargestTablePower + 1;

constexpr std::array<PowerOfTen, kNegativeCount> make_negative_powers() {
  std::array<PowerOfTen, kNegativeCount> table{};
  Exact y;
  y.size = 1024 / 32 + 1;
  y.word[1024 / 32] = 1;  // 2^1024
  for (int n = 1; n <= kNegativeCount; ++n) {
    divide_by_five(&y);
    // 10^-n = Y(n) × 2^(-n - 1024), up to the truncation of Y(n).
    table[kNegativeCount - n] = top_bits_entry(y, -n - 1024);
  }
  return table;
}

constexpr std::array<PowerOfTen, kPositiveCount> make_positive_powers() {
  std::array<PowerOfTen, kPositiveCount> table{};
  Exact x;
  x.word[0] = 1;
  for (int q = 0; q < kPositiveCount; ++q) {
    if (q > 0) multiply_by_five(&x);
    table[q] = top_bits_entry(x, q);  // 10^q = 5^q × 2^q
  }
  return table;
}

// Two evaluations, each within the compilers' limits on constant work.
constexpr std::array<PowerOfTen, kNegativeCount> kNegativePowers =
    make_negative_powers();
constexpr std::array<PowerOfTen, kPositiveCount> kPositivePowers =
    make_positive_powers();

// The entries for 0 <= q <= this are exact: 5^q < 2^128.
constexpr int largest_exact_power() {
  Wide power = 1;
  int q = 0;
  while (power <= ~Wide{0} / 5) {
    power *= 5;
    ++q;
  }
  return q;
}
constexpr int kLargestExactPower = largest_exact_power();

constexpr uint64_t kLargestExactInteger = uint64_t{1} << 53;
constexpr int kLargestExactDecimalPower = 22;

// 10^0 ... 10^22, all exact in binary64.
constexpr double kExactPowers[kLargestExactDecimalPower + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

constexpr uint64_t kInfinityBits = 0x7FF0000000000000;

// The rounding of w × 10^q (w > 0) to binary64 from the 192-bit product
// P = (w << lz) × T, where T is the truncated 128-bit significand of 10^q:
// the exact product lies in [P, P + 2^64), since w << lz < 2^64 and T is
// short of the true significand by less than 1. Rounding at bit s (s >= 138)
// is decided when that whole interval lies on one side of the half-way
// point; for an exact entry the interval is the point P itself. Gives the
// positive result's bits, or false.
bool round_product(uint64_t w, int q, uint64_t* bits) {
  const PowerOfTen& t = power_of_ten(q);
  int lz = std::countl_zero(w);
  uint64_t x = w << lz;
  Wide low_product = Wide{x} * t.low;
  Wide high_product = Wide{x} * t.high + (low_product >> 64);  // < 2^128
  uint64_t p2 = static_cast<uint64_t>(high_product >> 64);
  uint64_t p1 = static_cast<uint64_t>(high_product);
  uint64_t p0 = static_cast<uint64_t>(low_product);
  // P >= 2^63 × 2^127: its highest bit is 190 or 191.
  int top = (p2 >> 63) != 0 ? 191 : 190;
  int biased = top + t.binary_exponent - lz + 1023;
  if (biased >= 2047) return false;
  int shift = top - 52;  // the bits below the 53 of a normal result
  int field = biased;
  if (biased <= 0) {  // subnormal: fewer bits, the least exponent field
    shift += 1 - biased;
    field = 1;
  }
  if (shift > 192) return false;  // below half the least subnormal
  int k = shift - 128;            // 10 ... 64: the cut lies in p2
  uint64_t kept = k == 64 ? 0 : p2 >> k;
  uint64_t cut_high = k == 64 ? p2 : p2 & ((uint64_t{1} << k) - 1);
  // The part below the cut without p0, and the half-way point, in units
  // of 2^64.
  Wide rest = (Wide{cut_high} << 64) | p1;
  Wide half = Wide{1} << (k - 1 + 64);
  bool up;
  if (q >= 0 && q <= kLargestExactPower) {
    up = rest > half || (rest == half && (p0 != 0 || (kept & 1) != 0));
  } else {
    if (rest + 1 == half) return false;  // the interval may hold the point
    up = rest >= half;  // from half on, P + anything is above the point
  }
  uint64_t result = (uint64_t(field - 1) << 52) + kept + (up ? 1 : 0);
  if (result == 0 || result >= kInfinityBits) return false;
  *bits = result;
  return true;
}

bool exact_tier(const DecimalDigits& number, double* magnitude) {
  int64_t p = number.power;
  if (p == 0) {
    *magnitude = static_cast<double>(number.digits);  // one rounding
    return true;
  }
  if (number.digits > kLargestExactInteger || p > kLargestExactDecimalPower ||
      p < -kLargestExactDecimalPower) {
    return false;
  }
  double exact = static_cast<double>(number.digits);
  *magnitude = p > 0 ? exact * kExactPowers[p] : exact / kExactPowers[-p];
  return true;
}

}  // namespace

const PowerOfTen& power_of_ten(int q) {
  return q < 0 ? kNegativePowers[q + kNegativeCount] : kPositivePowers[q];
}

bool fast_decimal_to_binary(const DecimalDigits& number, double* value) {
  uint64_t bits;
  if (number.digits == 0) {
    bits = 0;  // D = 0: a zero, whatever the exponent
  } else if (number.power < kSmallestTablePower ||
             number.power > kLargestTablePower) {
    return false;
  } else if (!number.truncated) {
    double magnitude;
    if (exact_tier(number, &magnitude)) {
      bits = std::bit_cast<uint64_t>(magnitude);  // never subnormal
    } else if (!round_product(number.digits, int(number.power), &bits)) {
      return false;
    }
  } else {
    // The number lies in [w, w + 1) × 10^q: when both ends round alike, so
    // does everything between them.
    uint64_t above;
    if (!round_product(number.digits, int(number.power), &bits) ||
        !round_product(number.digits + 1, int(number.power), &above) ||
        above != bits) {
      return false;
    }
  }
  *value = std::bit_cast<double>(bits | (uint64_t{number.negative} << 63));
  return true;
}

}  // namespace collect
