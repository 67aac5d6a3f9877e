#include "input/real_runs.h"

#include <gtest/gtest.h>

#include <string>

#include "input/memory_source.h"

namespace collect {
namespace {

std::string times(const std::string& text, int count) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

// The records after a first one, "x", and how they look: short and plain
// when their first 256 bytes hold at least 17 terminators, each right after
// a digit and within 32 bytes of its record's start; mixed words when, in
// addition, each record in the first 64 bytes is within 8 bytes, made of
// digits, a point and a leading sign, and between an eighth and seven
// eighths of those records have a point.
struct SampleCase {
  const char* name;
  std::string records;
  RecordTerminator terminator;
  PlainRecords expected;
};

constexpr PlainRecords kAny = PlainRecords::kAny;
constexpr PlainRecords kShort = PlainRecords::kShort;
constexpr PlainRecords kMixedWords = PlainRecords::kMixedWords;
const std::string kMixed = times("7\n0.5\n", 64);

const SampleCase kSampleCases[] = {
    {"short", times("0.5\n", 64), RecordTerminator::kLF, kShort},
    {"seventeen_of_fifteen_bytes", times("0.123456789012\n", 18),
     RecordTerminator::kLF, kShort},
    {"sixteen_of_sixteen_bytes", times("0.1234567890123\n", 18),
     RecordTerminator::kLF, kAny},
    {"blank_led_among_them", "  7\n" + times("0.5\n", 64),
     RecordTerminator::kLF, kShort},
    {"ended_by_crlf", times("0.5\r\n", 64), RecordTerminator::kLF, kAny},
    {"one_crlf_among_them", times("0.5\n", 30) + "1\r\n" + times("0.5\n", 30),
     RecordTerminator::kLF, kAny},
    {"one_trailing_blank", times("0.5\n", 60) + "1 \n" + times("0.5\n", 4),
     RecordTerminator::kLF, kAny},
    {"one_ending_in_a_point", "5.\n" + times("0.5\n", 64),
     RecordTerminator::kLF, kAny},
    {"an_empty_record_first", "\n" + times("0.5\n", 64), RecordTerminator::kLF,
     kAny},
    {"fewer_than_256_bytes", times("0.5\n", 63), RecordTerminator::kLF, kAny},
    // each end must lie within the 32 bytes from its record's start
    {"one_record_of_32_bytes",
     times("0.5\n", 30) + "0." + std::string(29, '1') + "\n" +
         times("0.5\n", 30),
     RecordTerminator::kLF, kShort},
    {"one_record_of_33_bytes",
     times("0.5\n", 30) + "0." + std::string(30, '1') + "\n" +
         times("0.5\n", 30),
     RecordTerminator::kLF, kAny},
    {"a_long_record_at_the_end", times("0.5\n", 56) + std::string(40, '1'),
     RecordTerminator::kLF, kAny},
    {"cr_terminator", times("0.5\r", 64), RecordTerminator::kCR, kShort},
    // words: numbers with and without a point, within 8 bytes each
    {"mixed", kMixed, RecordTerminator::kLF, kMixedWords},
    {"mixed_with_signs", times("-7\n+0.5\n", 32), RecordTerminator::kLF,
     kMixedWords},
    {"mixed_cr_terminated", times("7\r0.5\r", 64), RecordTerminator::kCR,
     kMixedWords},
    {"one_in_six_with_a_point", times(times("7\n", 5) + "0.5\n", 20),
     RecordTerminator::kLF, kMixedWords},
    {"one_in_sixteen_with_a_point", times(times("7\n", 15) + "0.5\n", 8),
     RecordTerminator::kLF, kShort},
    {"integers", times("7\n", 128), RecordTerminator::kLF, kShort},
    {"a_record_of_9_bytes_first", "123456.78\n" + kMixed, RecordTerminator::kLF,
     kShort},
    {"a_record_of_8_bytes_first", "12345.78\n" + kMixed, RecordTerminator::kLF,
     kMixedWords},
    {"an_exponent_among_them", "1e5\n" + kMixed, RecordTerminator::kLF, kShort},
    {"a_sign_inside_one", "1-5\n" + kMixed, RecordTerminator::kLF, kShort},
    {"a_blank_led_record_first", "  7\n" + kMixed, RecordTerminator::kLF,
     kShort},
    // only the first 64 bytes tell words
    {"a_blank_led_record_later", kMixed.substr(0, 66) + "  7\n" + kMixed,
     RecordTerminator::kLF, kMixedWords},
};

void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class PlainRecordSamples : public testing::TestWithParam<SampleCase> {};

TEST_P(PlainRecordSamples, AreToldFromTheirFirst256Bytes) {
  const SampleCase& c = GetParam();
  ReaderAfterOneRecord after(c.records, c.terminator);
  ASSERT_EQ(after.message, 0);
  const RecordReader& reader = after.reader;
  EXPECT_EQ(static_cast<int>(sample_plain_records(reader, reader.unread_begin(),
                                                  reader.unread_end())),
            static_cast<int>(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Samples, PlainRecordSamples,
                         testing::ValuesIn(kSampleCases),
                         [](const testing::TestParamInfo<SampleCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace collect
