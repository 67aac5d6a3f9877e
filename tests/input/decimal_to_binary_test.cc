// The conversion of a scanned decimal number: the power-of-ten table against
// exact integer arithmetic, the one scan of a field's digits, each step of
// the ladder deciding correctly or passing the number on, and the whole
// against the C library's strtod (which rounds correctly, run in the default
// floating-point mode) on exact half-way points and near them and on a
// seeded random set (COLLECT_RANDOM_TEXTS raises its size).
#include "input/decimal_to_binary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "input/convert.h"
#include "input/decimal_scan.h"
#include "input/ladder_steps.h"
#include "input/plain_number.h"
#include "input/power_of_ten.h"
#include "runtime/float_mode.h"

namespace collect {
namespace {

// A non-negative integer in base 2^32, least significant word first, for
// the exact values the tests compare with.
class Natural {
 public:
  explicit Natural(uint64_t value = 0) {
    words_ = {static_cast<uint32_t>(value), static_cast<uint32_t>(value >> 32)};
    trim();
  }

  void multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& w : words_) {
      uint64_t product = uint64_t{w} * factor + carry;
      w = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) words_.push_back(static_cast<uint32_t>(carry));
  }

  void shift_left(int bits) {
    words_.insert(words_.begin(), static_cast<size_t>(bits / 32), 0u);
    bits %= 32;
    if (bits == 0) return;
    uint32_t carry = 0;
    for (uint32_t& w : words_) {
      uint32_t next = w >> (32 - bits);
      w = (w << bits) | carry;
      carry = next;
    }
    if (carry != 0) words_.push_back(carry);
  }

  // Divides by `divisor` and gives the remainder.
  uint32_t divide(uint32_t divisor) {
    uint64_t remainder = 0;
    for (size_t i = words_.size(); i-- > 0;) {
      uint64_t part = (remainder << 32) | words_[i];
      words_[i] = static_cast<uint32_t>(part / divisor);
      remainder = part % divisor;
    }
    trim();
    return static_cast<uint32_t>(remainder);
  }

