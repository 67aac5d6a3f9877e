// The fast conversion tier of real fields: the significant digits gathered
// as one 64-bit integer in the pass that finds the number's end (sixteen or
// eight at a time where the bytes may be read), and their binary64 value from
// one product with a 128-bit power of ten, all in integer arithmetic. Whatever
// this tier cannot decide is left to the caller's exact path.
#pragma once

#include <emmintrin.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "input/number_text.h"

namespace collect {

// A decimal number ±digits × 10^power: digits holds at most 19 decimal
// digits, its first significant ones (perhaps followed by zeros); truncated
// tells that further significant digits followed, so that the number lies
// in [digits, digits + 1) × 10^power.
struct DecimalDigits {
  uint64_t digits = 0;
  int64_t power = 0;
  bool negative = false;
  bool truncated = false;
};

// The largest number of significant digits held exactly in DecimalDigits.
inline constexpr int64_t kHeldDigits = 19;

namespace fast_decimal_detail {

using Wide = unsigned __int128;

inline constexpr uint64_t kEightOnes = 0x0101010101010101;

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

// True when all eight bytes are "0" to "9".
inline bool all_digits(uint64_t chunk) { return non_digit_bytes(chunk) == 0; }

// The value of eight digits, the first in the lowest byte, combined in
// pairs, quadruples and the whole: each lane holds at most 99, 9999 and
// 99999999 in turn, so none carries into the next.
inline uint64_t eight_digits_value(uint64_t chunk) {
  uint64_t v = chunk ^ (kEightOnes * '0');
  v = ((v * 10) + (v >> 8)) & 0x00FF00FF00FF00FF;
  v = ((v * 100) + (v >> 16)) & 0x0000FFFF0000FFFF;
  return ((v * 10000) + (v >> 32)) & 0xFFFFFFFF;
}

// The number whose 16 digits (the first in the lowest byte) are the byte
// values 0 to 9 of `values`: pairs, quadruples and eights formed by
// multiply-adds of 16-bit lanes (at most 99, 9999 and 99999999, all within
// the signed lanes).
inline uint64_t sixteen_values_number(__m128i values) {
  __m128i zero = _mm_setzero_si128();
  __m128i tens = _mm_set_epi16(1, 10, 1, 10, 1, 10, 1, 10);
  __m128i pairs =
      _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(values, zero), tens),
                      _mm_madd_epi16(_mm_unpackhi_epi8(values, zero), tens));
  __m128i quads =
      _mm_madd_epi16(pairs, _mm_set_epi16(1, 100, 1, 100, 1, 100, 1, 100));
  __m128i eights =
      _mm_madd_epi16(_mm_packs_epi32(quads, quads),
                     _mm_set_epi16(1, 10000, 1, 10000, 1, 10000, 1, 10000));
  uint64_t first = static_cast<uint32_t>(_mm_cvtsi128_si32(eights));
  uint64_t second =
      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(eights, 4)));
  return first * 100000000 + second;
}

// When the 16 bytes at p are all digits, their value in *value.
inline bool sixteen_digits_value(const char* p, uint64_t* value) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Bytes from 0x80 up compare as negative, so they are no digits.
  __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('/')),
                                _mm_cmplt_epi8(bytes, _mm_set1_epi8(':')));
  if (_mm_movemask_epi8(digit) != 0xFFFF) return false;
  *value = sixteen_values_number(_mm_sub_epi8(bytes, _mm_set1_epi8('0')));
  return true;
}

// The digits that begin the 16 readable bytes at p, at most end - p of
// them: their count n, and in *padded their value followed by 16 - n zeros
// (the bytes from the first non-digit on count as zeros).
inline int padded_sixteen_digits(const char* p, const char* end,
                                 uint64_t* padded) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('/')),
                                _mm_cmplt_epi8(bytes, _mm_set1_epi8(':')));
  unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(digit));
  int n = __builtin_ctz(others | 0x10000);
  if (n > end - p) n = static_cast<int>(end - p);
  __m128i lanes =
      _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i kept = _mm_cmplt_epi8(lanes, _mm_set1_epi8(static_cast<char>(n)));
  __m128i values = _mm_and_si128(_mm_sub_epi8(bytes, _mm_set1_epi8('0')), kept);
  *padded = sixteen_values_number(values);
  return n;
}

