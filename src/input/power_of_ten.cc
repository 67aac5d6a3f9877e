#include "input/power_of_ten.h"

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
    result |=
        offset >= 0 ? Wide{x.word[i]} << offset : Wide{x.word[i] >> -offset};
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
          static_cast<uint64_t>(significand), exponent_of_bit_0 + length - 128};
}

constexpr std::array<PowerOfTen, kNegativeTablePowers> make_negative_powers() {
  std::array<PowerOfTen, kNegativeTablePowers> table{};
  Exact y;
  y.size = 1024 / 32 + 1;
  y.word[1024 / 32] = 1;  // 2^1024
  for (int n = 1; n <= kNegativeTablePowers; ++n) {
    divide_by_five(&y);
    // 10^-n = Y(n) × 2^(-n - 1024), up to the truncation of Y(n).
    table[kNegativeTablePowers - n] = top_bits_entry(y, -n - 1024);
  }
  return table;
}

constexpr std::array<PowerOfTen, kPositiveTablePowers> make_positive_powers() {
  std::array<PowerOfTen, kPositiveTablePowers> table{};
  Exact x;
  x.word[0] = 1;
  for (int q = 0; q < kPositiveTablePowers; ++q) {
    if (q > 0) multiply_by_five(&x);
    table[q] = top_bits_entry(x, q);  // 10^q = 5^q × 2^q
  }
  return table;
}

}  // namespace

// Two evaluations, each within the compilers' limits on constant work.
constinit const std::array<PowerOfTen, kNegativeTablePowers>
    kNegativePowersOfTen = make_negative_powers();
constinit const std::array<PowerOfTen, kPositiveTablePowers>
    kPositivePowersOfTen = make_positive_powers();

}  // namespace collect
