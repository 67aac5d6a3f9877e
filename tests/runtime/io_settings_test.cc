/*
 * Checks how integer settings given as text become values, and how the buffer sizes follow from
 * them. Table rows and two plain tests call the parser directly and pin its three outcomes: a
 * value, malformed, or not set. The start-up tests set environment variables first and then call
 * read_startup_settings, since startup_settings shows what that call found. The last test fills a
 * StartupSettings by hand, so the size rule is checked without the environment.
 */
#include "runtime/io_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_env.h"

namespace collect {
namespace {

using State = IntegerSetting::State;

struct SettingCase {
  const char* text;
  State state;
  int32_t value;
};

class IntegerSettingSyntax : public ::testing::TestWithParam<SettingCase> {};

TEST_P(IntegerSettingSyntax, ParsesAsExpected) {
  const SettingCase& c = GetParam();
  const IntegerSetting setting = parse_integer_setting(c.text);
  EXPECT_EQ(setting.state, c.state) << '"' << c.text << '"';
  // The 0 in the malformed rows is a filler and is not compared.
  if (c.state == State::kValue) {
    EXPECT_EQ(setting.value, c.value) << '"' << c.text << '"';
  }
}

// Blanks are skipped wherever they stand, so " 1 2 " gives 12, but a tab is malformed. One sign
// may come before the first digit. The range is that of int32_t: 2147483647 is a value and
// 2147483648 is malformed, while leading zeros do no harm.
INSTANTIATE_TEST_SUITE_P(
    Texts, IntegerSettingSyntax,
    ::testing::Values(
        SettingCase{"0", State::kValue, 0}, SettingCase{"", State::kValue, 0},
        SettingCase{"   ", State::kValue, 0},
        SettingCase{"132", State::kValue, 132},
        SettingCase{" 1 2 ", State::kValue, 12},
        SettingCase{"+7", State::kValue, 7},
        SettingCase{"-5", State::kValue, -5},
        SettingCase{" - 5", State::kValue, -5},
        SettingCase{"0000000000000000042", State::kValue, 42},
        SettingCase{"2147483647", State::kValue, 2147483647},
        SettingCase{"-2147483648", State::kValue, -2147483647 - 1},
        SettingCase{"2147483648", State::kMalformed, 0},
        SettingCase{"-2147483649", State::kMalformed, 0},
        SettingCase{"99999999999", State::kMalformed, 0},
        SettingCase{"99999999999999999999999999", State::kMalformed, 0},
        SettingCase{"abc", State::kMalformed, 0},
        SettingCase{"12abc", State::kMalformed, 0},
        SettingCase{"\t12", State::kMalformed, 0},
        SettingCase{"12\t", State::kMalformed, 0},
        SettingCase{"5-", State::kMalformed, 0},
        SettingCase{"1+2", State::kMalformed, 0},
        SettingCase{"+-5", State::kMalformed, 0},
        SettingCase{"--5", State::kMalformed, 0},
        SettingCase{"+", State::kMalformed, 0},
        SettingCase{" - ", State::kMalformed, 0},
        SettingCase{"1.5", State::kMalformed, 0},
        SettingCase{"0x10", State::kMalformed, 0}));

TEST(IntegerSetting, NullIsNotSet) {
  EXPECT_EQ(parse_integer_setting(nullptr).state, State::kNotSet);
}

TEST(IntegerSetting, LengthLimitMakesLongerTextMalformed) {
  // Blanks count towards the length: 257 of them and two digits make 259, which passes. One more
  // blank is too long, although the number is still 42. A limit of 0 lets the same 260 characters
  // through.
  const std::string at_limit = std::string(257, ' ') + "42";  // 259
  EXPECT_EQ(parse_integer_setting(at_limit.c_str(), 259).value, 42);
  EXPECT_TRUE(parse_integer_setting(at_limit.c_str(), 259).is_set());
  const std::string over = " " + at_limit;  // 260
  EXPECT_TRUE(parse_integer_setting(over.c_str(), 259).malformed());
  EXPECT_TRUE(parse_integer_setting(over.c_str(), 0).is_set());
}

TEST(StartupSettings, ReadsEachVariable) {
  using support::ScopedEnv;
  ScopedEnv recl("FORT_FMT_RECL", " 2 0 0");
  ScopedEnv block("FORT_BLOCKSIZE", "abc");
  ScopedEnv count("FORT_BUFFERCOUNT", nullptr);
  // 260 ones are too long and also too large for int32_t, so this case does not show which rule
  // refused them; the next test does, with a small number behind blanks.
  const std::string long_value(260, '1');
  ScopedEnv unformatted("FORT_UFMT_RECL", long_value.c_str());
  read_startup_settings();
  const StartupSettings& settings = startup_settings();
  EXPECT_TRUE(settings.record_length.is_set());
  EXPECT_EQ(settings.record_length.value, 200);
  EXPECT_TRUE(settings.block_size.malformed());
  EXPECT_EQ(settings.buffer_count.state, State::kNotSet);
  EXPECT_TRUE(settings.unformatted_record_length.malformed());
}

TEST(StartupSettings, StartUpVariableLongerThan259IsMalformed) {
  using support::ScopedEnv;
  const std::string value = std::string(258, ' ') + "64";  // 260
  ScopedEnv recl("FORT_FMT_RECL", value.c_str());
  read_startup_settings();
  EXPECT_TRUE(startup_settings().record_length.malformed());
}

// Input and output buffers share this rule; only the least size differs.
TEST(BufferSizeRule, CountTimesRoundedBlockButAtLeastTheLeast) {
  struct Case {
    const char* block_size;
    const char* buffer_count;
    int64_t least;
    int64_t block;
    int64_t buffer;
  };
  // A block size that is missing, malformed, zero or negative becomes 8192; others are rounded up
  // to a multiple of 512. So 513 becomes 1024, and a count of 2 gives 2048. Three blocks of 512
  // are 1536, below the least of 2000, so the buffer is 2000, itself not rounded. The product in
  // the last row, 272728342528, needs 64 bits.
  const Case cases[] = {
      {nullptr, nullptr, 136, 8192, 8192},
      {"0", "0", 136, 8192, 8192},
      {"-5", "-1", 136, 8192, 8192},  // refused before; counts as not set
      {"abc", "x", 136, 8192, 8192},
      {"1", nullptr, 136, 512, 512},
      {"513", "2", 136, 1024, 2048},
      {"512", "3", 2000, 512, 2000},
      {nullptr, nullptr, 100005, 8192, 100005},
      {"2147467264", "127", 136, 2147467264, int64_t{127} * 2147467264},
  };
  for (const Case& c : cases) {
    StartupSettings settings;
    settings.block_size = parse_integer_setting(c.block_size);
    settings.buffer_count = parse_integer_setting(c.buffer_count);
    SCOPED_TRACE(::testing::Message()
                 << (c.block_size ? c.block_size : "-") << " "
                 << (c.buffer_count ? c.buffer_count : "-") << " " << c.least);
    EXPECT_EQ(settings_block_size(settings), c.block);
    EXPECT_EQ(settings_buffer_size(settings, c.least), c.buffer);
  }
}

}  // namespace
}  // namespace collect