inline uint64_t load_eight(const char* p) {
  uint64_t chunk;
  std::memcpy(&chunk, p, sizeof chunk);
  return chunk;
}

inline unsigned digit_value(char c) {
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0';
}

// Adds the digits at `p` (before `end`) to *value one at a time, ten times
// the value plus the digit for each (beyond 19 digits the value wraps: the
// caller counts them). Returns the first non-digit or `end`.
inline const char* add_digits(const char* p, const char* end, uint64_t* value) {
  uint64_t v = *value;
  for (; p < end; ++p) {
    unsigned d = digit_value(*p);
    if (d > 9) break;
    v = v * 10 + d;
  }
  *value = v;
  return p;
}

// Adds the run of digits at `p` (before `end`) to *value, ten times the
// value plus the digit for each (beyond 19 digits the value wraps: the
// caller counts them): sixteen at once when sixteen digits lie ahead, then
// eight at a time while eight do.
inline const char* add_digit_run(const char* p, const char* end,
                                 uint64_t* value) {
  uint64_t v = *value;
  uint64_t sixteen;
  if (end - p >= 16 && sixteen_digits_value(p, &sixteen)) {
    v = v * 10000000000000000 + sixteen;
    p += 16;
  }
  while (end - p >= 8) {
    uint64_t chunk = load_eight(p);
    if (!all_digits(chunk)) break;
    v = v * 100000000 + eight_digits_value(chunk);
    p += 8;
  }
  *value = v;
  return add_digits(p, end, value);
}

// The significand of more than 19 digits at [begin, end) (digits with one
// "." after the first integer_digits of them), read again: its first 19
// significant digits, and the power of ten that goes with them.
void gather_long_significand(const char* begin, const char* end,
                             int64_t integer_digits, DecimalDigits* out);

// Beyond this an exponent is left to the caller's exact path, which holds
// any exponent; below it, power = exponent - fraction digits cannot come
// near int64 overflow.
inline constexpr int64_t kLargestFastExponent = 100'000'000;

// Reads an exponent letter, an optional sign and at least one digit at `p`
// into *exponent. Returns the end, or nullptr when the exponent is of
// another form or too large.
inline const char* read_exponent(const char* p, const char* end,
                                 int64_t* exponent) {
  ++p;  // the letter
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  if (p == end || digit_value(*p) > 9) return nullptr;
  int64_t e = 0;
  for (; p < end; ++p) {
    unsigned d = digit_value(*p);
    if (d > 9) break;
    e = e * 10 + d;
    if (e > kLargestFastExponent) return nullptr;
  }
  *exponent = negative ? -e : e;
  return p;
}

}  // namespace fast_decimal_detail

// Reads [sign] significand [letter [sign] digits] from `start` (before
// `end`): the significand is digits with at most one "." among or around
// them, at least one digit; the letter is E, D or Q in either case. Stores
// the number in *out and returns where it stops (the first character that
// is not part of it, or `end`); the caller decides whether the field ends
// there. nullptr for any other form (a sign-only exponent, a letter without
// digits, an exponent beyond 10^8: the caller's exact path decides those).
// Loads bytes up to `readable_end` (>= end), never uses those from `end`
// on.
__attribute__((always_inline)) inline const char* scan_fast_decimal(
    const char* start, const char* end, const char* readable_end,
    DecimalDigits* out) {
  namespace d = fast_decimal_detail;
  const char* p = start;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* significand = p;
  uint64_t digits = 0;
  // The integer part is mostly short, the fraction mostly long.
  p = d::add_digits(p, end, &digits);
  int64_t integer_digits = p - significand;
  int64_t fraction_digits = 0;
  int64_t padding = 0;  // zeros that follow the digits in `digits`
  if (p < end && *p == '.') {
    const char* fraction_begin = ++p;
    uint64_t padded;
    int run;
    // A fraction of 8 to 16 digits after at most 3 others is read in one
    // load where 16 bytes may be read: the value stays below 10^19.
    if (readable_end - p >= 16 && integer_digits <= 3 &&
        (run = d::padded_sixteen_digits(p, end, &padded)) >= 8) {
      digits = digits * 10000000000000000 + padded;
      p += run;
      padding = 16 - run;
    }
    p = d::add_digit_run(p, end, &digits);
    fraction_digits = p - fraction_begin;
  }
  if (integer_digits + fraction_digits == 0) return nullptr;
  const char* significand_end = p;
  int64_t exponent = 0;
  if (p < end && is_exponent_letter(*p)) {
    p = d::read_exponent(p, end, &exponent);
    if (p == nullptr) return nullptr;
  }
  out->negative = negative;
  if (integer_digits + fraction_digits <= kHeldDigits) [[likely]] {
    // Leading zeros add nothing to the value: all digits are held.
    out->digits = digits;
    out->power = -fraction_digits - padding;
    out->truncated = false;
  } else {
    d::gather_long_significand(significand, significand_end, integer_digits,
                               out);
  }
  out->power += exponent;
  return p;
}

