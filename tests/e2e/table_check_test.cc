// collect-table check as a user runs it: the files of the directory, or
// those FORT333 and FORT1000 name by collect's rule, each problem on a line
// naming file, line, row and value; status 0 only when collect reads
// exactly the rows announced, and collect's own run agrees.
#include <string>
#include <utility>
#include <vector>

#include "e2e/command.h"
#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

// The tests run the table checker on small files in a temporary directory and compare its exit
// status and its text. The Check cases then run collect on the same files, which ties each
// forecast to what really happens. A control file "n a b" announces n rows of 1 + 1 + (a + b)
// values, one to a record: "2 1 1" means two rows of four records. The remaining tests cover file
// names, missing files, the problem limit, line ends and input through a pipe.
const std::string kTool = COLLECT_TABLE_BINARY;

// status is the checker's exit status and collect is the ending of collect's own run. They can
// differ: a table that collect reads without complaint, but not as meant, gives status 1 beside
// "status 0".
struct CheckCase {
  const char* name;
  std::string control;
  std::string data;
  int status;
  std::string report;
  std::string collect;  // how collect's run ends
};

const CheckCase kCases[] = {
    {"AsIntended", "2 1 1\n", "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n", 0,
     "fort.1000: 2 rows of 1 + 1 + 2 values, as collect will read them\n",
     "status 0"},
    // Status 0 from collect, but not the table that was meant.
    {"DecimalComma", "1 1 0\n", "1\n1\n12,5\n", 1,
     "fort.1000:3: row 1, value 1: \"12,5\": the comma separates values, so "
     "collect reads 12 and ignores the rest of the record (a decimal comma?)\n",
     "status 0"},
    {"EmptyLineAndSurplusRecord", "2 1 0\n", "1\n1\n\n5\n2\n1\n6\n7\n", 1,
     "fort.1000:3: row 1, value 1: an empty record before this value: collect "
     "passes over it, so it changes nothing unless it stands in place of a "
     "value, which shifts every later value by one record\n"
     "fort.1000:8: 1 record after the last row: collect ignores it (the "
     "control file says 2 rows of 1 + 1 + 1 values; a row too many, or "
     "values shifted?)\n",
     "status 0"},
    // Where collect's 24, 59 and 64 come from.
    {"EndOfFile", "2 1 0\n", "1\n1\n5\n2\n1\n", 1,
     "fort.1000:6: row 2, value 1: the file ends before this value: collect "
     "stops with 24 (end-of-file during read)\n",
     "status 24"},
    {"SyntaxError", "1 1 0\n", "1\n0.5\n1.5x\n", 1,
     "fort.1000:3: row 1, value 1: \"1.5x\": collect cannot read this value: "
     "it stops with 59 (list-directed I/O syntax error)\n",
     "status 59"},
    {"ConversionError", "1 1 0\n", "1\n0.5\n.true.\n", 1,
     "fort.1000:3: row 1, value 1: \".true.\": collect cannot read this "
     "value: it stops with 64 (input conversion error)\n",
     "status 64"},
};

class Check : public ::testing::TestWithParam<CheckCase> {};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CheckCase. Failures then show the case's name.
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

TEST_P(Check, ReportsWhatCollectWillDo) {
  const CheckCase& c = GetParam();
  TempDir dir;
  dir.write("fort.333", c.control);
  dir.write("fort.1000", c.data);
  CommandResult result = run_command({kTool, "check"}, dir.path());
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_EQ(result.out, c.report);
  EXPECT_EQ(result.err, "");
  // Only the way the run ends is compared, so the stack listing is switched off.
  RunOptions options;
  options.env = {{"FOR_DISABLE_STACK_TRACE", "1"}};
  EXPECT_EQ(run_collect(dir, options).how_it_ended(), c.collect);
}

// The names become parts of test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, Check, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<CheckCase>& info) {
      return std::string(info.param.name);
    });

TEST(TableCheck, FindsTheFilesByCollectsNameRule) {
  TempDir dir;
  dir.make_directory("run");
  dir.make_directory("run/in");
  dir.write("run/in/c.txt", "1 1 0\n");
  // The third record holds two values on purpose: the problem it causes makes the checker print
  // the path of the file it read.
  dir.write("run/in/d.txt", "1\n1\n2 3\n");
  // Relative names are taken from the directory collect would run in;
  // spaces around them are not part of the name.
  CommandResult result = run_command(
      {kTool, "check", "run"}, dir.path(),
      {{"FORT333", "  in/c.txt "}, {"FORT1000", "in/d.txt"}});
  EXPECT_EQ(result.exit_status, 1);
  const std::string full = support::canonical_path(dir.path()) + "/run/in/d.txt";
  EXPECT_EQ(result.out, full +
                            ":3: row 1, value 1: the record holds more than "
                            "one value (\"2 3\"): collect reads 2 and ignores "
                            "the rest\n");
  // "~/" stands for HOME.
  result = run_command({kTool, "check"}, dir.path(),
                       {{"HOME", dir.path() + "/run"},
                        {"FORT333", "~/in/c.txt"},
                        {"FORT1000", "~/in/c.txt"}});
  // FORT1000 names the control file here, whose record "1 1 0" is bound to be reported. The text
  // before the first colon then shows how "~/" was expanded; the rest is not compared.
  EXPECT_EQ(result.exit_status, 1) << result.out;
  EXPECT_EQ(result.out.substr(0, result.out.find(':')),
            dir.path() + "/run/in/c.txt");
  // A name of spaces only names no file.
  result = run_command({kTool, "check"}, dir.path(), {{"FORT333", "  "}});
  // This complaint goes to standard error, whereas problems with the tables go to standard output.
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.err,
            "collect-table: FORT333 names no file: collect stops with 43\n");
}

