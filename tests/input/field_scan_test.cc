/*
 * Pins down where a numeric field, a run of blanks and a logical constant end when they are
 * scanned in place within one record. Tables of records with their expected extents feed the
 * parameterized tests, and separate tests cut the record short inside a longer text. Every test
 * pads its text and passes the scanner a start and an end pointer into that buffer, so the bytes
 * after the end can be read but must not count.
 */
#include "input/field_scan.h"

#include <gtest/gtest.h>

#include <string>

namespace collect {
namespace {

// The text padded as the read buffer pads a record: guard bytes after it.
std::string padded(const std::string& text) {
  // The caller keeps the unpadded size as the record's end. A guard byte taken into a word such as
  // Inf would lengthen it, so an overrun shows up in the measured extent.
  return text + std::string(16, '#');
}

struct FieldCase {
  std::string record;
  int length;  // of the field, or -1 for message 59
  // True for digits with an optional sign, for the sign exponent in "1+5" and for words such as
  // Inf; a point or an exponent letter makes it false, as in "5." and "1e".
  bool integer_looking;
  // True when the extent stops at an asterisk, which is left out of it: "3*5" has length 1. In a
  // word the asterisk is an ordinary character, so "N*5" has length 3 and no count.
  bool repeat_count;
};

// The long records put the deciding byte on either side of a block edge: 31 digits and an x have
// the x as byte 32, while 32 digits push it into the next block. The byte-order mark is split from
// its 1 because a hexadecimal escape would take the digit in as well.
const FieldCase kFieldCases[] = {
    // accepted forms; the value itself is the conversion's business
    {"5", 1, true, false},
    {"-5", 2, true, false},
    {"+0", 2, true, false},
    {"1.5", 3, false, false},
    {"1.5e2", 5, false, false},
    {"1.5D+2", 6, false, false},
    {"1q2", 3, false, false},
    {"1e", 2, false, false},
    {".5", 2, false, false},
    {"5.", 2, false, false},
    {"+.5", 3, false, false},
    {"1e+05", 5, false, false},
    {"1+5", 3, true, false},
    {"1-2", 3, true, false},
    {"1e5+3", 5, false, false},
    {"1e5.3", 5, false, false},
    {"2.5-3", 5, false, false},
    {"-1.2345678901234567e+02", 23, false, false},
    {"1.5e-3", 6, false, false},
    {"-.5E+7", 6, false, false},
    {"5.e", 3, false, false},
    {"1.e5", 4, false, false},
    {"12d", 3, false, false},
    {"+1+5", 4, true, false},
    {"-5-", -1, false, false},
    {"1e5-", -1, false, false},
    {"1e-5e", -1, false, false},
    // lengths around the 16- and 32-byte blocks of the fast path
    {std::string(15, '7'), 15, true, false},
    {std::string(16, '7'), 16, true, false},
    {std::string(17, '7') + " ", 17, true, false},
    {"0." + std::string(29, '1'), 31, false, false},
    {"0." + std::string(30, '1') + ",", 32, false, false},
    {"-0." + std::string(40, '1') + "e-7", 46, false, false},
    {std::string(31, '1') + "x", -1, false, false},
    {std::string(32, '1') + "x", -1, false, false},
    {std::string(20, '1') + "." + std::string(20, '2') + ".", -1, false, false},
    {std::string(20, '3') + "*4", 20, true, true},
    // what ends a field, not taken into it
    {"12 34", 2, true, false},
    {"12\t", 2, true, false},
    {"12,3", 2, true, false},
    {"12/", 2, true, false},
    {"1.5)", 3, false, false},
    // repeat counts end at the asterisk
    {"3*5", 1, true, true},
    {"1.5*3", 3, false, true},
    {"-2*5", 2, true, true},
    // words take everything up to a blank, comma, slash or ")"
    {"Inf", 3, true, false},
    {"-inf,", 4, true, false},
    {"INFINITY x", 8, true, false},
    {"In", 2, true, false},
    {"Infin", 5, true, false},
    {"I", 1, true, false},
    {"Infxyz!", 7, true, false},
    {"Inf(3)", 3, true, false},
    {"+NaN(12)", 8, true, false},
    {"nan(a b)x y", 9, true, false},
    {"NaN(12", 6, true, false},
    {"NaN)", 3, true, false},
    {"N*5", 3, true, false},
    // syntax errors
    {"+", -1, false, false},
    {"-", -1, false, false},
    {".", -1, false, false},
    {"+.", -1, false, false},
    {"1e+", -1, false, false},
    {"1+", -1, false, false},
    {"e5", -1, false, false},
    {"-e5", -1, false, false},
    {".e5", -1, false, false},
    {"1+e5", -1, false, false},
    {"1.5e2.5", -1, false, false},
    {"1..5", -1, false, false},
    {"1e5e3", -1, false, false},
    {"1d5E3", -1, false, false},
    {"++1", -1, false, false},
    {"1+-2", -1, false, false},
    {"12a", -1, false, false},
    {"1n", -1, false, false},
    {"1i", -1, false, false},
    {"++Inf", -1, false, false},
    {"5;", -1, false, false},
    {"5!comment", -1, false, false},
    {"1'", -1, false, false},
    {"1\"", -1, false, false},
    {"1(", -1, false, false},
    {"1:", -1, false, false},
    {"1.5\r", -1, false, false},  // a CR kept in the record
    {"1\n", -1, false, false},    // an LF inside a CR-terminated record
    {"1\x01", -1, false, false},
    {"\xef\xbb\xbf"
     "1",
     -1, false, false},  // byte-order mark
    {"1\x80", -1, false, false},
    {"*5", -1, false, false},  // empty repeat count
    {"+*5", -1, false, false},
};

class NumericFieldScan : public testing::TestWithParam<FieldCase> {};

TEST_P(NumericFieldScan, FindsTheExtentOrRejects) {
  const FieldCase& c = GetParam();
  std::string buffer = padded(c.record);
  const char* start = buffer.data();
  NumericField field = scan_numeric_field(start, start + c.record.size());
  // A rejected field is checked for its message alone; the flags in those rows are placeholders.
  if (c.length < 0) {
    EXPECT_EQ(field.message, kListSyntaxError);
    return;
  }
  ASSERT_EQ(field.message, 0);
  EXPECT_EQ(field.end - start, c.length);
  EXPECT_EQ(field.integer_looking, c.integer_looking);
  EXPECT_EQ(field.repeat_count, c.repeat_count);
}

INSTANTIATE_TEST_SUITE_P(Fields, NumericFieldScan,
                         testing::ValuesIn(kFieldCases));

// The record is "12" with "34" still behind it; a scan led by the bytes alone would run to 4.
TEST(NumericFieldScan, EndsAtTheRecordEndEvenBeforeMoreDigits) {
  std::string buffer = padded("1234");
  NumericField field = scan_numeric_field(buffer.data(), buffer.data() + 2);
  ASSERT_EQ(field.message, 0);
  EXPECT_EQ(field.end, buffer.data() + 2);
}

// Five bytes leave "NaN(1", with the closing parenthesis beyond the end; the unclosed group is
// still accepted and stops at 5.
TEST(NumericFieldScan, GroupStopsAtTheRecordEnd) {
  std::string buffer = padded("NaN(12)");
  NumericField field = scan_numeric_field(buffer.data(), buffer.data() + 5);
  ASSERT_EQ(field.message, 0);
  EXPECT_EQ(field.end, buffer.data() + 5);
}

struct BlankCase {
  std::string record;
  int first_non_blank;  // the record length when there is none
};

// Space, tab, CR and LF count as blanks. 0xa0 is a space with the top bit set, so a word-wide test
// that dropped that bit would skip it.
const BlankCase kBlankCases[] = {
    {"", 0},
    {"5", 0},
    {" 5", 1},
    {" \t\r\n 5", 5},
    {"        5", 8},  // exactly one word of blanks
    {"               x", 15},
    {"                 ", 17},  // blanks to the end, guard after
    {"\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t,", 19},
    {"\v5", 0},  // vertical tab is not a blank
    {"\x0c", 0},
    {"   \x80", 3},
    {"   \xa0", 3},
};

class BlankSkipping : public testing::TestWithParam<BlankCase> {};

TEST_P(BlankSkipping, StopsAtTheFirstNonBlankOrTheEnd) {
  const BlankCase& c = GetParam();
  std::string buffer = padded(c.record);
  const char* start = buffer.data();
  EXPECT_EQ(skip_blanks(start, start + c.record.size()) - start,
            c.first_non_blank);
}

INSTANTIATE_TEST_SUITE_P(Blanks, BlankSkipping, testing::ValuesIn(kBlankCases));

TEST(BlankSkipping, NeverPassesTheRecordEnd) {
  // Blanks, then the next record's text inside the same eight bytes.
  std::string buffer = padded("  \n5    ");
  // Bytes 0 to 2 are blanks, so the answer is the end itself; with an end of 1, a scan that
  // trusted the bytes would go on to 3.
  for (int end = 0; end <= 3; ++end) {
    EXPECT_EQ(skip_blanks(buffer.data(), buffer.data() + end),
              buffer.data() + end);
  }
}

struct LogicalCase {
  std::string record;
  bool logical;
  int length;
};

const LogicalCase kLogicalCases[] = {
    {"T", true, 1},      {"t,", true, 1},  {".true. x", true, 6},
    {"F/", true, 1},     {".f)", true, 2}, {"false\n", true, 5},
    {"TRUE\t", true, 4}, {".5", false, 0}, {".", false, 0},
    {"Inf", false, 0},   {"1", false, 0},
};

class LogicalConstants : public testing::TestWithParam<LogicalCase> {};

TEST_P(LogicalConstants, AreRecognisedAndMeasured) {
  const LogicalCase& c = GetParam();
  std::string buffer = padded(c.record);
  const char* start = buffer.data();
  const char* end = start + c.record.size();
  ASSERT_EQ(starts_logical_constant(start, end), c.logical);
  // The end is asked for once the start has been accepted; rows with false carry a length of 0
  // that is not compared.
  if (c.logical) {
    EXPECT_EQ(logical_constant_end(start, end) - start, c.length);
  }
}

INSTANTIATE_TEST_SUITE_P(Logicals, LogicalConstants,
                         testing::ValuesIn(kLogicalCases));

}  // namespace
}  // namespace collect
