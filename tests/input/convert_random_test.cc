// Seeded cross-check of convert_real_field against the C library's strtod,
// which rounds correctly: over a million generated fields of every accepted
// form, and of near misses, each rewritten into strtod's syntax (E for every
// exponent letter, a letter before a sign-only exponent, no exponent for a
// letter without digits). strtod runs in the default floating-point mode; the
// conversion runs with flush-to-zero and denormals-are-zero, as in the
// program.
#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "input/child_process.h"
#include "input/convert.h"
#include "input/list_read.h"
#include "input/plain_number.h"
#include "runtime/float_mode.h"

namespace collect {
namespace {

constexpr uint64_t kSeed = 0x5eed20261221;
constexpr int kBatches = 64;
constexpr int kBatchSize = 1 << 14;  // 64 × 16384 = 1048576 fields

enum class ExponentStyle { kNone, kLetter, kBareLetter, kSignOnly };

// A field, the same number in strtod's syntax, and what the field is.
struct Generated {
  std::string field;
  std::string for_strtod;
  bool infinity_word = false;
};

class FieldGenerator {
 public:
  explicit FieldGenerator(uint64_t seed) : random_(seed) {}

  Generated next() {
    int kind = below(1000);
    if (kind < 50) return special_word();
    if (kind < 60) return halfway();
    Generated g;
    if (kind < 300) {
      g = decimal(random_digits(1 + below(4)), -6, 6);  // short, as "0.25"
    } else if (kind < 700) {
      g = decimal(random_digits(1 + below(19)), -25, 25);
    } else if (kind < 850) {
      g = decimal(random_digits(1 + below(40)), -360, 330);
    } else if (kind < 900) {  // near and below the least normal
      g = decimal(random_digits(1 + below(25)), -350, -300);
    } else if (kind < 930) {
      g = decimal(random_digits(20 + below(1200)), -1300, 330);
    } else if (kind < 940) {
      g = huge_exponent();
    } else {
      return near_miss();
    }
    return g;
  }

  // A plain number within 8 bytes: a sign or none, then 1 to 7 digits with
  // a point before or among them, or none.
  Generated plain_short() {
    std::string field = sign();
    const int count = 1 + below(7 - static_cast<int>(field.size()));
    const int point = chance(50) ? below(count) : -1;
    for (int i = 0; i < count; ++i) {
      if (i == point) field += '.';
      field += random_digit();
    }
    return {field, field};
  }

 private:
  int below(int n) { return static_cast<int>(random_() % n); }
  bool chance(int percent) { return below(100) < percent; }
  char random_digit() { return static_cast<char>('0' + below(10)); }

  std::string random_digits(int count) {
    std::string s;
    if (chance(10)) s.append(below(4), '0');
    for (int i = 0; i < count; ++i) s += random_digit();
    if (chance(10)) s.append(below(6), '0');
    return s;
  }

  std::string sign() {
    int s = below(4);
    return s == 0 ? "+" : s == 1 ? "-" : "";
  }

  // The number digits × 10^power: the point at a random place, the exponent
  // in a random style, in both syntaxes.
  Generated render(const std::string& digits, int64_t power) {
    std::string lead = sign();
    size_t point = random_() % (digits.size() + 1);
    bool with_point = point < digits.size() || chance(50);
    std::string significand = digits;
    int64_t exponent = power;
    if (with_point) {
      significand = digits.substr(0, point) + "." + digits.substr(point);
      exponent += static_cast<int64_t>(digits.size() - point);
    }
    ExponentStyle style = static_cast<ExponentStyle>(below(4));
    if (exponent != 0 && (style == ExponentStyle::kNone ||
                          style == ExponentStyle::kBareLetter)) {
      style = ExponentStyle::kLetter;
    }
    Generated g;
    g.field = lead + significand;
    g.for_strtod = g.field;
    std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
    if (chance(10)) magnitude = std::string(below(5), '0') + magnitude;
    std::string exponent_sign = exponent < 0 ? "-" : chance(50) ? "+" : "";
    switch (style) {
      case ExponentStyle::kNone:
        break;
      case ExponentStyle::kBareLetter:
        g.field += "EeDdQq"[below(6)];
        break;
      case ExponentStyle::kLetter:
        g.field += "EeDdQq"[below(6)] + exponent_sign + magnitude;
        g.for_strtod += "e" + exponent_sign + magnitude;
        break;
      case ExponentStyle::kSignOnly:
        if (exponent_sign.empty()) exponent_sign = "+";
        g.field += exponent_sign + magnitude;
        g.for_strtod += "e" + exponent_sign + magnitude;
        break;
    }
    return g;
  }

