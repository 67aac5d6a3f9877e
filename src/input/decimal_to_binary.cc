#include "input/decimal_to_binary.h"

#include <charconv>
#include <system_error>

namespace collect {
namespace {

using Wide = unsigned __int128;

// A midpoint between two adjacent binary64 numbers has at most 767
// significant decimal digits. A number whose first 769 digits are kept and
// whose further digits, when any of them is non-zero, are replaced by one
// non-zero digit therefore lies on the same side of every midpoint (and
// equals one only when it did before): it rounds to the same binary64.
constexpr int kKeptDigits = 769;

// Writes the significand that starts the text [significand, text_end) as
// its significant digits (at most kKeptDigits and a sticky digit) and the
// number's exponent, "digits" "e" exponent, the form the library reads.
// Returns the end.
char* write_kept_digits(const DecimalNumber& number, const char* significand,
                        const char* text_end, char* out, char* out_end) {
  char* start = out;
  int64_t significant = 0;
  bool sticky = false;
  for (const char* p = significand; p < text_end; ++p) {
    if (*p == '.') continue;
    if (!is_digit(*p)) break;
    if (significant == 0 && *p == '0') continue;
    if (++significant <= kKeptDigits) {
      *out++ = *p;
    } else {
      sticky = sticky || *p != '0';
    }
  }
  if (sticky) *out++ = '1';
  // The held digits are the first of the text's, perhaps followed by zeros
  // that stand for digits the scan did not see: digits × 10^power is the
  // written digits × 10^(power + held - written).
  int64_t exponent =
      number.power + held_digit_count(number.digits) - (out - start);
  *out++ = 'e';
  return std::to_chars(out, out_end, exponent).ptr;
}

Result<double> convert_by_library(const DecimalNumber& number) {
  const char* text = number.significand;
  text += *text == '+' || *text == '-';
  double value = 0;
  std::from_chars_result read = std::from_chars(text, number.text_end, value);
  // The library stops at an exponent of a form it does not read (a letter
  // D or Q, a sign alone), and gives up on a long text as out of range:
  // the number is then written again in its form, its digits cut where
  // that cannot change the result.
  const char stop = read.ptr < number.text_end ? *read.ptr : ' ';
  if (read.ec != std::errc{} ||
      (may_start_exponent(stop) && lower_case(stop) != 'e')) [[unlikely]] {
    char rewritten[kKeptDigits + 32];
    char* end = write_kept_digits(number, text, number.text_end, rewritten,
                                  rewritten + sizeof rewritten);
    read = std::from_chars(rewritten, end, value);
  }
  if (read.ec == std::errc::result_out_of_range) {
    // Within the table an overflow needs a power above 308 - 19, an
    // underflow one below -300.
    if (number.power > 0) return failure<double>(kConversionError);
    value = 0;
  } else if (read.ec != std::errc{}) {
    return failure<double>(kConversionError);  // not reached: a number's text
  }
  return success(with_sign(std::bit_cast<uint64_t>(value), number.negative));
}

Result<double> with_bits(uint64_t bits, bool negative) {
  if (bits >= kInfinityBits) return failure<double>(kConversionError);
  return success(with_sign(bits, negative));
}

}  // namespace

Result<double> beyond_common_product(DecimalNumber number) {
  // (2) Step 1 took every zero: beyond the table the magnitude decides.
  if (number.power > kLargestTablePower)
    return failure<double>(kConversionError);
  if (number.power < kSmallestTablePower)
    return success(with_sign(0, number.negative));
  // (3) in full. A truncated number lies strictly between w × 10^q and
  // (w + 1) × 10^q: when both ends round alike, so does everything between.
  // Each end is a number of its own, with an exact value.
  const int q = static_cast<int>(number.power);
  uint64_t bits, above;
  if (!number.truncated ? round_product_in_full(number.digits, q, &bits)
                        : round_product_in_full(number.digits, q, &bits) &&
                              round_product_in_full(number.digits + 1, q,
                                                    &above) &&
                              above == bits)
    return with_bits(bits, number.negative);
  return convert_by_library(number);  // (4)
}

bool round_product_in_full(uint64_t w, int q, uint64_t* bits) {
  const PowerOfTen& t = power_of_ten(q);
  const int lz = std::countl_zero(w);
  const bool exact_entry = q >= 0 && q <= kLargestExactTablePower;
  // The exact product lies in [P, P + 2^64) for the 192-bit P = x × T (T the
  // truncated significand), since x < 2^64 and T is short of the true one by
  // less than 1; for an exact entry it is P itself. The low half of T is
  // multiplied for the exact entries and where its carry may matter.
  Wide high_product = collect::high_product(w, q).value;
  uint64_t p0 = 0;
  if (exact_entry || (high_product >> 64 & 0x1FF) == 0x1FF) {
    Wide low_product = Wide{w << lz} * t.low;
    high_product += low_product >> 64;  // < 2^128
    p0 = static_cast<uint64_t>(low_product);
  }
  uint64_t p2 = static_cast<uint64_t>(high_product >> 64);
  uint64_t p1 = static_cast<uint64_t>(high_product);
  // P >= 2^63 × 2^127: its highest bit is 190 or 191 (upper = 1). A normal
  // result keeps 53 bits: the cut lies at bit 10 + upper of p2.
  int upper = static_cast<int>(p2 >> 63);
  int biased = 190 + upper + t.binary_exponent - lz + 1023;
  if (biased >= 2047) {
    *bits = kInfinityBits;  // at least 2^1024
    return true;
  }
  int k = 10 + upper;
  int field = biased;
  if (biased <= 0) {  // subnormal: fewer bits kept
    k += 1 - biased;
    if (k > 64) {
      *bits = 0;  // the half bit lies above P + 2^64: below half the least
      return true;
    }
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
    if (half_bit == 0 && under == under_mask && p1 == ~uint64_t{0}) {
      return false;
    }
    up = half_bit != 0;
  }
  uint64_t result = (uint64_t(field - 1) << 52) + kept + (up ? 1 : 0);
  *bits = result < kInfinityBits ? result : kInfinityBits;
  return true;
}

}  // namespace collect
