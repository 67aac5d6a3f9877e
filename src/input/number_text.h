// What every reader of number texts on the input side shares: the classes
// of the characters that make a number, digits read eight at a time, the
// decimal number that a real field's scan gathers, and the powers of ten
// that binary64 and uint64 hold exactly.
#pragma once

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace collect {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ASCII letters folded to lower case, every other byte kept: the words a
// number field may hold (Inf, NaN) are matched in either case.
inline char lower_case(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The value of a digit character; above 9 for every other byte.
inline unsigned digit_value(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// E, D or Q in either case: setting bit 5 folds the upper case letters
// onto the lower and maps no other character onto these three.
inline bool is_exponent_letter(char c) {
  const char folded = static_cast<char>(c | 0x20);
  return folded == 'e' || folded == 'd' || folded == 'q';
}

// Whether an exponent can start at c: an exponent letter, or a sign (the
// sign-only exponent "1+5"). One load: most numbers end at another byte.
inline bool may_start_exponent(char c) {
  static constexpr auto kStarts = [] {
    std::array<bool, 256> starts{};
    for (char s : {'E', 'e', 'D', 'd', 'Q', 'q', '+', '-'})
      starts[static_cast<unsigned char>(s)] = true;
    return starts;
  }();
  return kStarts[static_cast<unsigned char>(c)];
}

inline constexpr uint64_t kEightOnes = 0x0101010101010101;

// Eight bytes of text, the first in the lowest byte.
inline uint64_t load_eight(const char* p) {
  uint64_t chunk;
  std::memcpy(&chunk, p, sizeof chunk);
  return chunk;
}

// The bytes of `chunk` that are no digits, as non-zero bytes: a digit's
// high nibble is 3 and adding 6 to it does not carry into that nibble.
// Exact up to and including the lowest such byte: a carry of the addition
// only ever reaches the bytes above a non-digit.
inline uint64_t non_digit_bytes(uint64_t chunk) {
  constexpr uint64_t kHighNibbles = 0xF0F0F0F0F0F0F0F0;
  constexpr uint64_t kThrees = kEightOnes * '0';
  return ((chunk & kHighNibbles) ^ kThrees) |
         (((chunk + kEightOnes * 6) & kHighNibbles) ^ kThrees);
}

// How many digits begin `chunk` (0 to 8).
inline int leading_digit_count(uint64_t chunk) {
  uint64_t others = non_digit_bytes(chunk);
  return others == 0 ? 8 : __builtin_ctzll(others) / 8;
}

// The value of eight digit values (0 to 9, the first in the lowest byte),
// combined in pairs, quadruples and the whole: each lane holds at most 99,
// 9999 and 99999999 in turn, so none carries into the next.
inline uint64_t eight_values_number(uint64_t values) {
  values = ((values * 10) + (values >> 8)) & 0x00FF00FF00FF00FF;
  values = ((values * 100) + (values >> 16)) & 0x0000FFFF0000FFFF;
  return ((values * 10000) + (values >> 32)) & 0xFFFFFFFF;
}

// The value of eight digits.
inline uint64_t eight_digits_value(uint64_t chunk) {
  return eight_values_number(chunk - kEightOnes * '0');
}

// The value of the first n digits of `chunk` (1 <= n <= 8): moved to the
// top bytes, so that the bytes below them count as leading zeros.
inline uint64_t leading_digits_value(uint64_t chunk, int n) {
  return eight_values_number((chunk - kEightOnes * '0') << (64 - 8 * n));
}

// The number whose 16 digits (the first in the lowest byte) are the byte
// values 0 to 9 of `values`: pairs, quadruples and eights formed by
// multiply-adds of 16-bit lanes (at most 99, 9999 and 99999999, all within
// the signed lanes).
inline uint64_t sixteen_values_number(__m128i values) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i tens = _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10);
  const __m128i pairs =
      _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(values, zero), tens),
                      _mm_madd_epi16(_mm_unpackhi_epi8(values, zero), tens));
  const __m128i quads =
      _mm_madd_epi16(pairs, _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
  const __m128i eights =
      _mm_madd_epi16(_mm_packs_epi32(quads, quads),
                     _mm_set_epi16(1, 10000, 1, 10000, 1, 10000, 1, 10000));
  const uint64_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(eights));
  const uint64_t second =
      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
  return first * 100000000 + second;
}

// 0xFF in the first k of 16 bytes (0 <= k <= 16), zeros after them.
inline __m128i first_lanes(int k) {
  alignas(16) static constexpr unsigned char kOnesThenZeros[32] = {
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0};
  return _mm_loadu_si128(
      reinterpret_cast<const __m128i*>(kOnesThenZeros + 16 - k));
}