namespace fast_decimal_detail {

// The value of the first n digits of `chunk` (0 <= n <= 4, the first in
// the lowest byte): moved to the top four bytes (in two shifts, so that
// n = 0 shifts everything out), the bytes below them count as leading
// zeros; pairs, then the quadruple in the upper half.
inline uint64_t leading_digits_value(uint64_t chunk, int n) {
  uint64_t values = (chunk - kEightOnes * '0') << (63 - 8 * n) << 1;
  values = ((values * 10) + (values >> 8)) & 0x00FF00FF00FF00FF;
  values = ((values * 100) + (values >> 16)) & 0x0000FFFF0000FFFF;
  return values >> 32;
}

// Reads an exponent letter, an optional sign and 1 to 3 digits at `p`
// (before `end`) into *exponent. Returns the end, or nullptr for any other
// form (which read_exponent then decides). Exponents are short and of one
// length in most files: a loop costs less than a wide load here.
inline const char* read_short_exponent(const char* p, const char* end,
                                       int64_t* exponent) {
  ++p;  // the letter
  bool negative = p < end && *p == '-';
  if (p < end && (*p == '+' || *p == '-')) ++p;
  uint64_t e = 0;
  const char* digits = p;
  p = add_digits(p, end, &e);
  if (p == digits || p - digits > 3) return nullptr;
  *exponent = negative ? -static_cast<int64_t>(e) : static_cast<int64_t>(e);
  return p;
}

// Integer parts up to this many digits fit beside 16 fraction digits:
// 999 × 10^16 + (10^16 - 1) < 2^64.
inline constexpr int kLongestQuickInteger = 3;

}  // namespace fast_decimal_detail

// The common form of a number, read with a few wide loads: ["-"] then at
// most 3 integer digits, an optional "." and at most 16 fraction digits (at
// least one digit in all), then an optional exponent: a letter (E, D or Q
// in either case), an optional sign and 1 to 3 digits. Stores the number in
// *out and returns where it stops, as scan_fast_decimal does; nullptr for
// every other form (a "+", longer parts, or too few readable bytes: 8 at
// the significand, 16 at the fraction), which scan_fast_decimal then
// decides. `start` < `end`; loads bytes up to `readable_end` (>= end),
// never uses those from `end` on.
__attribute__((always_inline)) inline const char* scan_quick_decimal(
    const char* start, const char* end, const char* readable_end,
    DecimalDigits* out) {
  namespace d = fast_decimal_detail;
  const char* p = start;
  bool negative = *p == '-';
  p += negative;
  if (readable_end - p < 8) return nullptr;
  uint64_t chunk = d::load_eight(p);
  int integer_digits = std::countr_zero(d::non_digit_bytes(chunk)) / 8;
  if (integer_digits > end - p) integer_digits = static_cast<int>(end - p);
  if (integer_digits > d::kLongestQuickInteger) return nullptr;
  uint64_t digits = d::leading_digits_value(chunk, integer_digits);
  int64_t power = 0;
  p += integer_digits;
  if (p < end && *p == '.') {
    ++p;
    if (readable_end - p < 16) return nullptr;
    uint64_t padded;
    int run = d::padded_sixteen_digits(p, end, &padded);
    if (run + integer_digits == 0) return nullptr;
    p += run;
    // Fewer than 16 stop at the end or at a non-digit.
    if (p < end && d::digit_value(*p) <= 9) return nullptr;
    // The fraction counts as 16 digits, the missing ones as zeros.
    digits = digits * 10000000000000000 + padded;
    power = -16;
  } else if (integer_digits == 0) {
    return nullptr;
  }
  if (p < end && is_exponent_letter(*p)) {
    int64_t exponent;
    p = d::read_short_exponent(p, end, &exponent);
    if (p == nullptr) return nullptr;
    power += exponent;
  }
  out->digits = digits;
  out->power = power;
  out->negative = negative;
  out->truncated = false;
  return p;
}