  void add(uint32_t term) {
    uint64_t carry = term;
    for (uint32_t& w : words_) {
      if (carry == 0) return;
      uint64_t sum = uint64_t{w} + carry;
      w = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
    if (carry != 0) words_.push_back(static_cast<uint32_t>(carry));
  }

  bool is_zero() const { return words_.empty(); }

  std::string decimal() const {
    if (is_zero()) return "0";
    Natural rest = *this;
    std::string digits;
    while (!rest.is_zero()) {
      uint32_t part = rest.divide(1000000000);
      for (int i = 0; i < 9; ++i, part /= 10) {
        digits.insert(digits.begin(), static_cast<char>('0' + part % 10));
      }
    }
    return digits.substr(digits.find_first_not_of('0'));
  }

  friend int compare(const Natural& a, const Natural& b) {
    if (a.words_.size() != b.words_.size()) {
      return a.words_.size() < b.words_.size() ? -1 : 1;
    }
    for (size_t i = a.words_.size(); i-- > 0;) {
      if (a.words_[i] != b.words_[i]) return a.words_[i] < b.words_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void trim() {
    while (!words_.empty() && words_.back() == 0) words_.pop_back();
  }
  std::vector<uint32_t> words_;
};

// high × 2^64 + low.
Natural from_words(uint64_t high, uint64_t low) {
  Natural result;
  for (uint64_t part :
       {high >> 32, high & 0xFFFFFFFF, low >> 32, low & 0xFFFFFFFF}) {
    result.shift_left(32);
    result.add(static_cast<uint32_t>(part));
  }
  return result;
}

Natural power_of(uint32_t base, int exponent) {
  Natural result(1);
  for (int i = 0; i < exponent; ++i) result.multiply(base);
  return result;
}

// Each entry checked by multiplication, independently of how it was made:
// T × 2^e <= 10^q < (T + 1) × 2^e, with equality exactly where 5^q < 2^128.
TEST(PowerOfTenTable, EveryEntryIsItsPowerTruncated) {
  for (int q = kSmallestTablePower; q <= kLargestTablePower; ++q) {
    const PowerOfTen& entry = power_of_ten(q);
    ASSERT_NE(entry.high >> 63, 0u) << "10^" << q << " not normalised";
    Natural low_end = from_words(entry.high, entry.low);
    Natural high_end = low_end;
    high_end.add(1);
    Natural exact;
    int e = entry.binary_exponent;
    if (q >= 0) {
      exact = power_of(10, q);
      if (e >= 0) {
        low_end.shift_left(e);
        high_end.shift_left(e);
      } else {
        exact.shift_left(-e);
      }
    } else {
      // 10^q = 1 / 10^-q: multiplied through by 10^-q × 2^-e.
      ASSERT_LT(e, 0);
      for (int i = 0; i < -q; ++i) {
        low_end.multiply(10);
        high_end.multiply(10);
      }
      exact = Natural(1);
      exact.shift_left(-e);
    }
    int below = compare(low_end, exact);
    EXPECT_LE(below, 0) << "10^" << q << " below its entry";
    EXPECT_LT(compare(exact, high_end), 0) << "10^" << q << " above its entry";
    bool fits = q >= 0 && q <= 55;  // 5^55 < 2^128 < 5^56
    EXPECT_EQ(below == 0, fits) << "10^" << q;
  }
}

// The table covers exactly the powers for which some held digits give a
// finite, non-zero binary64: one below it even the largest 19 digits round
// to zero, one above it the least digit overflows.
TEST(PowerOfTenTable, RangeIsWhereFiniteNonZeroResultsLie) {
  struct Bound {
    std::string text;
    bool zero;
    bool overflow;
  };
  const Bound bounds[] = {
      {"9999999999999999999e" + std::to_string(kSmallestTablePower - 1), true,
       false},
      {"1e" + std::to_string(kSmallestTablePower - 1 + 19), true, false},
      {"9999999999999999999e" + std::to_string(kSmallestTablePower), false,
       false},
      {"1e" + std::to_string(kLargestTablePower), false, false},
      {"1e" + std::to_string(kLargestTablePower + 1), false, true},
  };
  for (const Bound& b : bounds) {
    SCOPED_TRACE(b.text);
    errno = 0;
    double value = std::strtod(b.text.c_str(), nullptr);
    EXPECT_EQ(value == 0, b.zero);
    EXPECT_EQ(errno == ERANGE && std::isinf(value), b.overflow);
    Result<double> got = convert_real_field(b.text.data(), b.text.size());
    if (b.overflow) {
      EXPECT_EQ(got.message, kConversionError);
    } else {
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(std::bit_cast<uint64_t>(got.value),
                std::bit_cast<uint64_t>(value));
    }
  }
}

struct ScanCase {
  std::string text;
  size_t region;  // the field is text[0, region); the rest is readable
  long stop;      // where the scan stops, or -1 for nullptr
  uint64_t digits = 0;
  int64_t power = 0;
  bool negative = false;
  bool truncated = false;
};

constexpr size_t kAll = std::string::npos;

// digits × 10^power with the digits' trailing zeros moved into the power (a
// zero keeps no power).
std::pair<uint64_t, int64_t> without_trailing_zeros(uint64_t digits,
                                                    int64_t power) {
  if (digits == 0) return {0, 0};
  while (digits % 10 == 0) {
    digits /= 10;
    ++power;
  }
  return {digits, power};
}

// Runs check(begin, end, readable) on the field [0, region) of `text`
// (region kAll: all of it) where the text goes on beyond the field, as in
// a record buffer: once with nothing readable beyond the field, once with
// 16 bytes and more.
template <typename Check>
void in_buffers(const std::string& text, size_t region, Check check) {
  if (region == kAll) region = text.size();
  const std::string buffer = text + std::string(16, '#');
  const char* end = buffer.data() + region;
  for (const char* readable : {end, buffer.data() + buffer.size()}) {
    SCOPED_TRACE("\"" + text + "\" region " + std::to_string(region) +
                 " readable " + std::to_string(readable - buffer.data()));
    check(buffer.data(), end, readable);
  }
}

// The digit count of held digits, at every power of ten and one below it,
// where a count taken from the bit length would be one off.
TEST(HeldDigitCount, CountsTheDigitsUpToThoseHeld) {
  EXPECT_EQ(held_digit_count(0), 0);
  EXPECT_EQ(held_digit_count(~uint64_t{0}), kHeldDigits);
  for (int k = 1; k <= 19; ++k) {
    const uint64_t power = kIntegerPowers[k];
    EXPECT_EQ(held_digit_count(power - 1), k) << power - 1;
    EXPECT_EQ(held_digit_count(power), std::min(k + 1, kHeldDigits)) << power;
    EXPECT_EQ(held_digit_count(power + power / 3), std::min(k + 1, kHeldDigits))
        << power + power / 3;
  }
}

TEST(ScanDecimal, GathersSignDigitsPointAndExponent) {
  const ScanCase cases[] = {
      {"1.2345678901234567e+02", kAll, 22, 12345678901234567, -14},
      {"-1.2345678901234567E-300", kAll, 24, 12345678901234567, -316, true},
      {"-947.13245681480453", kAll, 19, 94713245681480453, -14, true},
      {"1.369440059029800415e-17", kAll, 24, 1369440059029800415, -35},
      {"-9.417639563076569521e+10", kAll, 25, 9417639563076569521u, -8, true},
      {"-0.25", kAll, 5, 25, -2, true},
      {"+3.5e2", kAll, 6, 35, 1},
      {"7", kAll, 1, 7, 0},
      {"0.000123", kAll, 8, 123, -6},
      {"007", kAll, 3, 7, 0},
      {"5.", kAll, 2, 5, 0},
      {".5", kAll, 2, 5, -1},
      {"0", kAll, 1, 0, 0},
      {"-0.0e5", kAll, 6, 0, 4, true},
      {"1.5d2", kAll, 5, 15, 1},
      {"1.5Q-2", kAll, 6, 15, -3},
      {"1.5q+2", kAll, 6, 15, 1},
      // A sign-only exponent, and a letter without digits (exponent 0).
      {"1+5", kAll, 3, 1, 5},
      {"2.5-3", kAll, 5, 25, -4},
      {"1e", kAll, 2, 1, 0},
      {"12D", kAll, 3, 12, 0},
      {"5.e", kAll, 3, 5, 0},
      {"1e0000000000000000000000005", kAll, 27, 1, 5},
      // Huge exponents saturate.
      {"1e100000001", kAll, 11, 1, 100000001},
      {"1e99999999999999999999", kAll, 22, 1, kSaturatedExponent},
      {"-1e-99999999999999999999", kAll, 24, 1, -kSaturatedExponent, true},
      // Digits beyond those held.
      {"12345678", kAll, 8, 12345678, 0},
      {"123456789", kAll, 9, 123456789, 0},
      {"1234567890123456789", kAll, 19, 1234567890123456789, 0},
      {"12345678901234567890", kAll, 20, 1234567890123456789, 1},
      {"12345678901234567891", kAll, 20, 1234567890123456789, 1, false, true},
      {"1.2345678901234567891e5", kAll, 23, 1234567890123456789, -13, false,
       true},
      {"123456789012345678901234", kAll, 24, 1234567890123456789, 5, false,
       true},
      {"1234567890.1234567891", kAll, 21, 1234567890123456789, -9, false, true},
      {"0.0000000000123456789012345678", kAll, 30, 123456789012345678, -28},
      {"0.00000000001234567890123456789012", kAll, 34, 1234567890123456789, -29,
       false, true},
      // Zeros after a leading point, up to one load of them and past it, and
      // a field that ends among zeros that are readable beyond it.
      {"0.000000000000001", kAll, 17, 1, -15},
      {"0.0000000000000001", kAll, 18, 1, -16},
      {"0.00000000000000001", kAll, 19, 1, -17},
      {"0.000000000000000001234567890123456789", kAll, 38, 1234567890123456789,
       -36},
      {"-.000000000000000000000000000000025", kAll, 35, 25, -33, true},
      {"0.0001", 4, 4, 0, -2},
      {"0.000000000000000000001", 19, 19, 0, -17},
      {"10000000000000000000000", kAll, 23, 1000000000000000000, 4},
      {"1000000000000000000000.1", kAll, 24, 1000000000000000000, 3, false,
       true},
      // Many digits, few of them significant.
      {"00000000000000000000001", kAll, 23, 1, 0},
      {"0000000000000000000001.5e3", kAll, 26, 15, 2},
      {"-0.000000000000000000000", kAll, 24, 0, -21, true},
      // Where the number stops; the caller decides whether its field ends.
      {"1.5 rest", kAll, 3, 15, -1},
      {"2.5,7", kAll, 3, 25, -1},
      {"1+", kAll, 1, 1, 0},
      {"1e5+3", kAll, 3, 1, 5},
      {"1.5e2.5", kAll, 5, 15, 1},
      {"1.5.3", kAll, 3, 15, -1},
      {"3*5", kAll, 1, 3, 0},
      {"0.123456789012345x6", kAll, 17, 123456789012345, -15},
      {"0.1234567890123456/", kAll, 18, 1234567890123456, -16},
      // The field ends inside a run of digits that is readable beyond it.
      {"1234567890123", 4, 4, 1234, 0},
      {"12.345678901", 6, 6, 12345, -3},
      {"98765432123456789", 9, 9, 987654321, 0},
      {"12345678901234567890123", 15, 15, 123456789012345, 0},
      {"12345678901234567890123", 17, 17, 12345678901234567, 0},
      {"12345678901234567890123", 21, 21, 1234567890123456789, 2, false, true},
      // ... also inside a fraction long enough for its wide load, and inside
      // the digits after a full wide load.
      {"1.234567890123456789", 10, 10, 123456789, -8},
      {"0.12345678901234567", 13, 13, 12345678901, -11},
      {"1.23456789012345678901", 20, 20, 1234567890123456789, -18},
      {"1.23456789012345678901", 19, 19, 123456789012345678, -17},
      {"1e1234", 4, 4, 1, 12},
      // Two exponent digits after a sign, and what follows them.
      {"1.5e-12/", kAll, 7, 15, -13},
      {"-3e+00", kAll, 6, 3, 0, true},
      {"1.5e+123", kAll, 8, 15, 122},
      {"1.5e+123", 7, 7, 15, 11},
      {"1.5e+1x", kAll, 6, 15, 0},
      {"1e5", 2, 2, 1, 0},
      // No number: no digit, or a letter and sign without digits.
      {"1e+", kAll, -1},
      {"1d-", kAll, -1},
      {".", kAll, -1},
      {"e5", kAll, -1},
      {"+", kAll, -1},
      {"-", kAll, -1},
      {"+.", kAll, -1},
      {"-.e1", kAll, -1},
      {"Inf", kAll, -1},
      {"-nan", kAll, -1},
  };
  for (const ScanCase& c : cases) {
    in_buffers(c.text, c.region, [&](const char* begin, const char* end,
                                     const char* readable) {
      DecimalNumber got;
      const char* stop = scan_decimal(begin, end, readable, &got);
      DecimalNumber common;
      const char* common_stop =
          scan_common_decimal(begin, end, readable, &common);
      if (c.stop < 0) {
        EXPECT_EQ(stop, nullptr);
        EXPECT_EQ(common_stop, nullptr);
        return;
      }
      ASSERT_NE(stop, nullptr);
      EXPECT_EQ(stop - begin, c.stop);
      // The same number: trailing zeros of the digits may be held either way.
      EXPECT_EQ(without_trailing_zeros(got.digits, got.power),
                without_trailing_zeros(c.digits, c.power));
      EXPECT_EQ(got.negative, c.negative);
      EXPECT_EQ(got.truncated, c.truncated);
      EXPECT_LT(got.digits, uint64_t{10000000000000000000u});
      // The common scan gives the same or leaves the number to this one.
      if (common_stop == nullptr) return;
      EXPECT_EQ(common_stop, stop);
      EXPECT_EQ(without_trailing_zeros(common.digits, common.power),
                without_trailing_zeros(c.digits, c.power));
      EXPECT_EQ(common.negative, c.negative);
      EXPECT_EQ(common.truncated, c.truncated);
      EXPECT_EQ(common.significand_end, got.significand_end);
    });
  }
}

// The one-word scan of a short record against the full scan, on every
// record of up to 6 bytes over an alphabet of digits, point, signs, a
// letter and a blank, and on a seeded sample of 7 to 9 bytes. The record is
// followed by its terminator and by a next record with a point, as in a
// buffer. Where the short scan reads a number, the full scan reads the same
// one and stops at the record's end; where the record holds only a sign,
// digits and one point and the full scan reads it all, so must the short
// scan (up to 8 bytes).
TEST(ScanShortDecimal, ReadsWhatTheFullScanReadsToTheRecordsEnd) {
  const std::string alphabet = "019.-+e ";
  std::vector<std::string> records = {""};
  for (size_t from = 0; records.back().size() < 6;) {
    const size_t to = records.size();
    for (size_t i = from; i < to; ++i)
      for (char c : alphabet) records.push_back(records[i] + c);
    from = to;
  }
  std::mt19937_64 random(20270103);
  for (int i = 0; i < 200000; ++i) {
    std::string record(7 + random() % 3, '0');
    for (char& c : record) c = "0123456789.-+"[random() % 13];
    records.push_back(record);
  }
  for (const std::string& record :
       {std::string("12345678"), std::string("99999999"),
        std::string("-9999999"), std::string("9999.999"),
        std::string(".9876543"), std::string("8765432.")})
    records.push_back(record);
  size_t read = 0;
  for (const std::string& record : records) {
    SCOPED_TRACE("\"" + record + "\"");
    const std::string buffer = record + "\n1.5\n" + std::string(16, '#');
    const char* begin = buffer.data();
    DecimalNumber got{};
    const bool short_read = scan_short_decimal(begin, record.size(), &got);
    DecimalNumber full{};
    const char* stop = scan_decimal(begin, begin + record.size(),
                                    begin + buffer.size(), &full);
    const bool whole = stop != nullptr && stop == begin + record.size();
    const bool plain = record.find_first_of("e ") == std::string::npos &&
                       record.find_first_of("+-", 1) == std::string::npos &&
                       std::count(record.begin(), record.end(), '.') <= 1;
    if (plain && whole && record.size() <= 8) {
      EXPECT_TRUE(short_read);
    }
    if (!short_read) continue;
    ++read;
    ASSERT_TRUE(whole);
    EXPECT_EQ(without_trailing_zeros(got.digits, got.power),
              without_trailing_zeros(full.digits, full.power));
    EXPECT_EQ(got.negative, full.negative);
    EXPECT_FALSE(got.truncated);
  }
  EXPECT_GT(read, 10000u);
}

// strtod's bits for a text of its syntax, in the default floating-point
// mode.
uint64_t strtod_bits(const std::string& text) {
  return std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr));
}

DecimalNumber number_of(uint64_t digits, int64_t power,
                        bool truncated = false) {
  DecimalNumber number{};
  number.digits = digits;
  number.power = power;
  number.truncated = truncated;
  return number;
}

// The exact tier decides exactly the numbers whose digits and power of ten
// are exact (or, above 10^22, whose product with a part of it is), and
// those correctly, under flush-to-zero too; it passes on the rest.
TEST(ExactShortValue, DecidesExactOperandsAndPassesOnTheRest) {
  struct Case {
    uint64_t digits;
    int64_t power;
    bool truncated;
    bool decides;
  };
  const Case cases[] = {
      {25, -2, false, true},
      {7, 0, false, true},
      {0, 400, false, true},   // a zero, whatever the power
      {0, -400, false, true},  // likewise
      {9007199254740993, 0, false, true},  // one rounding, to even
      {9999999999999999999u, 0, false, true},
      {9007199254740992, -22, false, true},
      {9007199254740992, 22, false, true},
      {9007199254740993, -1, false, false},  // the digits are not exact
      {1, -23, false, false},
      {1, 22, false, true},
      {123, 34, false, true},   // 123 × 10^12, then × 10^22
      {1234, 34, false, false},  // 1234 × 10^12 is not below 10^15
      {1, 36, false, true},  // n + P = 37
      {1, 37, false, false},
      {5, 0, true, false},  // a truncated number is never exact
      {5, -1, true, false},
  };
  for (const Case& c : cases) {
    DecimalNumber number = number_of(c.digits, c.power, c.truncated);
    std::string text = std::to_string(c.digits) + "e" + std::to_string(c.power);
    SCOPED_TRACE(text);
    double magnitude = -1;
    bool decided;
    {
      SavedFloatMode saved;
      enable_flush_to_zero();
      decided = exact_short_value(number, &magnitude);
    }
    EXPECT_EQ(decided, c.decides);
    if (decided) {
      EXPECT_EQ(std::bit_cast<uint64_t>(magnitude), strtod_bits(text));
    }
  }
}

// The product decides nearly every number of the table's range, and agrees
// with strtod wherever it decides: exact entries, subnormal results,
// overflows and the carries of the entries' low halves included.
TEST(RoundProduct, AgreesWithStrtodWhereItDecides) {
  std::mt19937_64 random(0x7d1e5);
  long decided = 0;
  const long kCount = 200000;
  for (long i = 0; i < kCount; ++i) {
    int digits = 1 + static_cast<int>(random() % 19);
    uint64_t w = 1 + random() % (kIntegerPowers[digits] - 1);
    int q = kSmallestTablePower +
            static_cast<int>(random() % (kLargestTablePower -
                                         kSmallestTablePower + 1));
    if (i % 4 == 0) q = -30 + static_cast<int>(random() % 60);
    std::string text = std::to_string(w) + "e" + std::to_string(q);
    uint64_t bits = 0;
    if (!round_product(w, q, &bits)) continue;
    ++decided;
    errno = 0;
    double want = std::strtod(text.c_str(), nullptr);
    uint64_t want_bits = errno == ERANGE && std::isinf(want)
                             ? kInfinityBits
                             : std::bit_cast<uint64_t>(want);
    EXPECT_EQ(bits, want_bits) << text;
  }
  EXPECT_GE(decided, kCount * 99 / 100);
}

// Digits padded with zeros make values that lie on a binary64 or on a
// half-way point, which no product with an inexact entry can place: the
// product decides them from the digits' exact quotient, rounding a tie to
// even; the few others that close go on to the library.
TEST(RoundProduct, DecidesValuesOnAHalfWayPointOrABinary64) {
  struct Case {
    uint64_t w;
    int q;
    bool decides;
  };
  const Case cases[] = {
      {1500000000000000000u, -18, true},  // 1.5
      {10000000000000000u, -16, true},    // 1
      {90071992547409930u, -1, true},     // 2^53 + 1, a tie: to 2^53
      {90071992547409950u, -1, true},     // 2^53 + 3, a tie: to 2^53 + 4
      {7450580596923828125u, -27, true},  // 5^27 × 10^-27 = 2^-27
      {9007199254740993u, -0, true},      // an exact entry decides a tie
      {3, -1, true},                      // 0.3: no tie near it
  };
  for (const Case& c : cases) {
    std::string text = std::to_string(c.w) + "e" + std::to_string(c.q);
    uint64_t bits = 0;
    EXPECT_EQ(round_product(c.w, c.q, &bits), c.decides) << text;
    if (c.decides) {
      EXPECT_EQ(bits, std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)))
          << text;
    }
  }
}