  Generated decimal(const std::string& digits, int low, int high) {
    return render(digits, low + below(high - low + 1));
  }

  // Exponents of 17 to 30 digits, far beyond any range.
  Generated huge_exponent() {
    std::string magnitude(1, static_cast<char>('1' + below(9)));
    for (int i = 16 + below(14); i > 0; --i) magnitude += random_digit();
    std::string digits = chance(10) ? "0" : random_digits(1 + below(20));
    std::string field = sign() + digits;
    std::string exponent_sign = chance(50) ? "-" : "+";
    std::string letter(1, "EeDdQq"[below(6)]);
    Generated g;
    g.for_strtod = field + "e" + exponent_sign + magnitude;
    g.field = chance(50) ? field + exponent_sign + magnitude
                         : field + letter + exponent_sign + magnitude;
    return g;
  }

  // The exact midpoint between two adjacent binary64 numbers, or a number
  // just above or just below it, with all its digits.
  Generated halfway() {
    double low;
    do {
      uint64_t exponent_field = random_() % 2047;
      low = std::bit_cast<double>((exponent_field << 52) |
                                  (random_() & ((uint64_t{1} << 52) - 1)));
    } while (!std::isfinite(std::nextafter(low, INFINITY)));
    long double midpoint =
        (static_cast<long double>(low) + std::nextafter(low, INFINITY)) / 2;
    char text[900];
    std::snprintf(text, sizeof text, "%.799Le", midpoint);  // exact
    std::string all(text);
    size_t e = all.find('e');
    std::string digits = all.substr(0, 1) + all.substr(2, e - 2);
    int64_t power = std::atoll(all.c_str() + e + 1) - 799;
    size_t last = digits.find_last_not_of('0');
    switch (below(3)) {
      case 0:
        break;
      case 1:
        digits += '1';
        --power;
        break;
      case 2: {
        digits[last] = static_cast<char>(digits[last] - 1);
        size_t nines = 1 + random_() % (digits.size() - last);
        digits.replace(last + 1, std::string::npos, nines, '9');
        power -= static_cast<int64_t>(digits.size() - 800);
        break;
      }
    }
    return render(digits, power);
  }

  // Inf, Infinity and NaN with a group, in any case, and words that are
  // almost one of them.
  Generated special_word() {
    static const char* const kWords[] = {
        "inf",   "infinity", "nan",       "nan()", "nan(", "in",   "infi",
        "infin", "infinit",  "infinityy", "infx",  "na",   "nanq", "nan()x"};
    std::string word = kWords[below(std::size(kWords))];
    if (word == "nan" && chance(60)) {
      static const char kGroup[] =
          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
      word += '(';
      for (int i = below(8); i > 0; --i)
        word += kGroup[below(sizeof kGroup - 1)];
      if (chance(10)) word += ".- ("[below(4)];  // a character not allowed
      if (chance(90)) word += ')';
    }
    for (char& c : word) {
      if (c >= 'a' && c <= 'z' && chance(50)) c = static_cast<char>(c - 32);
    }
    Generated g;
    g.field = g.for_strtod = sign() + word;
    size_t at = g.field[0] == '+' || g.field[0] == '-' ? 1 : 0;
    g.infinity_word = g.field.size() - at == 3 || g.field.size() - at == 8;
    return g;
  }

