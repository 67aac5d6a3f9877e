// The check reads the two files through collect's own read statement and
// names, for each kind of problem, the file, the line, the row and the
// value.
#include "table/data_check.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "input/memory_source.h"
#include "input/testing_hooks.h"

namespace collect::table {
namespace {

using Lines = std::vector<std::string>;

// The two units read from bytes in memory, by default with a small buffer
// and short reads, so that records cross refills; large files with whole
// reads, so that collect's run loops read most of their values.
class UnitsInMemory {
 public:
  // Only the data is cut into short reads of chunk bytes; the buffer size holds for both units.
  // With 16 and 3 a record of a few characters is often split between reads, which tests that line
  // numbers and quoted texts survive a refill.
  UnitsInMemory(std::string control, std::string data,
                RecordTerminator terminator = RecordTerminator::kLF,
                size_t buffer = 16, size_t chunk = 3)
      : control_(std::move(control)), data_(std::move(data), chunk) {
    // EXPECT is used because gtest's ASSERT macros return from the function and cannot be used in
    // a constructor. The unit is given the address of the member, so this object has to live until
    // the check is done.
    EXPECT_EQ(connect_unit_to_source_for_testing(333, &control_, terminator,
                                                 buffer, "fort.333"),
              0);
    EXPECT_EQ(connect_unit_to_source_for_testing(1000, &data_, terminator,
                                                 buffer, "fort.1000"),
              0);
  }
  // The two names are the ones the units were connected under, and each expected problem starts
  // with one of them. The default limit of 20 lies well above what any case here reports.
  CheckReport check(int limit = 20) {
    return check_files("fort.333", "fort.1000", limit);
  }