// strtod's reading of a decimal text with an e exponent, in the default
// floating-point mode; *overflow when it is out of range upward.
uint64_t strtod_bits(const std::string& text, bool* overflow) {
  errno = 0;
  double value = std::strtod(text.c_str(), nullptr);
  *overflow = errno == ERANGE && std::isinf(value);
  return std::bit_cast<uint64_t>(value);
}

// What the checks saw: texts, how many the steps before the library
// decided, and mismatches.
struct Tally {
  long texts = 0;
  long decided = 0;
  long mismatches = 0;
};

// One text against strtod, with flush-to-zero and denormals-are-zero set
// for the program's side: the whole conversion, and the one-pass reader of
// the data file, each seeing the field where it stands in a buffer with a
// guard after it.
void check_against_strtod(const std::string& text, Tally* tally) {
  ASSERT_EQ(read_float_mode() & (kFlushToZero | kDenormalsAreZero), 0u);
  bool overflow;
  uint64_t want = strtod_bits(text, &overflow);
  const std::string buffer = text + std::string(16, '#');
  const char* end = buffer.data() + text.size();
  DecimalNumber number{};
  Result<double> full{};
  double plain = 0;
  const char* plain_stop;
  {
    SavedFloatMode saved;
    enable_flush_to_zero();
    plain_stop = read_plain_real(buffer.data(), end, &plain);
    full = convert_real_field(text.data(), text.size());
  }
  ++tally->texts;
  ASSERT_EQ(scan_decimal(buffer.data(), end, end, &number), end) << text;
  if (decided_before_library(number)) ++tally->decided;
  bool same = overflow
                  ? full.message == kConversionError
                  : full.ok() && std::bit_cast<uint64_t>(full.value) == want;
  if (plain_stop != nullptr) {
    same = same && plain_stop == end && !overflow &&
           std::bit_cast<uint64_t>(plain) == want;
  } else {
    same = same && overflow;  // the reader leaves only the failure
  }
  if (!same && ++tally->mismatches <= 10) {
    ADD_FAILURE() << "\"" << text.substr(0, 120) << "\": strtod " << std::hex
                  << want << (overflow ? " (overflow)" : "") << ", conversion "
                  << std::bit_cast<uint64_t>(full.value) << " message "
                  << std::dec << full.message << ", reader "
                  << (plain_stop == nullptr ? "declined" : "read") << " "
                  << std::hex << std::bit_cast<uint64_t>(plain);
  }
}

