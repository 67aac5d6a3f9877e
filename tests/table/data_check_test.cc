// The check reads the two files as collect does and names, for each kind of
// problem, the file, the line, the row and the value.
#include "table/data_check.h"

#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "input/memory_source.h"

namespace collect::table {
namespace {

using Lines = std::vector<std::string>;

// Bundles a source with the name used in messages and the way its records end. The source is held
// by pointer and has to outlive the check; nullptr goes with an `open_failure` set by the caller.
CheckedFile file(ByteSource* source, const char* name,
                 RecordTerminator terminator) {
  CheckedFile checked;
  checked.source = source;
  checked.name = name;
  checked.terminator = terminator;
  return checked;
}

// A pair of files and the problems the check has to find in them, in the order they are met.
struct CheckCase {
  const char* name;
  // The row count, then two column counts. A row takes an identifier, a weight and as many values
  // as the two counts add up to, so "2 1 1" asks for 2 * (2 + 1 + 1) = 8 records. The counts may
  // be spread over several lines, and "3*1" stands for three counts of 1.
  std::string control;
  // One value is read from a record and the rest of that record is ignored. Empty records are
  // passed over, so a line's number and its place in a row can drift apart.
  std::string data;
  // An empty list means that the files read as intended.
  Lines problems;
};

const CheckCase kCases[] = {
    {"AsIntended", "2 1 1\n", "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n", {}},
    {"CountsSpreadAndCommas", "2,\n1\n\n 1 trailing words\n",
     "1\n1\n1\n1\n2\n1\n1\n1\n", {}},
    {"CrLfAndNoFinalLineEnd", "1 1 0\r\n", "7\r\n0.5 \r\n1.5", {}},
    {"RealLookingIdentifier", "1 1 0\n", "7.9\n1\n1\n", {}},
    {"TrailingEmptyLinesAreHarmless", "1 1 0\n", "1\n1\n1\n\n\n", {}},
    {"DecimalComma", "1 2 0\n", "1\n1\n12,5\n3\n",
     {"fort.1000:3: row 1, value 1: \"12,5\": the comma separates values, so "
      "collect reads 12 and ignores the rest of the record (a decimal comma?)"}},
    {"TwoValuesOnARecord", "1 1 0\n", "1 0.5\n1\n2\n",
     {"fort.1000:1: row 1, identifier: the record holds more than one value "
      "(\"1 0.5\"): collect reads 1 and ignores the rest"}},
    {"EmptyLineShiftsAndASurplusRecord", "2 1 0\n",
     "1\n1\n\n5\n2\n1\n6\n7\n",
     {"fort.1000:3: row 1, value 1: an empty record before this value: "
      "collect passes over it, which shifts every later value by one record",
      "fort.1000:8: 1 record after the last row: collect ignores it (the "
      "control file says 2 rows of 1 + 1 + 1 values; a row too many, or "
      "values shifted?)"}},
    {"EmptyLineAndTooFewRecords", "2 1 0\n", "1\n1\n\n5\n2\n1\n",
     {"fort.1000:3: row 1, value 1: an empty record before this value: "
      "collect passes over it, which shifts every later value by one record",
      "fort.1000:7: row 2, value 1: the file ends before this value: collect "
      "stops with 24 (end-of-file during read)"}},
    {"SurplusRecords", "1 1 0\n", "1\n1\n1\n2\n1\n",
     {"fort.1000:4: 2 records after the last row: collect ignores them (the "
      "control file says 1 row of 1 + 1 + 1 values; a row too many, or "
      "values shifted?)"}},
    {"SyntaxError", "1 2 0\n", "1\n1\nx\n2\n",
     {"fort.1000:3: row 1, value 1: \"x\": collect cannot read this value: it "
      "stops with 59 (list-directed I/O syntax error)"}},
    {"ConversionError", "1 1 0\n", "1\n1e400\n2\n",
     {"fort.1000:2: row 1, weight: \"1e400\": collect cannot read this value: "
      "it stops with 64 (input conversion error)"}},
    {"IdentifierOutOfRange", "1 1 0\n", "2147483648\n1\n2\n",
     {"fort.1000:1: row 1, identifier: \"2147483648\": collect cannot read "
      "this value: it stops with 64 (input conversion error)"}},
    {"QuotedValue", "1 1 0\n", "1\n1\n\"2\"\n",
     {"fort.1000:3: row 1, value 1: \"\"2\"\": collect cannot read this "
      "value: it stops with 64 (input conversion error)"}},
    {"LastLineEndsInTwoCrs", "1 1 0\n", "1\n1\n2\r\r",
     {"fort.1000:3: row 1, value 1: \"2\r\": collect cannot read this value: "
      "it stops with 59 (list-directed I/O syntax error); the line ends in a "
      "CR that is not part of a CR LF line end (a last line without its LF?)"}},
    {"NullAndSlash", "1 2 0\n", "1\n,\n/\n2\n",
     {"fort.1000:2: row 1, weight: a null value (an empty field before a "
      "comma): collect leaves the value at 0",
      "fort.1000:3: row 1, value 1: a slash: collect ends the read there and "
      "leaves the value at 0"}},
    {"RepeatCount", "1 1 0\n", "1\n2*1\n3\n",
     {"fort.1000:2: row 1, weight: a repeat count: collect reads one value "
      "from it and ignores the rest of the record"}},
    {"EndOfFileMark", "1 1 0\n", "1\n1\n\x1A\n2\n",
     {"fort.1000:3: row 1, value 1: the file ends before this value: collect "
      "stops with 24 (end-of-file during read)"}},
    {"EmptyDataFile", "1 1 0\n", "",
     {"fort.1000:1: row 1, identifier: the file ends before this value: "
      "collect stops with 24 (end-of-file during read)"}},
    {"TooFewCounts", "2 1\n", "",
     {"fort.333:2: the second column count: collect stops with 24 "
      "(end-of-file during read)"}},
    {"CountNotInteger", "2 x 1\n", "",
     {"fort.333:1: the first column count: collect cannot read this value: it "
      "stops with 59 (list-directed I/O syntax error)"}},
    {"EmptyControlFile", "", "",
     {"fort.333:1: no counts: collect stops with 24 (end-of-file during read)"}},
    {"CountLeftUnset", "1 /\n", "",
     {"fort.333:1: the first column count is left unset by a slash: collect "
      "reads no number for it"}},
    {"NegativeRows", "-2 1 0\n", "",
     {"fort.333:1: the row count -2 is below 0: collect reads no row"}},
    {"RepeatedCounts", "3*1\n", "1\n1\n1\n1\n", {}},
    {"FinalLineWithoutLineEnd", "1 1 0", "1\n1\n2\r", {}},
    {"MarkBeforeCounts", "\xEF\xBB\xBF" "1 1 0\n", "",
     {"fort.333:1: the row count: collect cannot read this value: it stops "
      "with 59 (list-directed I/O syntax error)"}},
};

// Has to stand in the namespace of CheckCase for the framework to find it; otherwise a failure
// would print the case as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, NamesEachProblemWhereCollectMeetsIt) {
  const CheckCase& c = GetParam();
  MemorySource control(c.control);
  // The small chunk makes lines and values of the data file straddle reads, so a scan that relied
  // on whole lines in one buffer would fail.
  MemorySource data(c.data, 3);
  CheckReport report = check_files(file(&control, "fort.333", RecordTerminator::kLF),
                                   file(&data, "fort.1000", RecordTerminator::kLF), 20);
  // A failure of the control file is named with its message number only
  // as far as the case spells it out.
  ASSERT_EQ(report.problems.size(), c.problems.size()) << ::testing::PrintToString(report.problems);
  // The sizes were asserted equal above, which keeps both indexes in range. Comparing prefixes
  // lets a report go on after the expected text.
  for (size_t i = 0; i < c.problems.size(); ++i)
    EXPECT_EQ(report.problems[i].substr(0, c.problems[i].size()), c.problems[i]);
  // The limit of 20 is far above the two problems a case has at most, so the check must not report
  // that it was cut short.
  EXPECT_FALSE(report.stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Check, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<CheckCase>& info) {
      // The framework requires names that are unique and made of letters, digits and underscores,
      // hence the case names without blanks.
      return std::string(info.param.name);
    });

// Each of the three rows has a stray word on its identifier line, so there are three problems to
// find, one more than the limit of 2.
TEST(CheckLimit, StopsAfterTheLimit) {
  MemorySource control("3 1 0\n");
  MemorySource data("1 x\n1\n1\n2 x\n1\n1\n3 x\n1\n1\n");
  CheckReport report = check_files(file(&control, "c", RecordTerminator::kLF),
                                   file(&data, "d", RecordTerminator::kLF), 2);
  EXPECT_EQ(report.problems.size(), 2u);
  // Tells a list that was cut off from one that happens to be complete.
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.problems[1].substr(0, 20), "d:4: row 2, identifi");
}

