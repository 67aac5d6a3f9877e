/*
 * Checks how short_plain_records_at judges the unread bytes of a reader. Each table row supplies a
 * stretch of records, a terminator and the expected answer. The test puts the stretch behind a
 * first record "x", takes that record, and passes the reader with its unread range to the
 * function.
 */
#include "input/plain_number.h"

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

// The records after a first one, "x", and whether they count as short and
// plain: at least 17 terminators in their first 256 bytes, each right after
// a digit and within 32 bytes of its record's start.
struct SampleCase {
  const char* name;
  std::string records;
  RecordTerminator terminator;
  bool short_and_plain;
};

// The rows sit on both sides of a limit. Records of 15 bytes put the 17th terminator at byte 255,
// inside the 256, while records of 16 bytes fit just 16 terminators there. Likewise 63 records of
// 4 bytes make 252 bytes, too few to judge, and 64 make exactly 256.
const SampleCase kSampleCases[] = {
    {"short", times("0.5\n", 64), RecordTerminator::kLF, true},
    {"seventeen_of_fifteen_bytes", times("0.123456789012\n", 18),
     RecordTerminator::kLF, true},
    {"sixteen_of_sixteen_bytes", times("0.1234567890123\n", 18),
     RecordTerminator::kLF, false},
    {"blank_led_among_them", "  7\n" + times("0.5\n", 64),
     RecordTerminator::kLF, true},
    {"ended_by_crlf", times("0.5\r\n", 64), RecordTerminator::kLF, false},
    {"one_crlf_among_them", times("0.5\n", 30) + "1\r\n" + times("0.5\n", 30),
     RecordTerminator::kLF, false},
    {"one_trailing_blank", times("0.5\n", 60) + "1 \n" + times("0.5\n", 4),
     RecordTerminator::kLF, false},
    {"one_ending_in_a_point", "5.\n" + times("0.5\n", 64),
     RecordTerminator::kLF, false},
    {"an_empty_record_first", "\n" + times("0.5\n", 64), RecordTerminator::kLF,
     false},
    {"fewer_than_256_bytes", times("0.5\n", 63), RecordTerminator::kLF, false},
    // each end must lie within the 32 bytes from its record's start
    {"one_record_of_32_bytes",
     times("0.5\n", 30) + "0." + std::string(29, '1') + "\n" +
         times("0.5\n", 30),
     RecordTerminator::kLF, true},
    {"one_record_of_33_bytes",
     times("0.5\n", 30) + "0." + std::string(30, '1') + "\n" +
         times("0.5\n", 30),
     RecordTerminator::kLF, false},
    {"a_long_record_at_the_end", times("0.5\n", 56) + std::string(40, '1'),
     RecordTerminator::kLF, false},
    {"cr_terminator", times("0.5\r", 64), RecordTerminator::kCR, true},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SampleCase; a failure then shows the row's name.
void PrintTo(const SampleCase& c, std::ostream* os) { *os << c.name; }

class ShortPlainRecords : public testing::TestWithParam<SampleCase> {};

TEST_P(ShortPlainRecords, AreToldFromTheirFirst256Bytes) {
  const SampleCase& c = GetParam();
  ReaderAfterOneRecord after(c.records, c.terminator);
  ASSERT_EQ(after.message, 0);
  const RecordReader& reader = after.reader;
  // The terminator is not passed on its own: the function has to get it from the reader, which was
  // attached with it.
  EXPECT_EQ(short_plain_records_at(reader, reader.unread_begin(),
                                   reader.unread_end()),
            c.short_and_plain);
}

INSTANTIATE_TEST_SUITE_P(Samples, ShortPlainRecords,
                         testing::ValuesIn(kSampleCases),
                         [](const testing::TestParamInfo<SampleCase>& info) {
                           // GoogleTest accepts letters, digits and underscores here, and the
                           // names must be unique within the table.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace collect