 private:
  // The sources own the bytes that the connected units read.
  MemorySource control_;
  MemorySource data_;
};

// An empty list of problems means that the files must pass without a word. Otherwise the list
// gives the start of each report, in the order in which collect would meet the problems.
struct CheckCase {
  const char* name;
  std::string control;
  std::string data;
  Lines problems;
};

// The control file holds the row count and two column counts, and a row takes one record each for
// identifier, weight and values. "2 1 1" thus means two rows of 1 + 1 + 2 = 4 records, the eight
// lines of AsIntended. Line numbers count empty records too, though collect passes over them. One
// CR before a line end or the end of the file belongs to the line end, so "2\r" reads as 2 while
// "2\r\r" keeps a CR and fails.
const CheckCase kCases[] = {
    {"AsIntended", "2 1 1\n", "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n", {}},
    {"CountsSpreadAndCommas", "2,\n1\n\n 1 trailing words\n",
     "1\n1\n1\n1\n2\n1\n1\n1\n", {}},
    {"CrLfAndNoFinalLineEnd", "1 1 0\r\n", "7\r\n0.5 \r\n1.5", {}},
    {"WholeIdentifierInExponentForm", "1 1 0\n",
     "1.000000000000000000e+03\n1\n1\n", {}},
    {"IdentifierWithAFraction", "1 1 0\n", "7.9\n1\n1\n",
     {"fort.1000:1: row 1, identifier: \"7.9\" is not an integer: collect "
      "reads 7 without a word"}},
    // A deleted weight line: row 2's identifier record holds its weight.
    {"ShiftAfterARowReadAsIntended", "3 1 0\n",
     "1\n0.5\n2\n2\n2\n3\n0.25\n3\n",
     {"fort.1000:7: row 3, identifier: \"0.25\" is not an integer: collect "
      "reads 0 without a word; the records have shifted since row 2 (line "
      "4), the last read as intended: a line deleted or repeated there?",
      "fort.1000:9: row 3, value 1: the file ends before this value: "
      "collect stops with 24 (end-of-file during read)"}},
    {"PairReadAsItsFirstNumber", "1 1 0\n", "1\n1\n(1.5,2)\n",
     {"fort.1000:3: row 1, value 1: a parenthesised pair: collect reads 1.5 "
      "and passes over the second number"}},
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
      "collect passes over it, so it changes nothing unless it stands in "
      "place of a value, which shifts every later value by one record",
      "fort.1000:8: 1 record after the last row: collect ignores it (the "
      "control file says 2 rows of 1 + 1 + 1 values; a row too many, or "
      "values shifted?)"}},
    {"EmptyLineAndTooFewRecords", "2 1 0\n", "1\n1\n\n5\n2\n1\n",
     {"fort.1000:3: row 1, value 1: an empty record before this value: "
      "collect passes over it, so it changes nothing unless it stands in "
      "place of a value, which shifts every later value by one record",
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
     {"fort.1000:3: row 1, value 1: \"2\\r\": collect cannot read this "
      "value: it stops with 59 (list-directed I/O syntax error); the line ends "
      "in two CRs: collect drops one as part of the line end and reads the "
      "other as part of the value"}},
    {"CrCrLfInsideTheFile", "1 2 0\n", "1\n1\n2\r\r\n3\n",
     {"fort.1000:3: row 1, value 1: \"2\\r\": collect cannot read this "
      "value: it stops with 59 (list-directed I/O syntax error); the line ends "
      "in two CRs: collect drops one as part of the line end and reads the "
      "other as part of the value"}},
    // Lines ended by a CR alone are one record: the CRs are shown escaped,
    // so that the report's line is not overwritten on a terminal.
    {"CrAloneEndsNoRecord", "1 1 0\n", "1\n1\n5\r6\r\n",
     {"fort.1000:3: row 1, value 1: \"5\\r6\": collect cannot read this "
      "value: it stops with 59 (list-directed I/O syntax error); the record "
      "holds a CR: lines ended by a CR alone are one record to collect, which "
      "ends records at LF"}},
    // Empty records right before a value that fails are named as well.
    {"EmptyRecordsBeforeTheEnd", "1 1 0\n", "1\n1\n\n \n",
     {"fort.1000:3: row 1, value 1: 2 empty records before this value: "
      "collect passes over them, so they change nothing unless they stand in "
      "place of values, each of which shifts every later value by one record",
      "fort.1000:5: row 1, value 1: the file ends before this value: collect "
      "stops with 24 (end-of-file during read)"}},
    {"EmptyRecordBeforeASyntaxError", "1 1 0\n", "1\n1\n\nx\n",
     {"fort.1000:3: row 1, value 1: an empty record before this value: "
      "collect passes over it, so it changes nothing unless it stands in "
      "place of a value, which shifts every later value by one record",
      "fort.1000:4: row 1, value 1: \"x\": collect cannot read this value: "
      "it stops with 59 (list-directed I/O syntax error)"}},
    {"EmptyRecordBeforeAConversionError", "1 1 0\n", "1\n\n1e400\n2\n",
     {"fort.1000:2: row 1, weight: an empty record before this value: "
      "collect passes over it, so it changes nothing unless it stands in "
      "place of a value, which shifts every later value by one record",
      "fort.1000:3: row 1, weight: \"1e400\": collect cannot read this "
      "value: it stops with 64 (input conversion error)"}},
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

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of CheckCase. A
// failure then shows the case's name instead of the contents of the struct.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

// Holds nothing of its own; it only ties the tests to their type of parameter.
class Check : public ::testing::TestWithParam<CheckCase> {};

TEST_P(Check, NamesEachProblemWhereCollectMeetsIt) {
  const CheckCase& c = GetParam();
  // The temporary lives to the end of this statement, which covers the whole check, and the report
  // outlives it.
  CheckReport report = UnitsInMemory(c.control, c.data).check();
  // A failure of the control file is named with its message number only
  // as far as the case spells it out.
  ASSERT_EQ(report.problems.size(), c.problems.size())
      << ::testing::PrintToString(report.problems);
  // Only the start of each report is compared, up to the length of the expected text. The check on
  // the sizes above is what makes indexing both lists by i valid.
  for (size_t i = 0; i < c.problems.size(); ++i)
    EXPECT_EQ(report.problems[i].substr(0, c.problems[i].size()), c.problems[i]);
  // With a limit of 20, no case may end because of the limit.
  EXPECT_FALSE(report.stopped);
}

// gtest accepts only letters, digits and underscores in these names and wants each one once, so a
// new case needs a name of that kind.
INSTANTIATE_TEST_SUITE_P(
    Cases, Check, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<CheckCase>& info) {
      return std::string(info.param.name);
    });

TEST(CheckLimit, StopsAfterTheLimit) {
  // Each of the three identifier records holds two values, which makes three problems in all. With
  // a limit of 2 the third is not reported, and stopped tells the caller that the list is cut
  // short.
  CheckReport report =
      UnitsInMemory("3 1 0\n", "1 x\n1\n1\n2 x\n1\n1\n3 x\n1\n1\n").check(2);
  EXPECT_EQ(report.problems.size(), 2u);
  EXPECT_TRUE(report.stopped);
  EXPECT_EQ(report.problems[1].substr(0, 30), "fort.1000:4: row 2, identifier");
}

TEST(CheckTerminator, CrRecordsAsTheSettingSays) {
  // With LF as the terminator these bytes would be a single record, as in CrAloneEndsNoRecord;
  // here each CR ends one, which gives the three records of the row.
  CheckReport report =
      UnitsInMemory("1 1 0\r", "1\r0.5\r2\r", RecordTerminator::kCR).check();
  // The streamed part is evaluated only when the expectation fails, and then there is a first
  // problem to show.
  EXPECT_TRUE(report.problems.empty()) << report.problems[0];
  EXPECT_EQ(report.rows, 1);
  EXPECT_EQ(report.columns, 1);
}

TEST(QuotedText, ShowsControlCharactersAsEscapes) {
  // Characters with a short escape use it and others are written as \x with two lower-case digits,
  // so a report stays on one line.
  EXPECT_EQ(quoted_text("a\rb\tc\nd\x1b\x7f"), "\"a\\rb\\tc\\nd\\x1b\\x7f\"");
  std::string cut(1, '"');
  cut.append(40, '7').append("...\"");
  // With 41 characters, one more than is shown, the text is already cut; the dots stand inside the
  // closing quote.
  EXPECT_EQ(quoted_text(std::string(41, '7')), cut);
}

// A file of 2,000 rows of an identifier, a weight and 29 values, one line
// each (62,000 lines), as a converter writes it; row r starts at line
// 31 (r - 1) + 1.
constexpr int kRows = 2000;
// One identifier, one weight and 29 values. The "2000 29 0" of the control file and the line
// numbers in kLineFaults are written out by hand and must change together with this.
constexpr int kRowLines = 31;

// Each number follows from its row and position alone, so the texts quoted in kLineFaults can be
// worked out. Weights run from 0.1000 to 0.9999 and values end in .10 to .99, so none of them is
// an integer. Any of them that slips into an identifier's place is therefore noticed.
Lines written_rows() {
  Lines lines;
  for (int row = 1; row <= kRows; ++row) {
    lines.push_back(std::to_string(row));
    // Row 1000 gets 1000 + 7000 % 9000 = 8000, hence "0.8000", and row 1001 gets "0.8007". These
    // are the texts two of the faults below expect.
    lines.push_back("0." + std::to_string(1000 + row * 7 % 9000));
    // Runs from 1 to 29. For row 1000 and value 29 the whole part is 30 - 40 = -10 and the
    // fraction 10 + 29000 % 90 = 30, which is the "-10.30" that DuplicatedValue expects.
    for (int value = 1; value < kRowLines - 1; ++value)
      lines.push_back(std::to_string(row % 97 - 40) + "." +
                      std::to_string(10 + (row * value) % 90));
  }
  return lines;
}

// The last line gets its LF too, and an empty string in the list becomes an empty record.
std::string joined(const Lines& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

int64_t row_of_line(int64_t line) { return (line - 1) / kRowLines + 1; }

// One fault made in the otherwise correct file, and how each report of it must start.
struct LineFault {
  const char* name;
  int line;  // the line the fault is made at (from 1)
  // The copy or the empty line goes in before the given line, which moves that line and all after
  // it down by one.
  enum Kind { kDeleted, kDuplicated, kEmptyInserted, kReplaced } kind;
  Lines problems;  // each problem's start
  // Last and with a default, so that the other kinds can leave it out.
  const char* text = "";  // the line's new text, for kReplaced
};

const LineFault kLineFaults[] = {
    {"DeletedValue", 30976, LineFault::kDeleted,
     {"fort.1000:31001: row 1001, identifier: \"0.8007\" is not an integer: "
      "collect reads 0 without a word; the records have shifted since row "
      "1000 (line 30970), the last read as intended",
      "fort.1000:62000: row 2000, value 29: the file ends before this value: "
      "collect stops with 24"}},
    {"DeletedIdentifier", 30970, LineFault::kDeleted,
     {"fort.1000:30970: row 1000, identifier: \"0.8000\" is not an integer: "
      "collect reads 0 without a word; the records have shifted since row 999 "
      "(line 30939), the last read as intended",
      "fort.1000:62000: row 2000, value 29: the file ends before this value"}},
    {"DuplicatedValue", 30976, LineFault::kDuplicated,
     {"fort.1000:31001: row 1001, identifier: \"-10.30\" is not an integer: "
      "collect reads -10 without a word; the records have shifted since row "
      "1000 (line 30970), the last read as intended",
      "fort.1000:62001: 1 record after the last row: collect ignores it"}},
    {"InsertedEmptyLine", 30976, LineFault::kEmptyInserted,
     {"fort.1000:30976: row 1000, value 5: an empty record before this "
      "value: collect passes over it, so it changes nothing unless it stands "
      "in place of a value"}},
    // Amid a row's run of values, which collect's run loops read.
    {"DecimalCommaAmidValues", 30976, LineFault::kReplaced,
     {"fort.1000:30976: row 1000, value 5: \"12,5\": the comma separates "
      "values, so collect reads 12"},
     "12,5"},
    {"TwoValuesAmidValues", 30990, LineFault::kReplaced,
     {"fort.1000:30990: row 1000, value 19: the record holds more than one "
      "value (\"1 2\")"},
     "1 2"},
    {"SyntaxErrorAmidValues", 30999, LineFault::kReplaced,
     {"fort.1000:30999: row 1000, value 28: \"1.5x\": collect cannot read "
      "this value: it stops with 59"},
     "1.5x"},
};

// A fixture of its own because its parameter type differs from that of Check.
class LineFaults : public ::testing::TestWithParam<LineFault> {};

// As for CheckCase, this has to share the namespace of its type to be found.
void PrintTo(const LineFault& c, std::ostream* out) { *out << c.name; }

// A deleted, duplicated, inserted or mistyped line is named within the row
// where it happened (its first line, the last row read as intended), not at the end
// of the file where collect's 24 or its silence comes from.
TEST_P(LineFaults, AreNamedWithinTheirRow) {
  const LineFault& c = GetParam();
  Lines lines = written_rows();
  // Inserting or erasing makes this iterator invalid. That does no harm as long as a fault has a
  // single kind, so that just one of the four branches below uses it.
  const auto at = lines.begin() + (c.line - 1);
  if (c.kind == LineFault::kDeleted) lines.erase(at);
  if (c.kind == LineFault::kDuplicated) lines.insert(at, *at);
  if (c.kind == LineFault::kEmptyInserted) lines.insert(at, "");
  if (c.kind == LineFault::kReplaced) *at = c.text;
  // A buffer of 8192 bytes and no bound on the length of a read, unlike the small defaults, keep
  // long runs of values whole in the buffer. That is what brings collect's run loops into play.
  CheckReport report =
      UnitsInMemory("2000 29 0\n", joined(lines), RecordTerminator::kLF, 8192,
                    SIZE_MAX)
          .check();
  // Each fault expects at least one report, so passing this also guarantees the first problem read
  // below.
  ASSERT_EQ(report.problems.size(), c.problems.size())
      << ::testing::PrintToString(report.problems);
  for (size_t i = 0; i < c.problems.size(); ++i)
    EXPECT_EQ(report.problems[i].substr(0, c.problems[i].size()), c.problems[i]);
  // One of the lines the first problem names lies in the row of the fault:
  // the line it is reported at, or the last line read as intended.
  const std::string& first = report.problems[0];
  // The line number follows the first colon, and stoll stops at the colon after it:
  // "fort.1000:31001: row" gives 31001, which is row 1001.
  std::vector<int64_t> rows = {
      row_of_line(std::stoll(first.substr(first.find(':') + 1)))};
  // Only reports of a shift name a second line; the 6 below skips the length of "(line ".
  const size_t named = first.find("(line ");
  if (named != std::string::npos)
    rows.push_back(row_of_line(std::stoll(first.substr(named + 6))));
  // For DeletedValue the report stands at row 1001, and only the last line read as intended,
  // 30970, leads to row 1000. For DeletedIdentifier it is the other way round: the report's own
  // line is in row 1000 and the named one in row 999.
  EXPECT_NE(std::find(rows.begin(), rows.end(), row_of_line(c.line)), rows.end())
      << first;
}

// These names follow the same gtest rule as those of Check, but need to be unique only within this
// suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineFaults, ::testing::ValuesIn(kLineFaults),
    [](const ::testing::TestParamInfo<LineFault>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace collect::table