TEST(CheckFiles, AFileThatCannotBeOpenedMattersOnlyWhenRead) {
  // With a row count of 0 no record of the data file is needed, so its failure to open is no
  // problem.
  MemorySource control("0 1 0\n");
  CheckedFile data = file(nullptr, "d", RecordTerminator::kLF);
  data.open_failure = "cannot be opened";
  CheckReport report =
      check_files(file(&control, "c", RecordTerminator::kLF), data, 20);
  EXPECT_TRUE(report.problems.empty());
  // One row makes the same data file necessary, and now the failure is reported, without a line
  // number as no line was reached.
  MemorySource rows("1 1 0\n");
  report = check_files(file(&rows, "c", RecordTerminator::kLF), data, 20);
  EXPECT_EQ(report.problems, Lines{"d: cannot be opened"});
  // Without the control file the counts are unknown. Its failure is then the only problem listed,
  // although the data file cannot be opened either.
  CheckedFile control_missing = file(nullptr, "c", RecordTerminator::kLF);
  control_missing.open_failure = "cannot be opened";
  report = check_files(control_missing, data, 20);
  EXPECT_EQ(report.problems, Lines{"c: cannot be opened"});
}

// With kCR a lone carriage return ends a record, where under kLF it would be part of the record's
// text and the three values would run together on one line.
TEST(CheckTerminator, CrRecordsAsTheSettingSays) {
  MemorySource control("1 1 0\r");
  MemorySource data("1\r0.5\r2\r");
  CheckReport report = check_files(file(&control, "c", RecordTerminator::kCR),
                                   file(&data, "d", RecordTerminator::kCR), 20);
  // The streamed text is evaluated only on failure, so the index is not used on an empty list.
  EXPECT_TRUE(report.problems.empty()) << report.problems[0];
  // The report also carries the counts from the control file: one row, and 1 + 0 value columns.
  EXPECT_EQ(report.rows, 1);
  EXPECT_EQ(report.columns, 1);
}

}  // namespace
}  // namespace collect::table
