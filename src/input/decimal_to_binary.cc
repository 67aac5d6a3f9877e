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

// Writes the number's significant digits (at most kKeptDigits and a sticky
// digit) and its exponent as "digits" "e" exponent, the form the library
// reads. The significand is read again from its text: only these rare
// numbers need more than their first kHeldDigits digits. Returns the end.
char* write_kept_digits(const DecimalNumber& number, char* out,
                        char* out_end) {
  char* start = out;
  int64_t significant = 0;
  bool sticky = false;
  for (const char* p = number.significand; p < number.significand_end; ++p) {
    if (*p == '.') continue;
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

// Step 4: the correctly rounded conversion by the library, on the digits
// rewritten into its form. Its only failure is a result out of range, which
// the magnitude tells as overflow or underflow. The number's power lies
// within the table, so its exponent is of a few digits.
Result<double> convert_by_library(const DecimalNumber& number) {
  char text[kKeptDigits + 32];
  char* end = write_kept_digits(number, text, text + sizeof text);
  double value = 0;
  std::from_chars_result read = std::from_chars(text, end, value);
  if (read.ec == std::errc::result_out_of_range) {
    // Within the table an overflow needs a power above 308 - 19, an
    // underflow one below -300.
    if (number.power > 0) return failure<double>(kConversionError);
    value = 0;
  } else if (read.ec != std::errc{}) {
    return failure<double>(kConversionError);  // not reached: form written
  }
  return success(with_sign(std::bit_cast<uint64_t>(value), number.negative));
}

Result<double> finish(uint64_t bits, bool negative) {
  if (bits >= kInfinityBits) return failure<double>(kConversionError);
  return success(with_sign(bits, negative));
}

}  // namespace

bool round_product_in_full(uint64_t w, int q, uint64_t* bits) {
  const PowerOfTen& t = power_of_ten(q);
  int lz = std::countl_zero(w);
  uint64_t x = w << lz;
  bool exact_entry = q >= 0 && q <= kLargestExactTablePower;
  // The exact product lies in [P, P + 2^64) for the 192-bit P = x × T (T the
  // truncated significand), since x < 2^64 and T is short of the true one by
  // less than 1; for an exact entry it is P itself. Mostly the product with
  // the high half of T alone decides (see round_product); the low half is
  // multiplied for the exact entries and where its carry may matter.
  Wide high_product = Wide{x} * t.high;
  uint64_t p0 = 0;
  if (exact_entry || (high_product >> 64 & 0x1FF) == 0x1FF) {
    Wide low_product = Wide{x} * t.low;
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

bool decide_without_text(uint64_t digits, int64_t power, bool negative,
                         bool truncated, Result<double>* result) {
  const DecimalNumber number{digits,  power,    nullptr,
                             nullptr, negative, truncated};
  // Step 1 took every zero, so the digits are not 0 here.
  // (2) Out of the table's range the magnitude alone decides.
  if (number.power > kLargestTablePower) {
    *result = failure<double>(kConversionError);
    return true;
  }
  if (number.power < kSmallestTablePower) {
    *result = finish(0, number.negative);
    return true;
  }
  // (3) in full: what its inline case passed on, or never tried.
  int q = static_cast<int>(number.power);
  uint64_t bits;
  if (!number.truncated) {
    if (round_product_in_full(number.digits, q, &bits)) {
      *result = finish(bits, number.negative);
      return true;
    }
    // A number whose digits were padded with zeros ("1.5000000000",
    // "955.5117459109552d15") may be exact or a half-way point that the
    // product with an inexact entry cannot see: without its trailing zeros
    // the exact tier or an exact entry may decide it.
    DecimalNumber shortened = number;
    while (shortened.digits % 10 == 0) {
      shortened.digits /= 10;
      ++shortened.power;
    }
    double magnitude;
    if (exact_short_value(shortened, &magnitude)) {
      *result = success(
          with_sign(std::bit_cast<uint64_t>(magnitude), number.negative));
      return true;
    }
    if (shortened.power != number.power &&
        shortened.power <= kLargestTablePower &&
        round_product_in_full(shortened.digits,
                              static_cast<int>(shortened.power), &bits)) {
      *result = finish(bits, number.negative);
      return true;
    }
  } else {
    // A truncated number lies strictly between w × 10^q and
    // (w + 1) × 10^q: when both ends round alike, so does everything between.
    // Each end is a number of its own, with an exact value; both are
    // mostly the common product's, as for 20 digits and more in a file.
    uint64_t above;
    const bool ends_known =
        (round_product(number.digits, q, &bits) &&
         round_product(number.digits + 1, q, &above)) ||
        (round_product_in_full(number.digits, q, &bits) &&
         round_product_in_full(number.digits + 1, q, &above));
    if (ends_known && above == bits) {
      *result = finish(bits, number.negative);
      return true;
    }
  }
  return false;
}

Result<double> decide_remaining(uint64_t digits, int64_t power,
                                const char* significand,
                                const char* significand_end, bool negative,
                                bool truncated) {
  Result<double> result;
  if (decide_without_text(digits, power, negative, truncated, &result)) {
    return result;
  }
  const DecimalNumber number{digits,          power,    significand,
                             significand_end, negative, truncated};
  return convert_by_library(number);  // (4)
}

}  // namespace collect
