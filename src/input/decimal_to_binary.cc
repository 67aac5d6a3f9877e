#include "input/decimal_to_binary.h"

#include <charconv>
#include <string>
#include <system_error>

namespace collect {
namespace {

using Wide = unsigned __int128;

// The largest k with 5^k below 2^64.
constexpr int kLargestPowerOfFive = 27;

// Step 2's last resort for a value too close to a half-way point for an
// inexact entry: it may lie on one, or on a binary64, as a number padded
// with zeros does ("1.50000000000000000"). Every binary64 and every
// half-way point is an integer times a power of two, and w × 10^q is one
// only when 5^-q divides w (so -q <= 27, as w < 2^64; for q > 55, the
// inexact entries above, w × 5^q has more than 54 significant bits). Then
// the integer's conversion rounds once and the power of two scales it
// exactly: the result is at least 2^-27, a normal number.
bool round_exact_quotient(uint64_t w, int q, uint64_t* bits) {
  if (q >= 0 || q < -kLargestPowerOfFive) return false;
  uint64_t five = 1;
  for (int k = 0; k < -q; ++k) five *= 5;
  if (w % five != 0) return false;
  const uint64_t quotient = w / five;  // exact: the value is quotient × 2^q
  const double two_to_q =
      std::bit_cast<double>(static_cast<uint64_t>(1023 + q) << 52);
  *bits = std::bit_cast<uint64_t>(static_cast<double>(quotient) * two_to_q);
  return true;
}

Result<double> finish(uint64_t bits, bool negative) {
  if (bits >= kInfinityBits) return failure<double>(kConversionError);
  return success(with_sign(bits, negative));
}

// Step 4: the correctly rounded conversion by the library, on the number's
// text as written, or, where its form is not the library's (an exponent
// letter D or Q, a sign standing for the letter as in "1+5"), on a copy with
// an e there. Its only failure is a result out of range, which the power
// tells as overflow or underflow: the number lies within the table, so an
// overflow needs a power above 308 - 19, an underflow one below -300.
Result<double> convert_by_library(const DecimalNumber& number) {
  const char* text = number.significand;
  const char* end = number.end;
  const char* const exponent = number.significand_end;
  std::string rewritten;
  if (exponent != end && *exponent != 'e' && *exponent != 'E') {
    rewritten.assign(text, exponent);
    rewritten += 'e';
    // The signs lie below every letter.
    rewritten.append(*exponent > '-' ? exponent + 1 : exponent, end);
    text = rewritten.data();
    end = text + rewritten.size();
  }
  double value = 0;
  const std::from_chars_result read = std::from_chars(text, end, value);
  if (read.ec == std::errc::result_out_of_range) {
    if (number.power > 0) return failure<double>(kConversionError);
    value = 0;
  } else if (read.ec != std::errc{}) {
    return failure<double>(kConversionError);  // not reached: a number's text
  }
  return success(with_sign(std::bit_cast<uint64_t>(value), number.negative));
}

}  // namespace

bool round_product_rest(uint64_t w, int q, Wide high_product, uint64_t* bits) {
  const PowerOfTen& t = power_of_ten(q);
  const int lz = std::countl_zero(w);
  const uint64_t x = w << lz;
  const bool exact_entry = q >= 0 && q <= kLargestExactTablePower;
  // The exact product lies in [P, P + 2^64) for the 192-bit P = x × T (T the
  // truncated significand), since x < 2^64 and T is short of the true one by
  // less than 1; for an exact entry it is P itself. The low half of T is
  // multiplied for the exact entries and where its carry may matter.
  uint64_t p0 = 0;
  if (exact_entry || (high_product >> 64 & 0x1FF) == 0x1FF) {
    const Wide low_product = Wide{x} * t.low;
    high_product += low_product >> 64;  // < 2^128
    p0 = static_cast<uint64_t>(low_product);
  }
  const uint64_t p2 = static_cast<uint64_t>(high_product >> 64);
  const uint64_t p1 = static_cast<uint64_t>(high_product);
  // P >= 2^63 × 2^127: its highest bit is 190 or 191 (upper = 1). A normal
  // result keeps 53 bits: the cut lies at bit 10 + upper of p2.
  const int upper = static_cast<int>(p2 >> 63);
  const int biased = 190 + upper + t.binary_exponent - lz + 1023;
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
  const uint64_t kept = k == 64 ? 0 : p2 >> k;
  // Below the cut: the half bit, then the bits under it in p2, p1 and p0.
  const uint64_t half_bit = (p2 >> (k - 1)) & 1;
  const uint64_t under_mask = (uint64_t{1} << (k - 1)) - 1;
  const uint64_t under = p2 & under_mask;
  bool up;
  if (exact_entry) {
    // P is exact: a tie only when nothing at all lies under the half bit.
    up = half_bit != 0 && ((under | p1 | p0) != 0 || (kept & 1) != 0);
  } else {
    // P + [0, 2^64) reaches the half bit from below only when every bit
    // under it in p2 and p1 is set; from the half bit on, the whole
    // interval lies above the half-way point.
    if (half_bit == 0 && under == under_mask && p1 == ~uint64_t{0})
      return round_exact_quotient(w, q, bits);
    up = half_bit != 0;
  }
  const uint64_t result = (uint64_t(field - 1) << 52) + kept + (up ? 1 : 0);
  *bits = result < kInfinityBits ? result : kInfinityBits;
  return true;
}

bool decide_left_without_text(const DecimalNumber& number,
                              Result<double>* result) {
  // (3) Beyond the table's range the magnitude alone decides; step 1 took
  // every zero, so the digits are not 0 here.
  if (number.power > kLargestTablePower) {
    *result = failure<double>(kConversionError);
    return true;
  }
  if (number.power < kSmallestTablePower) {
    *result = finish(0, number.negative);
    return true;
  }
  // (2) in full: what decide_common passed on, and, for a truncated
  // number, which lies strictly between w × 10^q and (w + 1) × 10^q, the
  // products of both ends: when they round alike, so does everything
  // between.
  const int q = static_cast<int>(number.power);
  uint64_t bits, above;
  if (round_product(number.digits, q, &bits) &&
      (!number.truncated || (round_product(number.digits + 1, q, &above) &&
                             above == bits))) {
    *result = finish(bits, number.negative);
    return true;
  }
  return false;
}

Result<double> decide_left(const DecimalNumber& number) {
  Result<double> result;
  if (decide_left_without_text(number, &result)) return result;
  return convert_by_library(number);  // (4)
}

}  // namespace collect
