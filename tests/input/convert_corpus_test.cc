// Every text of the decimal corpus in tests/data/number-texts (see its
// README) converts to exactly the binary64 given beside it, or to message 64
// where that value is an overflow, with flush-to-zero and denormals-are-zero
// set: by the whole conversion and by the one-pass reader of the data file,
// which sees it where it stands in a buffer with a guard after it. The steps
// before the library must decide most of them.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "input/convert.h"
#include "input/decimal_scan.h"
#include "input/ladder_steps.h"
#include "input/plain_number.h"
#include "runtime/float_mode.h"

namespace collect {
namespace {

constexpr uint64_t kOverflow = 0x7FF0000000000000;

const char* const kCorpusFiles[] = {
    "freetype-2-7.txt",    "google-wuffs.txt",      "lemire-fast-float.txt",
    "more-test-cases.txt", "tencent-rapidjson.txt",
};

// The corpus promises plain decimals; a text with any other character is not
// a field of this syntax and is counted, not checked.
bool within_field_syntax(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    bool allowed = (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' ||
                   c == '+' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

struct Tally {
  long checked = 0;
  long skipped = 0;
  long overflows = 0;
  long decided = 0;
  long mismatches = 0;
};

// One text against its bits (kOverflow: message 64).
void check_text(const std::string& text, uint64_t want, const std::string& at,
                Tally* tally) {
  const std::string buffer = text + std::string(16, '#');
  const char* end = buffer.data() + text.size();
  Result<double> got{};
  double plain = 0;
  const char* plain_stop;
  {
    SavedFloatMode saved;
    enable_flush_to_zero();
    got = convert_real_field(text.data(), text.size());
    plain_stop = read_plain_real(buffer.data(), end, &plain);
  }
  ++tally->checked;
  if (want == kOverflow) ++tally->overflows;
  DecimalNumber number{};
  if (scan_decimal(buffer.data(), end, end, &number) == end &&
      decided_before_library(number)) {
    ++tally->decided;
  }
  bool same = want == kOverflow
                  ? got.message == kConversionError && plain_stop == nullptr
                  : got.ok() && std::bit_cast<uint64_t>(got.value) == want &&
                        plain_stop == end &&
                        std::bit_cast<uint64_t>(plain) == want;
  if (!same && ++tally->mismatches <= 10) {
    ADD_FAILURE() << at << " \"" << text.substr(0, 80) << "\": expected "
                  << std::hex << want << ", got message " << std::dec
                  << got.message << " bits " << std::hex
                  << std::bit_cast<uint64_t>(got.value) << ", reader "
                  << (plain_stop == nullptr ? "declined" : "read") << " "
                  << std::bit_cast<uint64_t>(plain);
  }
}

TEST(ConvertRealFieldCorpus, EveryTextGivesItsBits) {
  Tally tally;
  for (const char* name : kCorpusFiles) {
    std::string path = std::string(COLLECT_TEST_DATA) + "/number-texts/" + name;
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::string line;
    long lines = 0;
    while (std::getline(file, line)) {
      ++lines;
      std::istringstream fields(line);
      std::string half, single, double_bits, quad, text;
      ASSERT_TRUE(fields >> half >> single >> double_bits >> quad >> text)
          << path << ":" << lines;
      if (!within_field_syntax(text)) {
        ++tally.skipped;
        continue;
      }
      check_text(text, std::strtoull(double_bits.c_str(), nullptr, 16),
                 path + ":" + std::to_string(lines), &tally);
    }
    EXPECT_GT(lines, 0) << path;
  }
  EXPECT_EQ(tally.mismatches, 0);
  EXPECT_EQ(tally.skipped, 0) << "the corpus holds plain decimals only";
  EXPECT_GE(tally.checked, 21000);
  EXPECT_GE(tally.overflows, 200);
  std::printf("corpus: %ld texts, %ld decided before the library\n",
              tally.checked, tally.decided);
  EXPECT_GE(tally.decided, tally.checked * 8 / 10);
}

}  // namespace
}  // namespace collect