TEST(TableCheck, MissingFileAndLimit) {
  TempDir dir;
  CommandResult result = run_command({kTool, "check"}, dir.path());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out,
            "fort.333: cannot be opened (No such file or directory): collect "
            "stops with 29\n");
  // Without rows collect never opens the data file.
  dir.write("fort.333", "0 2 0\n");
  // fort.1000 does not exist yet, and the check must still succeed. One announced row, in the next
  // step, is enough to make its absence a problem.
  result = run_command({kTool, "check"}, dir.path());
  EXPECT_EQ(result.exit_status, 0) << result.out;
  EXPECT_EQ(result.out,
            "fort.1000: 0 rows of 1 + 1 + 2 values, as collect will read them\n");
  dir.write("fort.333", "1 2 0\n");
  result = run_command({kTool, "check"}, dir.path());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out,
            "fort.1000: cannot be opened (No such file or directory): collect "
            "stops with 29\n");
  dir.write("fort.333", "3 1 0\n");
  dir.write("fort.1000", "1 x\n1\n1\n2 x\n1\n1\n3 x\n1\n1\n");
  result = run_command({kTool, "check", "--limit", "2"}, dir.path());
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out,
            "fort.1000:1: row 1, identifier: the record holds more than one "
            "value (\"1 x\"): collect reads 1 and ignores the rest\n"
            "fort.1000:4: row 2, identifier: the record holds more than one "
            "value (\"2 x\"): collect reads 2 and ignores the rest\n"
            "collect-table: stopped after 2 problems; --limit N shows more\n");
  // A malformed option gives 2, which keeps wrong usage apart from the 1 for problems found.
  result = run_command({kTool, "check", "--limit", "x"}, dir.path());
  EXPECT_EQ(result.exit_status, 2);
}

// The data file cannot be opened: check names collect's own message for
// the open's failure, and collect stops with it.
TEST(TableCheck, NamesTheOpenFailureCollectStopsWith) {
  struct Case {
    const char* name;
    std::string fort1000;  // FORT1000, relative to the directory
    std::string error;
    int message;
  };
  const Case cases[] = {
      {"UnderAPlainFile", "plain/x", "Not a directory", 43},
      {"ADirectory", "folder", "Is a directory", 30},
      {"Missing", "missing", "No such file or directory", 29},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.write("fort.333", "1 1 0\n");
    dir.write("plain", "1\n");
    dir.make_directory("folder");
    const std::vector<std::pair<std::string, std::string>> env = {
        {"FORT1000", c.fort1000}};
    CommandResult result = run_command({kTool, "check"}, dir.path(), env);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.out, support::canonical_path(dir.path()) + "/" +
                              c.fort1000 + ": cannot be opened (" + c.error +
                              "): collect stops with " +
                              std::to_string(c.message) + "\n");
    RunOptions options;
    options.env = {{"FOR_DISABLE_STACK_TRACE", "1"}, {"FORT1000", c.fort1000}};
    EXPECT_EQ(run_collect(dir, options).how_it_ended(),
              "status " + std::to_string(c.message));
  }
}

TEST(TableCheck, ReadsLineEndsAsTheTerminatorSettingSays) {
  TempDir dir;
  // Neither file contains a line feed, so three data records are found only if CR is taken as the
  // line end.
  dir.write("fort.333", "1 1 0\r");
  dir.write("fort.1000", "1\r0.5\r2\r");
  CommandResult result =
      run_command({kTool, "check"}, dir.path(), {{"FOR_FMT_TERMINATOR", "CR"}});
  EXPECT_EQ(result.exit_status, 0) << result.out;
  result = run_command({kTool, "check"}, dir.path(),
                       {{"FOR_FMT_TERMINATOR", "XX"}});
  EXPECT_EQ(result.exit_status, 1);
  // Only the first line is compared; what the checker then says about files read with the wrong
  // line ends is left open.
  EXPECT_EQ(result.out.substr(0, result.out.find('\n')),
            "FOR_FMT_TERMINATOR is malformed: collect warns (96) and reads "
            "both files with LF line ends");
}

// A compressed data file is read through a pipe, unpacked on the way.
TEST(TableCheck, ReadsADataFileThroughAPipe) {
  for (const char* tool : {"bash", "gzip"})
    if (!program_available(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  dir.write("fort.333", "1 1 0\n");
  dir.write("d", "1\n1\n2\n");
  // gzip replaces d with d.gz, so only the compressed file is left to read.
  ASSERT_TRUE(run_command({"gzip", "d"}, dir.path()).succeeded());
  // After -c and the script, bash takes the next arguments as $0 and $1, here the checker and
  // collect. Each command gets its own substitution because a pipe can be read only once, and &&
  // runs collect only if the check succeeded.
  const std::string script =
      "FORT1000=<(gzip -dc d.gz) \"$0\" check && FORT1000=<(gzip -dc d.gz) "
      "\"$1\"";
  CommandResult result = run_command(
      {"bash", "-c", script, kTool, COLLECT_BINARY}, dir.path());
  EXPECT_TRUE(result.succeeded()) << result.out << result.err;
  // The search starts at the colon because the name before it is the pipe's, which bash chooses.
  // The value 2 with weight 1 gives 2.00000E+00, and collect's line must follow the checker's
  // directly.
  EXPECT_NE(result.out.find(": 1 row of 1 + 1 + 1 values, as collect will "
                            "read them\n 2.00000E+00\n"),
            std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace collect::e2e
