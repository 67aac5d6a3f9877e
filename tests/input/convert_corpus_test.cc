// Every text of the decimal corpus in tests/data/number-texts (see its
// README) converts to exactly the binary64 given beside it, or to message 64
// where that value is an overflow, with flush-to-zero and denormals-are-zero
// set.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "input/convert.h"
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

TEST(ConvertRealFieldCorpus, EveryTextGivesItsBits) {
  SavedFloatMode saved;
  enable_flush_to_zero();
  long checked = 0, skipped = 0, overflows = 0, mismatches = 0;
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
        ++skipped;
        continue;
      }
      ++checked;
      uint64_t want = std::strtoull(double_bits.c_str(), nullptr, 16);
      Result<double> got = convert_real_field(text.data(), text.size());
      bool same = want == kOverflow
                      ? got.message == kConversionError
                      : got.ok() && std::bit_cast<uint64_t>(got.value) == want;
      if (want == kOverflow) ++overflows;
      if (!same && ++mismatches <= 10) {
        ADD_FAILURE() << path << ":" << lines << " \"" << text.substr(0, 80)
                      << "\": expected " << double_bits << ", got message "
                      << got.message << " bits " << std::hex
                      << std::bit_cast<uint64_t>(got.value);
      }
    }
    EXPECT_GT(lines, 0) << path;
  }
  EXPECT_EQ(mismatches, 0);
  EXPECT_EQ(skipped, 0) << "the corpus holds plain decimals only";
  EXPECT_GE(checked, 21000);
  EXPECT_GE(overflows, 200);
}

}  // namespace
}  // namespace collect