// Numbers that the common steps pass on, through every later step: digits
// padded by the wide read that hide an exact value or an integer, a
// truncated number whose two ends round apart, the library's rewritten
// digits with every exponent form, and the table's edges.
TEST(DecimalToBinary, PassedOnNumbersAsStrtod) {
  struct Case {
    std::string field;
    std::string for_strtod;
  };
  const Case cases[] = {
      {"1.5000000000", "1.5"},
      {"-2.50000000000000", "-2.5"},
      {"955.5117459109552d15", "955.5117459109552e15"},
      {"+0637.93277899111705e13", "637.93277899111705e13"},
      {"281.60784443064216e+15", "281.60784443064216e15"},
      {"9007199254740993", "9007199254740993"},
      {"9007199254740993.0000", "9007199254740993"},
      {"4503599627370496.5", "4503599627370496.5"},
      {"4503599627370496.50000000000000000001",
       "4503599627370496.50000000000000000001"},
      {"2.4703282292062327e-324", "2.4703282292062327e-324"},
      {"2.4703282292062328e-324", "2.4703282292062328e-324"},
      {"2.2250738585072011d-308", "2.2250738585072011e-308"},
      {"1.7976931348623158q308", "1.7976931348623158e308"},
      {"17976931348623158-292", "17976931348623158e-292"},
      {"0.000000000000000000000000000000000000000000000000000000000000000001",
       "1e-66"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    Result<double> got{};
    {
      SavedFloatMode saved;
      enable_flush_to_zero();
      got = convert_real_field(c.field.data(), c.field.size());
    }
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(std::bit_cast<uint64_t>(got.value), strtod_bits(c.for_strtod));
  }
}

// The digit string of a decimal number and its power of ten.
struct Decimal {
  std::string digits;
  int64_t power;
};

std::string text_of(const Decimal& d, bool negative) {
  std::string text = negative ? "-" : "";
  text += d.digits;
  text += 'e';
  return text += std::to_string(d.power);
}

// The exact midpoint between the finite positive `low` and the next binary64
// above it: (2m + 1) × 2^(e - 1) for low = m × 2^e.
Decimal exact_midpoint(double low) {
  uint64_t bits = std::bit_cast<uint64_t>(low);
  uint64_t field = bits >> 52;
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  int e = -1074;
  if (field != 0) {
    m |= uint64_t{1} << 52;
    e = static_cast<int>(field) - 1075;
  }
  Natural n(2 * m + 1);
  int64_t power = 0;
  if (e - 1 >= 0) {
    n.shift_left(e - 1);
  } else {
    for (int i = 0; i < 1 - e; ++i) n.multiply(5);  // 2^-k = 5^k × 10^-k
    power = e - 1;
  }
  return {n.decimal(), power};
}

// The first `count` digits (all when fewer).
Decimal cut(const Decimal& d, size_t count) {
  if (d.digits.size() <= count) return d;
  return {d.digits.substr(0, count),
          d.power + static_cast<int64_t>(d.digits.size() - count)};
}

// One unit more or less in the last digit.
Decimal nudged(Decimal d, int step) {
  std::string& s = d.digits;
  size_t i = s.size();
  if (step > 0) {
    while (i > 0 && s[i - 1] == '9') s[--i] = '0';
    if (i == 0) {
      s.insert(s.begin(), '1');
    } else {
      ++s[i - 1];
    }
  } else {
    while (i > 0 && s[i - 1] == '0') s[--i] = '9';
    --s[i - 1];  // the digits are not all zero
  }
  return d;
}

// A seeded finite positive binary64 below the largest, from one of the
// ranges where rounding is hardest to get right.
double random_low_neighbour(std::mt19937_64& random) {
  uint64_t fraction = random() & ((uint64_t{1} << 52) - 1);
  uint64_t field;
  switch (random() % 5) {
    case 0:
      field = 0;  // subnormal
      break;
    case 1:
      field = 1 + random() % 3;  // the least normal binades
      break;
    case 2:
      field = 2044 + random() % 3;  // the largest binades
      break;
    case 3:
      field = 1023 - 70 + random() % 140;  // around 1, short and exact
      break;
    default:
      field = 1 + random() % 2046;
      break;
  }
  uint64_t bits = (field << 52) | fraction;
  if (bits >= 0x7FEFFFFFFFFFFFFF) bits = 0x7FEFFFFFFFFFFFFE;
  return std::bit_cast<double>(bits);
}

TEST(DecimalToBinary, HalfwayPointsAndTheirNeighboursAsStrtod) {
  std::mt19937_64 random(0x4a1f3a7);
  Tally tally;
  for (int i = 0; i < 3000; ++i) {
    double low = random_low_neighbour(random);
    Decimal midpoint = exact_midpoint(low);
    bool negative = random() % 2 == 0;
    for (size_t count : {size_t{17}, size_t{19}, size_t{20}, size_t{40},
                         midpoint.digits.size()}) {
      Decimal d = cut(midpoint, count);
      check_against_strtod(text_of(d, negative), &tally);
      check_against_strtod(text_of(nudged(d, 1), negative), &tally);
      check_against_strtod(text_of(nudged(d, -1), negative), &tally);
    }
  }
  EXPECT_EQ(tally.mismatches, 0);
  std::printf("half-way: %ld texts, %ld decided before the library\n", tally.texts,
              tally.decided);
  EXPECT_GE(tally.decided, tally.texts / 4);
}

// Seeded random texts of the common kinds; COLLECT_RANDOM_TEXTS sets their
// number (default 2000000).
class RandomText {
 public:
  explicit RandomText(uint64_t seed) : random_(seed) {}

  std::string next() {
    switch (random_() % 4) {
      case 0:
        return seventeen_digits();
      case 1:
        return short_number();
      case 2:
        return integer_with_exponent();
      default:
        return long_digits(19 + static_cast<int>(random_() % 2));
    }
  }

 private:
  // A random finite binary64 from its bit pattern, with 17 digits.
  std::string seventeen_digits() {
    uint64_t bits;
    do {
      bits = random_();
    } while ((bits & 0x7FF0000000000000) == 0x7FF0000000000000);
    char text[40];
    std::snprintf(text, sizeof text, "%.16e", std::bit_cast<double>(bits));
    return text;
  }

  // One to four digits with a point among them, sometimes an exponent:
  // "0.25", "-3.5e2".
  std::string short_number() {
    int digits = 1 + static_cast<int>(random_() % 4);
    std::string s = random_() % 3 == 0 ? "-" : "";
    std::string body;
    for (int i = 0; i < digits; ++i) body += char('0' + random_() % 10);
    size_t point = random_() % (body.size() + 1);
    s += body.substr(0, point) + "." + body.substr(point);
    if (random_() % 4 == 0) {
      s += 'e';
      s += std::to_string(static_cast<int>(random_() % 21) - 10);
    }
    return s;
  }

  std::string integer_with_exponent() {
    int digits = 1 + static_cast<int>(random_() % 19);
    std::string s = std::to_string(1 + random_() % 9);
    for (int i = 1; i < digits; ++i) s += char('0' + random_() % 10);
    s += 'e';
    return s += std::to_string(static_cast<int>(random_() % 671) - 360);
  }

  std::string long_digits(int count) {
    std::string s = std::to_string(1 + random_() % 9);
    for (int i = 1; i < count; ++i) s += char('0' + random_() % 10);
    size_t point = random_() % s.size();
    s.insert(point, 1, '.');
    s += 'e';
    return s += std::to_string(static_cast<int>(random_() % 661) - 340);
  }

  std::mt19937_64 random_;
};

long random_text_count() {
  const char* setting = std::getenv("COLLECT_RANDOM_TEXTS");
  if (setting != nullptr && *setting != '\0') return std::atol(setting);
  return 2000000;
}

TEST(DecimalToBinary, SeededRandomTextsAsStrtod) {
  RandomText generator(0x12fa5d);
  Tally tally;
  long count = random_text_count();
  for (long i = 0; i < count && tally.mismatches <= 10; ++i) {
    check_against_strtod(generator.next(), &tally);
  }
  EXPECT_EQ(tally.mismatches, 0);
  std::printf("random: %ld texts, %ld decided before the library\n", tally.texts,
              tally.decided);
  EXPECT_GE(tally.decided, tally.texts * 9 / 10);
}

}  // namespace
}  // namespace collect