// One entry of the power-of-ten table: 10^q lies in
// [significand, significand + 1) × 2^binary_exponent, with the 128-bit
// significand (high, low) in [2^127, 2^128); exact for 0 <= q <= 55.
struct PowerOfTen {
  uint64_t high;
  uint64_t low;
  int32_t binary_exponent;
};

inline constexpr int kSmallestTablePower = -342;
inline constexpr int kLargestTablePower = 308;
inline constexpr int kNegativeTablePowers = -kSmallestTablePower;
inline constexpr int kPositiveTablePowers = kLargestTablePower + 1;
extern const std::array<PowerOfTen, kNegativeTablePowers> kNegativePowersOfTen;
extern const std::array<PowerOfTen, kPositiveTablePowers> kPositivePowersOfTen;

// The entry for 10^q, kSmallestTablePower <= q <= kLargestTablePower.
inline const PowerOfTen& power_of_ten(int q) {
  return q < 0 ? kNegativePowersOfTen[q + kNegativeTablePowers]
               : kPositivePowersOfTen[q];
}

namespace fast_decimal_detail {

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
inline constexpr int kLargestExactPower = largest_exact_power();

inline constexpr uint64_t kInfinityBits = 0x7FF0000000000000;

// The rounding of w × 10^q (w > 0) to binary64 from the 192-bit product
// P = (w << lz) × T, where T is the truncated 128-bit significand of 10^q:
// the exact product lies in [P, P + 2^64), since w << lz < 2^64 and T is
// short of the true significand by less than 1. Rounding at bit s (s >= 138)
// is decided when that whole interval lies on one side of the half-way
// point; for an exact entry the interval is the point P itself. Gives the
// positive result's bits, or false.
//
// Mostly the product with the high half of T alone decides: the rest adds
// less than 2^128, at most 1 to p2, which changes neither the kept bits nor
// the half bit unless the 9 bits under the half bit (k - 1 >= 9) are all
// set; only then, and for the exact entries, is the low half multiplied.
__attribute__((always_inline)) inline bool round_product(uint64_t w, int q,
                                                         uint64_t* bits) {
  const PowerOfTen& t = power_of_ten(q);
  int lz = std::countl_zero(w);
  uint64_t x = w << lz;
  bool exact_entry = q >= 0 && q <= kLargestExactPower;
  Wide high_product = Wide{x} * t.high;
  uint64_t p0 = 0;
  if (exact_entry || (high_product >> 64 & 0x1FF) == 0x1FF) [[unlikely]] {
    Wide low_product = Wide{x} * t.low;
    high_product += low_product >> 64;  // < 2^128
    p0 = static_cast<uint64_t>(low_product);
  }
  uint64_t p2 = static_cast<uint64_t>(high_product >> 64);
  uint64_t p1 = static_cast<uint64_t>(high_product);
  // P >= 2^63 × 2^127: its highest bit is 190 or 191 (upper = 1). A
  // normal result keeps 53 bits: the cut lies at bit 10 + upper of p2.
  int upper = static_cast<int>(p2 >> 63);
  int biased = 190 + upper + t.binary_exponent - lz + 1023;
  if (biased >= 2047) return false;
  int k = 10 + upper;
  int field = biased;
  if (biased <= 0) [[unlikely]] {  // subnormal: fewer bits kept
    k += 1 - biased;
    if (k > 64) return false;  // below half the least subnormal
    field = 1;
  }
  uint64_t kept = k == 64 ? 0 : p2 >> k;
  // Below the cut: the half bit, then the bits under it in p2, p1 and p0.
  uint64_t half_bit = (p2 >> (k - 1)) & 1;
  uint64_t under_mask = (uint64_t{1} << (k - 1)) - 1;
  uint64_t under = p2 & under_mask;
  bool up;
  if (exact_entry) {
    // P is exact: a tie only when nothing at all lies under the half bit.
    up = half_bit != 0 && ((under | p1 | p0) != 0 || (kept & 1) != 0);
  } else {
    // P + [0, 2^64) reaches the half bit from below only when every bit
    // under it in p2 and p1 is set; from the half bit on, the whole
    // interval lies above the half-way point.
    // (One test of all three: the half bit is as likely set as not, a
    // branch on it alone would mostly be mispredicted.)
    bool undecided = static_cast<int>(half_bit == 0) &
                     static_cast<int>(under == under_mask) &
                     static_cast<int>(p1 == ~uint64_t{0});
    if (undecided) [[unlikely]] return false;
    up = half_bit != 0;
  }
  uint64_t result = (uint64_t(field - 1) << 52) + kept + (up ? 1 : 0);
  if (result == 0 || result >= kInfinityBits) return false;
  *bits = result;
  return true;
}

inline bool exact_tier(const DecimalDigits& number, double* magnitude) {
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

// fast_decimal_to_binary for a truncated number within the table's range,
// out of line: fields of more than 19 significant digits are rare.
bool truncated_decimal_to_binary(const DecimalDigits& number, double* value);

}  // namespace fast_decimal_detail

// The correctly rounded binary64 of the number, with its sign, in *value;
// true when this tier decides it. False, *value unchanged, when the
// magnitude rounds to zero or above the largest finite binary64, when a
// truncated number lies too close to a rounding boundary, or when the
// product cannot tell on which side of a half-way point the number lies.
// Independent of flush-to-zero and denormals-are-zero.
__attribute__((always_inline)) inline bool fast_decimal_to_binary(
    const DecimalDigits& number, double* value) {
  namespace d = fast_decimal_detail;
  uint64_t bits;
  if (number.digits == 0) {
    bits = 0;  // D = 0: a zero, whatever the exponent
  } else if (number.power < kSmallestTablePower ||
             number.power > kLargestTablePower) {
    return false;
  } else if (number.truncated) [[unlikely]] {
    return d::truncated_decimal_to_binary(number, value);
  } else {
    double magnitude;
    if (d::exact_tier(number, &magnitude)) {
      bits = std::bit_cast<uint64_t>(magnitude);  // never subnormal
    } else if (!d::round_product(number.digits, int(number.power), &bits)) {
      return false;
    }
  }
  *value = std::bit_cast<double>(bits | (uint64_t{number.negative} << 63));
  return true;
}

// fast_decimal_to_binary for a number that is not truncated, by the product
// alone: the exact tier would take few of the numbers of scan_quick_decimal,
// whose digits are mostly padded to 19 places.
__attribute__((always_inline)) inline bool quick_decimal_to_binary(
    const DecimalDigits& number, double* value) {
  uint64_t bits = 0;  // D = 0: a zero, whatever the exponent
  if (number.digits != 0) {
    if (number.power < kSmallestTablePower ||
        number.power > kLargestTablePower ||
        !fast_decimal_detail::round_product(number.digits, int(number.power),
                                            &bits)) {
      return false;
    }
  }
  *value = std::bit_cast<double>(bits | (uint64_t{number.negative} << 63));
  return true;
}

// The whole fast tier on the number at `start` (before `end`, bytes
// readable up to `readable_end`): the quick scan, else the full one, and the
// value when the tier decides it. Returns where the number stops, with its
// value in *value; the caller decides whether its field ends there. nullptr,
// *value unchanged, for what the tier leaves to the caller's exact path.
__attribute__((always_inline)) inline const char* read_fast_decimal(
    const char* start, const char* end, const char* readable_end,
    double* value) {
  DecimalDigits number;
  const char* stop = scan_quick_decimal(start, end, readable_end, &number);
  if (stop != nullptr) {
    // The product cannot decide an exact binary fraction such as 0.5 with
    // padded digits: the exact tier can.
    return quick_decimal_to_binary(number, value) ||
                   fast_decimal_to_binary(number, value)
               ? stop
               : nullptr;
  }
  stop = scan_fast_decimal(start, end, readable_end, &number);
  return stop != nullptr && fast_decimal_to_binary(number, value) ? stop
                                                                  : nullptr;
}

}  // namespace collect