// 16 readable bytes of a field as lanes: where its digits and points lie
// (bit i for byte i, none at or after the field's end) and the digit values.
struct SixteenLanes {
  __m128i digit_values;  // each digit's value, 0 in every other byte
  unsigned digit_mask;
  unsigned point_mask;
  int leading_digits;  // how many digits begin the bytes, 0 to 16

  // Whether byte k (0 to 16; 16 is past them) is a point.
  bool point_at(int k) const { return ((point_mask >> k) & 1) != 0; }
  // How many digits begin the bytes from byte k on (0 to 16).
  int leading_digits_from(int k) const {
    return __builtin_ctz(~(digit_mask >> k));
  }
  // The number of the digits in bytes [0, to), those before byte `moved`
  // one byte on (over a point at byte `moved`), so that they stand side by
  // side, with zeros after them up to 15 digits; moved <= to, moved < 16,
  // and every byte in [moved, to) that is no digit lies at `moved`.
  uint64_t value(int moved, int to) const {
    const __m128i kept = _mm_and_si128(digit_values, first_lanes(to));
    const __m128i moving = _mm_and_si128(kept, first_lanes(moved));
    return sixteen_values_number(
        _mm_or_si128(_mm_slli_si128(moving, 1), _mm_xor_si128(kept, moving)));
  }
};

// Bit i set for each of the 16 bytes from p that lie before `end`.
inline unsigned lanes_in_field(const char* p, const char* end) {
  const long left = end - p;
  return (1u << (left < 16 ? left : 16)) - 1;
}

// The 16 bytes at p (all readable) of a field that ends at `end`.
inline SixteenLanes sixteen_lanes(const char* p, const char* end) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const unsigned in_field = lanes_in_field(p, end);
  // Bytes from 0x80 up compare as negative, so they are no digits.
  const __m128i digit =
      _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('/')),
                    _mm_cmplt_epi8(bytes, _mm_set1_epi8(':')));
  const unsigned digits =
      static_cast<unsigned>(_mm_movemask_epi8(digit)) & in_field;
  const unsigned points = static_cast<unsigned>(_mm_movemask_epi8(
                              _mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')))) &
                          in_field;
  return {_mm_and_si128(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), digit),
          digits, points, __builtin_ctz(~digits)};
}

// The 32-bit integer of sign and magnitude, when it lies within
// -2147483648 ... 2147483647: true and the value in *value.
inline bool to_int32(uint64_t magnitude, bool negative, int32_t* value) {
  const uint64_t limit = (uint64_t{1} << 31) - (negative ? 0 : 1);
  if (magnitude > limit) return false;
  const int64_t signed_value = static_cast<int64_t>(magnitude);
  *value = static_cast<int32_t>(negative ? -signed_value : signed_value);
  return true;
}

// Every integer up to 2^53 is exact in binary64, and so is 10^p up to 10^22:
// their product or quotient is then rounded once.
inline constexpr uint64_t kLargestExactInteger = uint64_t{1} << 53;
inline constexpr int kLargestExactDecimalPower = 22;
inline constexpr double kExactPowers[kLargestExactDecimalPower + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// 10^0 to 10^19, all that uint64 holds.
inline constexpr uint64_t kIntegerPowers[20] = {
    1u,
    10u,
    100u,
    1000u,
    10000u,
    100000u,
    1000000u,
    10000000u,
    100000000u,
    1000000000u,
    10000000000u,
    100000000000u,
    1000000000000u,
    10000000000000u,
    100000000000000u,
    1000000000000000u,
    10000000000000000u,
    100000000000000000u,
    1000000000000000000u,
    10000000000000000000u};

// The most significant digits that a DecimalNumber holds: 10^19 - 1 and one
// more still fit in 64 bits.
inline constexpr int kHeldDigits = 19;

// The count of decimal digits of `digits` (no leading zeros), at most
// kHeldDigits. From the bit length: times 1233 / 4096 (just above log10 2)
// it gives the count or one less, which one comparison tells; a search of
// the powers took 70 instructions for the long texts that need it.
inline int held_digit_count(uint64_t digits) {
  const int bits = 64 - std::countl_zero(digits | 1);
  const int below = (bits * 1233) >> 12;
  const int count = below + (digits >= kIntegerPowers[below] ? 1 : 0);
  return count < kHeldDigits ? count : kHeldDigits;
}

// A decimal number as its field's scan gathers it: ±digits × 10^power,
// where `digits` holds the first significant digits of the significand (at
// most kHeldDigits; no leading zeros, so their count is its decimal length)
// and `power` counts the point, the exponent and the digits not held. When
// `truncated`, non-zero digits followed those held, and the number lies
// strictly between digits × 10^power and (digits + 1) × 10^power.
struct DecimalNumber {
  uint64_t digits;
  int64_t power;
  // The significand's text (after the sign) and the number's end, past its
  // exponent: the text that the rare conversion by the library reads.
  const char* significand;
  const char* significand_end;
  const char* end;
  bool negative;
  bool truncated;
};

}  // namespace collect