  // A number with one fault added to both texts: something after a complete
  // exponent, a second point, or no digit in the significand.
  Generated near_miss() {
    static const char* const kTails[] = {"+1", "-", "+",  ".5", "e2", "D",
                                         "x",  "(", "1.", " ",  ","};
    std::string lead = sign();
    std::string digits = random_digits(1 + below(17));
    std::string exponent = std::string("e") + std::to_string(below(40) - 20);
    std::string letter(1, "EeDdQq"[below(6)]);
    std::string field_exponent = letter + exponent.substr(1);
    Generated g;
    switch (below(3)) {
      case 0: {
        std::string tail = kTails[below(std::size(kTails))];
        g.field = lead + digits + field_exponent + tail;
        g.for_strtod = lead + digits + exponent + tail;
        break;
      }
      case 1: {
        std::string twice = digits + ".";
        size_t at = random_() % twice.size();
        twice = twice.substr(0, at) + "." + twice.substr(at);
        g.field = lead + twice + field_exponent;
        g.for_strtod = lead + twice + exponent;
        break;
      }
      case 2: {
        std::string empty = chance(50) ? "." : "";
        g.field = lead + empty + field_exponent;
        g.for_strtod = lead + empty + exponent;
        break;
      }
    }
    return g;
  }

  std::mt19937_64 random_;
};

constexpr uint64_t kPositiveNan = 0x7FF8000000000000;
constexpr uint64_t kNegativeNan = 0xFFF8000000000000;

std::string shown(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

struct Expectation {
  bool fails;
  uint64_t bits;
  bool overflow = false;  // strtod read it all and said ERANGE
};

// strtod's reading of the rewritten text, in the field's terms: a text that
// strtod does not read to its end, or an overflow, is message 64; a NaN has
// the bits of the field's sign.
Expectation expect_from_strtod(const Generated& g) {
  const char* begin = g.for_strtod.c_str();
  char* end = nullptr;
  errno = 0;
  double value = std::strtod(begin, &end);
  if (end != begin + g.for_strtod.size()) return {true, 0};
  if (std::isnan(value)) {
    return {false, g.field[0] == '+' ? kPositiveNan : kNegativeNan};
  }
  if (std::isinf(value) && !g.infinity_word) return {true, 0, errno == ERANGE};
  return {false, std::bit_cast<uint64_t>(value)};
}

// How many fields of each outcome the run saw, so that a generator that
// stops producing some of them is noticed.
struct Coverage {
  long failures = 0, overflows = 0, zeros = 0, subnormals = 0, nans = 0,
       infinities = 0, long_fields = 0;
};

void count(const Generated& g, const Expectation& e, Coverage* c) {
  if (g.field.size() > 100) ++c->long_fields;
  if (e.fails) {
    ++c->failures;
    if (e.overflow) ++c->overflows;
    return;
  }
  double v = std::bit_cast<double>(e.bits);
  if (v == 0) ++c->zeros;
  if (std::fpclassify(v) == FP_SUBNORMAL) ++c->subnormals;
  if (std::isnan(v)) ++c->nans;
  if (std::isinf(v)) ++c->infinities;
}

TEST(ConvertRealFieldRandom, AgreesWithStrtod) {
  ASSERT_EQ(read_float_mode() & (kFlushToZero | kDenormalsAreZero), 0u)
      << "strtod must run in the default mode";
  FieldGenerator generator(kSeed);
  Coverage coverage;
  long mismatches = 0;
  std::vector<Generated> fields(kBatchSize);
  std::vector<Expectation> expected(kBatchSize);
  std::vector<Result<double>> got(kBatchSize);
  for (int batch = 0; batch < kBatches; ++batch) {
    for (int i = 0; i < kBatchSize; ++i) {
      fields[i] = generator.next();
      expected[i] = expect_from_strtod(fields[i]);
      count(fields[i], expected[i], &coverage);
    }
    {
      SavedFloatMode saved;
      enable_flush_to_zero();
      for (int i = 0; i < kBatchSize; ++i) {
        got[i] =
            convert_real_field(fields[i].field.data(), fields[i].field.size());
      }
    }
    for (int i = 0; i < kBatchSize; ++i) {
      const Expectation& e = expected[i];
      bool same = e.fails ? got[i].message == kConversionError
                          : got[i].ok() &&
                                std::bit_cast<uint64_t>(got[i].value) == e.bits;
      if (!same && ++mismatches <= 10) {
        ADD_FAILURE() << "field \"" << fields[i].field.substr(0, 200)
                      << "\" (strtod \"" << fields[i].for_strtod.substr(0, 200)
                      << "\"): expected "
                      << (e.fails ? std::string("message 64")
                                  : shown(std::bit_cast<double>(e.bits)))
                      << ", got message " << got[i].message << " value "
                      << shown(got[i].value);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  std::printf(
      "failures %ld, overflows %ld, zeros %ld, subnormals %ld, "
      "NaNs %ld, infinities %ld, long fields %ld\n",
      coverage.failures, coverage.overflows, coverage.zeros,
      coverage.subnormals, coverage.nans, coverage.infinities,
      coverage.long_fields);
  // Each outcome must have been seen often enough to mean something.
  EXPECT_GT(coverage.failures, 20000);
  EXPECT_GT(coverage.overflows, 5000);
  EXPECT_GT(coverage.zeros, 5000);
  EXPECT_GT(coverage.subnormals, 5000);
  EXPECT_GT(coverage.nans, 5000);
  EXPECT_GT(coverage.infinities, 5000);
  EXPECT_GT(coverage.long_fields, 20000);
}

// The data file's reader takes the same fields by its own way: the common
// scan inline, the rest by the full scan out of line, both followed by the
// reader's field-end test (so a field that goes on after a blank or a
// comma is its number up to there, which strtod does not read: those are
// left out). Where it reads a field to its end, it must give strtod's
// binary64; where it gives up, the general path must have a failure or a
// word to decide.
TEST(ReadPlainRealRandom, AgreesWithStrtod) {
  FieldGenerator generator(kSeed + 1);
  long mismatches = 0, read_whole = 0, left = 0, common = 0, ended_early = 0;
  for (int batch = 0; batch < kBatches / 2; ++batch) {
    std::vector<Generated> fields(kBatchSize);
    std::vector<Expectation> expected(kBatchSize);
    for (int i = 0; i < kBatchSize; ++i) {
      fields[i] = generator.next();
      expected[i] = expect_from_strtod(fields[i]);
    }
    SavedFloatMode saved;
    enable_flush_to_zero();
    for (int i = 0; i < kBatchSize; ++i) {
      const Generated& g = fields[i];
      const Expectation& e = expected[i];
      // As in the read buffer: the guard's bytes are readable past the field.
      const std::string record = g.field + std::string(kReadGuard, '7');
      const char* end = record.data() + g.field.size();
      DecimalNumber number;
      common += scan_common_decimal(record.data(), end, end + kReadGuard,
                                    &number) != nullptr;
      double value = -1.0;
      const char* stop = read_plain_real(record.data(), end, &value);
      bool same;
      if (stop == end) {
        ++read_whole;
        same = !e.fails && !g.infinity_word &&
               std::bit_cast<uint64_t>(value) == e.bits;
      } else if (stop == nullptr) {
        ++left;
        same = e.fails || g.infinity_word ||
               std::isnan(std::bit_cast<double>(e.bits));
      } else {
        ++ended_early;
        same = ends_plain_field(stop, end) && stop < end;
      }
      if (!same && ++mismatches <= 10) {
        ADD_FAILURE() << "field \"" << g.field.substr(0, 200) << "\" (strtod \""
                      << g.for_strtod.substr(0, 200) << "\"): expected "
                      << (e.fails ? std::string("no value")
                                  : shown(std::bit_cast<double>(e.bits)))
                      << ", read "
                      << (stop == nullptr
                              ? std::string("nothing")
                              : shown(value) + " to byte " +
                                    std::to_string(stop - record.data()));
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
  std::printf("read whole %ld (common scan %ld), left %ld, ended early %ld\n",
              read_whole, common, left, ended_early);
  // The common scan must have taken most of the fields it was made for.
  EXPECT_GT(read_whole, 300000);
  EXPECT_GT(common, 200000);
  EXPECT_GT(left, 20000);
}

// The statements of a row read one number each, many in one run, the
// conversion of each number overlapping the scan of the next record. Over
// a file of a quarter of a million records in forms the generator makes
// that read as a finite value, fields of at most `longest_field` bytes,
// read through many refills of the buffer, every statement must store
// strtod's binary64. One record in `one_in` for each of the odd layouts:
// led by a tab or by one to three blanks, followed by a blank, ended by
// CRLF. With `plain_percent`, that share of the fields are plain numbers
// within 8 bytes. Gives the size of the file.
size_t expect_run_agrees_with_strtod(uint64_t seed, size_t longest_field,
                                     unsigned one_in, int plain_percent = 0) {
  FieldGenerator generator(seed);
  std::mt19937_64 layout(seed + 1);
  std::mt19937_64 plain(seed + 2);
  std::string file;
  std::vector<Generated> fields;
  std::vector<uint64_t> expected;
  while (fields.size() < 250000) {
    Generated g =
        plain_percent > 0 && static_cast<int>(plain() % 100) < plain_percent
            ? generator.plain_short()
            : generator.next();
    if (g.field.size() > longest_field) continue;
    const Expectation e = expect_from_strtod(g);
    if (e.fails || g.infinity_word ||
        std::isnan(std::bit_cast<double>(e.bits)) ||
        g.field.find_first_of(" \t,/)*") != std::string::npos)
      continue;
    const unsigned form = static_cast<unsigned>(layout() % one_in);
    if (form < 4) file += form == 0 ? "\t" : std::string(form, ' ');
    file += g.field;
    if (form == 5) file += ' ';
    file += form == 6 ? "\r\n" : "\n";
    fields.push_back(std::move(g));
    expected.push_back(e.bits);
  }
  support::TempDir directory;
  const std::string path = directory.write("fort.1000", file);
  ChildOutcome outcome = run_in_child(directory.path(), [&] {
    setenv("FORT1000", path.c_str(), 1);
    std::vector<double> places(fields.size(), -1.0);
    {
      SavedFloatMode saved;
      enable_flush_to_zero();
      list_read_reals(1000, places.data(), places.size());
    }
    long mismatches = 0;
    for (size_t i = 0; i < places.size(); ++i) {
      if (std::bit_cast<uint64_t>(places[i]) == expected[i]) continue;
      if (++mismatches <= 10) {
        std::printf("record %zu \"%s\": expected %s, read %s\n", i + 1,
                    fields[i].field.substr(0, 200).c_str(),
                    shown(std::bit_cast<double>(expected[i])).c_str(),
                    shown(places[i]).c_str());
      }
    }
    if (mismatches > 0) std::printf("%ld mismatches\n", mismatches);
  });
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.err, "");
  EXPECT_EQ(outcome.out, "");
  return file.size();
}

// Fields of every length (long and short, exact and near half-way, with
// more digits than are held, left to the full scan), one record in eight
// led by blanks.
TEST(ReadRealsRandom, RunOfStatementsAgreesWithStrtod) {
  const size_t bytes = expect_run_agrees_with_strtod(kSeed + 2, SIZE_MAX, 32);
  // The file must take many refills of the read buffer.
  EXPECT_GT(bytes, 1000u * 8192u);
}

// Short fields, nearly all plain: the run mostly finds each record's end
// before it scans the number, and the few records with blanks or a CR
// before their end come in the middle of such runs.
TEST(ReadRealsRandom, RunOfShortRecordsAgreesWithStrtod) {
  const size_t bytes = expect_run_agrees_with_strtod(kSeed + 4, 12, 400);
  // Records of 14 bytes or less on average, as the search first wants
  // them, through many refills.
  EXPECT_LT(bytes, 250000u * 14);
  EXPECT_GT(bytes, 200u * 8192u);
}

// Fields of 8 bytes at most, nearly all plain numbers: where a run's
// records mix numbers with and without a point, it reads them as words,
// and the records that a word does not read (exponents, blanks, a CR) come
// in the middle of such runs.
TEST(ReadRealsRandom, RunOfWordSizedRecordsAgreesWithStrtod) {
  const size_t bytes = expect_run_agrees_with_strtod(kSeed + 6, 8, 4000, 99);
  EXPECT_LT(bytes, 250000u * 10);
  EXPECT_GT(bytes, 150u * 8192u);
}

}  // namespace
}  // namespace collect
