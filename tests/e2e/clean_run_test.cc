// Runs that meet no failure: exactly the result lines on standard output,
// nothing on standard error, status 0, and the input files as they were.
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Ends each text with a line feed, the last one included, and gives an empty string for no texts.
// Cases about other terminators or a missing last one therefore spell out their bytes.
std::string lines(const std::vector<std::string>& texts) {
  std::string joined;
  for (const std::string& text : texts) joined += text + "\n";
  return joined;
}

// Twelve characters, the width of a result line, with a blank where a minus sign would stand.
const std::string kZero = " 0.00000E+00";

// One run: the two input files, extra environment settings and the whole of standard output. An
// absent data value means that no file is written, which differs from an empty file; it suits
// cases with no rows to read.
struct CleanCase {
  const char* name;
  std::string control;
  std::optional<std::string> data;  // no data file when empty
  Env env;
  std::string out;

  friend void PrintTo(const CleanCase& c, std::ostream* os) { *os << c.name; }
};

// The table is built on the first call and lives until exit, so the returned reference stays
// valid. A control text holds the row count and then two counts whose sum is the number of
// columns. In the data each row takes one record for its identifier, one for its weight and one
// for each column, so a case with a changed column count needs its records changed too.
const std::vector<CleanCase>& clean_cases() {
  // TwoRowExample has 1 + 1 = 2 columns and a total weight of 0.5 + 1.5 = 2. Its means are (0.5 *
  // 1 + 1.5 * 3) / 2 = 2.5 and (0.5 * 2 + 1.5 * 4) / 2 = 3.5. In NullWeightAndNullValue the first
  // row weighs 0, so its 8.0 values add nothing and the second column gives 2 * 6 / 2 = 6.
  static const std::vector<CleanCase> cases = {
      {"TwoRowExample",
       "2 1 1\n",
       lines({"101", "0.5", "1.0", "2.0", "102", "1.5", "3.0", "4.0"}),
       {},
       lines({" 2.50000E+00", " 3.50000E+00"})},
      {"ThreeColumnsAreThirtyNineBytes",
       "1 3 0\n",
       lines({"1", "2.0", "1", "-0.5", "1234.5678"}),
       {},
       lines({" 1.00000E+00", "-5.00000E-01", " 1.23457E+03"})},
      {"NoRowsNeedNoDataFile",
       "0 1 1\n",
       std::nullopt,
       {},
       lines({kZero, kZero})},
      {"NegativeRowCountNeedsNoDataFile",
       "-5 0 3\n",
       std::nullopt,
       {},
       lines({kZero, kZero, kZero})},
      // nn + np = 0: no line, but two records per row are still read.
      {"NoColumnsStillReadsTheRows",
       "2 2 -2\n",
       lines({"1", "1", "2", "1"}),
       {},
       ""},
      // 2147483647 + 1 wraps around to a negative column count.
      {"ColumnSumWrapsAround", "1 2147483647 1\n", lines({"1", "1.0"}), {}, ""},
      {"NegativeColumnCountWithPositiveSum",
       "1 -1 3\n",
       lines({"1", "2.0", "3.0", "4.0"}),
       {},
       lines({" 3.00000E+00", " 4.00000E+00"})},
      {"CountsSpreadOverRecordsAndTrailingTextIgnored",
       "1\n\n  1,\n0 junk\n",
       lines({"9", "1.0", "6.5"}),
       {},
       lines({" 6.50000E+00"})},
      // Identifiers are read but unused: equal ones and 7.9 are accepted.
      {"IdentifiersAreOnlyRead",
       "2 1 0\n",
       lines({"7", "1.0", "1.0", "7.9", "1.0", "3.0"}),
       {},
       lines({" 2.00000E+00"})},
      {"FurtherValuesOnARecordAndSurplusRecordsIgnored",
       "1 2 0 99 99\n9 9\n",
       lines({"1 5", "2.0 7", "3.0,8", "4.0 x", "surplus", "1.0"}),
       {},
       lines({" 3.00000E+00", " 4.00000E+00"})},
      // A null weight stays 0; a null value stays 0 before weighting.
      {"NullWeightAndNullValue",
       "2 2 0\n",
       lines({"1", ",", "8.0", "8.0", "2", "2.0", ",", "6.0"}),
       {},
       lines({kZero, " 6.00000E+00"})},
      {"NullCountsAreZero", ", 1 1\n", std::nullopt, {}, lines({kZero, kZero})},
      {"SlashLeavesTheLastCountsZero",
       "1 2 /\n",
       lines({"1", "2.0", "1.0", "3.0"}),
       {},
       lines({" 1.00000E+00", " 3.00000E+00"})},
      {"SlashBeforeEveryCountMeansNothingToDo", "/\n", std::nullopt, {}, ""},
      // Weighted 3 and -2, total -1: positive values, a negative mean.
      {"RepeatCountFillsTheCounts",
       "3*1\n",
       lines({"1", "2.0", "3.0", "5.0"}),
       {},
       lines({" 3.00000E+00", " 5.00000E+00"})},
      {"TabsAndCommasSeparateTheCounts",
       "1,\t1 ,0\n",
       lines({"1", "2.0", "3.0"}),
       {},
       lines({" 3.00000E+00"})},
      {"SlashForAValueLeavesItZero",
       "1 2 0\n",
       lines({"1", "2.0", "/", "5.0"}),
       {},
       lines({kZero, " 5.00000E+00"})},
      {"ParenthesisedPairGivesItsFirstNumber",
       "1 1 0\n",
       lines({"1", "(2.0, 7.5)", "3.0"}),
       {},
       lines({" 3.00000E+00"})},
      {"ExponentLettersDAndQ",
       "1 2 0\n",
       lines({"1", "1.0", "1.5D1", "2.5q-1"}),
       {},
       lines({" 1.50000E+01", " 2.50000E-01"})},
      {"NegativeTotalWeightReversesTheSign",
       "2 1 0\n",
       lines({"1", "3.0", "1.0", "2", "-4.0", "0.5"}),
       {},
       lines({"-1.00000E+00"})},
      {"ZeroTotalWeightGivesInfinitiesAndNaN",
       "2 3 0\n",
       lines({"1", "1.0", "1.0", "-1.0", "1.0", "2", "-1.0", "-1.0", "1.0",
              "1.0"}),
       {},
       lines({"    Infinity", "   -Infinity", "         NaN"})},
      {"InfiniteWeightTimesNullValueIsNaN",
       "1 2 0\n",
       lines({"1", "Infinity", ",", "1.0"}),
       {},
       lines({"         NaN", "         NaN"})},
      // Below the least normal binary64 a weight or value acts as zero.
      {"SubnormalWeightAndValueActAsZero",
       "2 2 0\n",
       lines({"1", "1e-310", "5.0", "5.0", "2", "1.0", "1e-310", "2.0"}),
       {},
       lines({kZero, " 2.00000E+00"})},
      {"ProductBelowLeastNormalBecomesZero",
       "1 1 0\n",
       lines({"1", "1e-200", "1e-200"}),
       {},
       lines({kZero})},
      {"CarriageReturnsBeforeLineFeedsAreDropped",
       "2 1 1\r\n",
       "101\r\n0.5\r\n1.0\r\n2.0\r\n102\r\n1.5\r\n3.0\r\n4.0\r\n",
       {},
       lines({" 2.50000E+00", " 3.50000E+00"})},
      {"NoTerminatorAfterTheLastRecords",
       "1 1 0",
       "1\n1.0\n2.5",
       {},
       lines({" 2.50000E+00"})},
      {"CarriageReturnTerminatorForAllFiles",
       "1 1 0\r",
       "1\r2.0\r8.0\r",
       {{"FOR_FMT_TERMINATOR", "CR"}},
       lines({" 8.00000E+00"})},
      {"TerminatorSettingsLeaveStandardOutputAlone",
       "1 1 0\n",
       lines({"1", "1.0", "1.0"}),
       {{"FOR_FMT_TERMINATOR", "CRLF"}},
       lines({" 1.00000E+00"})},
      {"BufferedSwitchAloneChangesNothingOnStandardOutput",
       "1 1 0\n",
       lines({"1", "1.0", "1.0"}),
       {{"FORT_BUFFERED", "yes"}},
       lines({" 1.00000E+00"})},
      {"BufferedStandardOutputStillWritesEveryLine",
       "1 2 0\n",
       lines({"1", "1.0", "1.0", "2.0"}),
       {{"FORT_BUFFER_STDOUT", "yes"}},
       lines({" 1.00000E+00", " 2.00000E+00"})},
      {"RecordLengthOfTwelveOrZeroFits",
       "1 1 0\n",
       lines({"1", "1.0", "1.0"}),
       {{"FORT_FMT_RECL", "12"}},
       lines({" 1.00000E+00"})},
      {"RecordLengthZeroMeansNoLimit",
       "1 1 0\n",
       lines({"1", "1.0", "1.0"}),
       {{"FORT_FMT_RECL", "0"}},
       lines({" 1.00000E+00"})},
      {"SizeSettingsChangeNoLine",
       "1 1 0\n",
       lines({"1", "1.0", "1.0"}),
       {{"FORT_BLOCKSIZE", "1"}, {"FORT_BUFFERCOUNT", "127"}},
       lines({" 1.00000E+00"})},
  };
  // The zero-total case above depends on dividing each weighted value before adding. Its columns
  // have the terms 1/0 and 1/0, then -1/0 and -1/0, then 1/0 and -1/0, which add up to Infinity,
  // -Infinity and NaN. With the infinite weight, the null value gives Infinity * 0 and the other
  // gives Infinity / Infinity, so both means are NaN.
  return cases;
}

class CleanRunTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanRunTest, WritesExactlyTheLinesAndLeavesTheInputsAlone) {
  const CleanCase& c = GetParam();
  TempDir dir;
  dir.write("fort.333", c.control);
  if (c.data) dir.write("fort.1000", *c.data);
  // Both snapshots are taken after the test's own writes and before the run, so a difference found
  // later comes from the run itself.
  const FileSnapshot control = FileSnapshot::of(dir.file("fort.333"));
  const FileSnapshot data = FileSnapshot::of(dir.file("fort.1000"));

  RunOptions options;
  options.env = c.env;
  RunResult result = run_collect(dir, options);

  // The error text is attached so that a failed status check also shows what the program reported.
  EXPECT_EQ(result.how_it_ended(), "status 0") << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, c.out);
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.333")) == control);
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.1000")) == data);
  // For a case without data this catches a run that creates the file, for example by opening it
  // for writing.
  EXPECT_EQ(dir.exists("fort.1000"), c.data.has_value());
}

// The case name becomes the test name's suffix, so it must be unique in the table and made of
// characters that GoogleTest accepts, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Runs, CleanRunTest, ::testing::ValuesIn(clean_cases()),
                         [](const auto& info) { return info.param.name; });

// The files that FORT333 and FORT1000 name, with the name rule's trimming,
// "~/" expansion and relative names.
TEST(CleanRunNamesTest, EnvironmentNamesTheInputFiles) {
  // The paths say where the test puts the files and env says what the program is told; a case
  // passes when the name rule leads from the second to the first.
  struct Case {
    const char* name;
    std::string control_path;  // relative to the run's directory
    std::string data_path;
    Env env;  // "{dir}" stands for the run's directory
  };
  // In Relative the blanks around rows/week7.txt are dropped and the rest is taken from the run's
  // directory. In HomeExpanded, "~/ctl" with HOME set to {dir}/home leads to {dir}/home/ctl.
  const std::vector<Case> cases = {
      {"Relative",
       "ctl.txt",
       "rows/week7.txt",
       {{"FORT333", "ctl.txt"}, {"FORT1000", "  rows/week7.txt "}}},
      {"Absolute",
       "abs-ctl",
       "abs-data",
       {{"FORT333", "{dir}/abs-ctl"}, {"FORT1000", "{dir}/abs-data"}}},
      {"HomeExpanded",
       "home/ctl",
       "home/data",
       {{"HOME", "{dir}/home"}, {"FORT333", "~/ctl"}, {"FORT1000", "~/data"}}},
      // Only spaces are trimmed: the tabs belong to the names.
      {"TabsKept",
       "\tctl\t",
       "\tdata",
       {{"FORT333", " \tctl\t  "}, {"FORT1000", "\tdata "}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.make_directory("rows");
    dir.make_directory("home");
    dir.write(c.control_path, "1 1 0\n");
    dir.write(c.data_path, lines({"1", "2.0", "3.5"}));
    RunOptions options;
    // The directory's path is known only once TempDir exists, so the placeholder is replaced here
    // and not in the table.
    for (const auto& [name, value] : c.env)
      options.env.push_back({name, expand(value, dir.path(), 0)});
    RunResult result = run_collect(dir, options);
    EXPECT_EQ(result.how_it_ended(), "status 0") << result.err;
    EXPECT_EQ(result.err, "");
    // The mean is 2.0 * 3.5 / 2.0 = 3.5. No fort.333 or fort.1000 is written here, so the default
    // names cannot produce this line.
    EXPECT_EQ(result.out, lines({" 3.50000E+00"}));
  }
}

// Beyond 1000 rows and 200 columns the tables follow the data: 1001 rows
// of weight 1 whose value in column j is j give the mean j.
TEST(CleanRunSizeTest, MoreRowsAndColumnsThanTheClassicLimits) {
  constexpr int kRows = 1001;
  constexpr int kColumns = 201;
  TempDir dir;
  // The counts 200 and 1 add up to kColumns; change them together.
  dir.write("fort.333", std::to_string(kRows) + " 200 1\n");
  std::string data;
  for (int row = 1; row <= kRows; ++row) {
    // Identifier and weight come first, then 201 values: 203 records a row.
    data += std::to_string(row) + "\n1.0\n";
    for (int column = 1; column <= kColumns; ++column)
      data += std::to_string(column) + ".0\n";
  }
  dir.write("fort.1000", data);
  std::string expected;
  for (int column = 1; column <= kColumns; ++column) {
    char text[32];
    // The same layout as a result line: 201 becomes " 2.01000E+02". Dividing by 1001 leaves small
    // rounding errors in the sums, but they vanish at six significant digits, so the text can be
    // compared exactly.
    std::snprintf(text, sizeof text, "%12.5E\n", static_cast<double>(column));
    expected += text;
  }
  RunResult result = run_collect(dir);
  EXPECT_EQ(result.how_it_ended(), "status 0") << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, expected);
}

// The bundled example, run from a copy of its directory.
TEST(CleanRunExampleTest, TwoRowExampleGivesItsTwoMeans) {
  TempDir dir;
  // COLLECT_SOURCE_DIR comes from the build. The example's files must keep giving the means
  // expected below, which are also those of TwoRowExample.
  const std::string example =
      std::string(COLLECT_SOURCE_DIR) + "/examples/two-rows/";
  dir.write("fort.333", TempDir::read_file(example + "fort.333"));
  dir.write("fort.1000", TempDir::read_file(example + "fort.1000"));
  RunResult result = run_collect(dir);
  EXPECT_EQ(result.how_it_ended(), "status 0") << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, lines({" 2.50000E+00", " 3.50000E+00"}));
}

// Arguments are stored but not used.
TEST(CleanRunArgumentsTest, ArgumentsAreIgnored) {
  TempDir dir;
  // No rows and one column: the run needs no data file and prints a single zero line, so any
  // effect of the arguments would show in the output.
  dir.write("fort.333", "0 1 0\n");
  RunOptions options;
  options.arguments = {"--help", "fort.333", "-v"};
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status 0") << result.err;
  EXPECT_EQ(result.out, lines({kZero}));
  EXPECT_EQ(result.err, "");
}

}  // namespace
}  // namespace collect::e2e
