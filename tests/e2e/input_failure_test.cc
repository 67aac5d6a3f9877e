// Runs that fail while the input files are connected or read, as the user
// sees them: the system-error line and the diagnostic on standard error,
// then nothing or a stack listing; the message number as exit status; no
// result line, no FOR_PRINT file, and the input files as they were.
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Drives the collect program through runs that go wrong while its inputs are opened or read, and
// through a few that must survive an oddity. A table of cases feeds a parameterized test, which
// builds a fresh directory from the case, snapshots the inputs, runs the program and compares exit
// status, both output streams and the files with what the case expects. A second, smaller table
// does the same for runs that reach the end and print means. The snapshots have to be taken after
// the files are written and before the program starts, or they would prove nothing.
struct InputFailureCase {
  // Becomes the last part of the test's name, so it has to be unique within the table and made of
  // letters, digits and underscores.
  const char* name;
  std::optional<std::string> control;  // fort.333; none when absent
  std::optional<std::string> data;     // fort.1000; none when absent
  Env env;                             // "{dir}" is the run's directory
  // An exit status carries eight bits, so a message number above 255 appears here as its low byte:
  // 603 is 2 * 256 + 91 and is expected as 91.
  int status;
  // The leading lines of standard error, exactly ("{dir}", "{pid}").
  std::vector<std::string> err_lines;
  // The fields from here on have defaults, so an entry can stop after its error lines. Entries are
  // filled by position: a new field belongs at the end with a default of its own, or the values of
  // the existing entries would shift.
  mode_t control_mode = 0644;
  // Needed when the point is a refused permission: root may open a file whatever its mode bits
  // say, so mode 0000 would refuse nothing there.
  bool unprivileged = false;
  std::vector<std::string> directories = {};  // made in the run's directory

  // GoogleTest finds this through argument-dependent lookup when it prints a parameter. Without
  // it, the report would show the raw bytes of the struct.
  friend void PrintTo(const InputFailureCase& c, std::ostream* os) {
    *os << c.name;
  }
};

// The system's text for ENOENT. It comes as a line of its own before the numbered message, and it
// is missing from cases where no system call failed, such as syntax errors.
const std::string kNoFile = "forrtl: No such file or directory";

// The control file holds the row count and two column counts that are added; a data row is an
// identifier, a weight and then its columns, each starting a new record. This decides where a
// short file ends. With "2 2 -2" there are 2 - 2 = 0 columns, so two rows need four records; the
// data has three, and the weight of the second row meets the end. With "1 3 0" the single row
// needs five records and finds four. Cases that stop at the control file leave the data file out,
// which shows that the failure comes before it is opened.
std::vector<InputFailureCase> input_failure_cases() {
  std::vector<InputFailureCase> cases = {
      {"MissingControlFile",
       std::nullopt,
       std::nullopt,
       {},
       29,
       {kNoFile,
        "forrtl: severe (29): file not found, unit 333, file {dir}/fort.333"}},
      {"MissingDataFile",
       "1 1 0\n",
       std::nullopt,
       {},
       29,
       {kNoFile,
        "forrtl: severe (29): file not found, unit 1000, file "
        "{dir}/fort.1000"}},
      {"MissingDirectoryOnThePath",
       std::nullopt,
       std::nullopt,
       {{"FORT333", "no/such/ctl"}},
       29,
       {kNoFile,
        "forrtl: severe (29): file not found, unit 333, file "
        "{dir}/no/such/ctl"}},
      {"ControlFileIsADirectory",
       std::nullopt,
       std::nullopt,
       {},
       30,
       {"forrtl: Is a directory",
        "forrtl: severe (30): open failure, unit 333, file {dir}/fort.333"},
       0644,
       false,
       {"fort.333"}},
      {"EmptyName",
       "1 1 0\n",
       std::nullopt,
       {{"FORT333", ""}},
       43,
       {"forrtl: severe (43): file name specification error, unit 333, file "
        "\"Unknown\""}},
      {"NameOfSpaces",
       "1 1 0\n",
       std::nullopt,
       {{"FORT1000", "   "}},
       43,
       {"forrtl: severe (43): file name specification error, unit 1000, "
        "file \"Unknown\""}},
      {"PathThroughAFile",
       "1 1 0\n",
       std::nullopt,
       {{"FORT1000", "fort.333/data"}},
       43,
       {"forrtl: Not a directory",
        "forrtl: severe (43): file name specification error, unit 1000, "
        "file {dir}/fort.333/data"}},
      {"UnreadableControlFile",
       "1 1 0\n",
       std::nullopt,
       {},
       9,
       {"forrtl: Permission denied",
        "forrtl: severe (9): permission to access file denied, unit 333, "
        "file {dir}/fort.333"},
       0000,
       true},
      {"FewerThanThreeCounts",
       "2 1\n",
       std::nullopt,
       {},
       24,
       {"forrtl: severe (24): end-of-file during read, unit 333, file "
        "{dir}/fort.333"}},
      {"EmptyControlFile",
       "",
       std::nullopt,
       {},
       24,
       {"forrtl: severe (24): end-of-file during read, unit 333, file "
        "{dir}/fort.333"}},
      {"FewerRowsThanCounted",
       "2 1 0\n",
       "1\n1.0\n2.0\n",
       {},
       24,
       {"forrtl: severe (24): end-of-file during read, unit 1000, file "
        "{dir}/fort.1000"}},
      {"RowWithFewerValuesThanColumns",
       "1 3 0\n",
       "1\n1.0\n2.0\n3.0\n",
       {},
       24,
       {"forrtl: severe (24): end-of-file during read, unit 1000, file "
        "{dir}/fort.1000"}},
      {"NoColumnsStillReadsTwoRecordsPerRow",
       "2 2 -2\n",
       "1\n1.0\n2\n",
       {},
       24,
       {"forrtl: severe (24): end-of-file during read, unit 1000, file "
        "{dir}/fort.1000"}},
      {"SubstituteCharacterEndsTheFile",
       "1 1 0\n",
       "1\n1.0\n\x1a\n2.0\n",
       {},
       24,
       {"forrtl: severe (24): end-of-file during read, unit 1000, file "
        "{dir}/fort.1000"}},
      {"MalformedIdentifier",
       "1 1 0\n",
       "abc\n1.0\n2.0\n",
       {},
       59,
       {"forrtl: severe (59): list-directed I/O syntax error, unit 1000, "
        "file {dir}/fort.1000"}},
      {"SemicolonInACount",
       "1;1 0\n",
       std::nullopt,
       {},
       59,
       {"forrtl: severe (59): list-directed I/O syntax error, unit 333, "
        "file {dir}/fort.333"}},
      {"LogicalWeight",
       "1 1 0\n",
       "1\nT\n2.0\n",
       {},
       64,
       {"forrtl: severe (64): input conversion error, unit 1000, file "
        "{dir}/fort.1000"}},
      {"QuotedValue",
       "1 1 0\n",
       "1\n1.0\n'2.0'\n",
       {},
       64,
       {"forrtl: severe (64): input conversion error, unit 1000, file "
        "{dir}/fort.1000"}},
      {"CountOutOfRange",
       "2147483648 1 0\n",
       std::nullopt,
       {},
       64,
       {"forrtl: severe (64): input conversion error, unit 333, file "
        "{dir}/fort.333"}},
      {"SignWithoutDigits",
       "1 1 0\n",
       "1\n+\n2.0\n",
       {},
       59,
       {"forrtl: severe (59): list-directed I/O syntax error, unit 1000, "
        "file {dir}/fort.1000"}},
      {"SecondDecimalPoint",
       "1 1 0\n",
       "1\n1.0\n1.2.3\n",
       {},
       59,
       {"forrtl: severe (59): list-directed I/O syntax error, unit 1000, "
        "file {dir}/fort.1000"}},
      {"RightParenthesisForAValue",
       "1 1 0\n",
       "1\n)\n2.0\n",
       {},
       59,
       {"forrtl: severe (59): list-directed I/O syntax error, unit 1000, "
        "file {dir}/fort.1000"}},
      {"EmptyRepeatCount",
       "*3\n",
       std::nullopt,
       {},
       59,
       {"forrtl: severe (59): list-directed I/O syntax error, unit 333, "
        "file {dir}/fort.333"}},
      // The end of the file inside a quoted string is a syntax error.
      {"UnterminatedString",
       "1 1 0\n",
       "1\n'abc\n",
       {},
       59,
       {"forrtl: severe (59): list-directed I/O syntax error, unit 1000, "
        "file {dir}/fort.1000"}},
      {"RepeatCountOutOfRange",
       "99999999999*1\n",
       std::nullopt,
       {},
       64,
       {"forrtl: severe (64): input conversion error, unit 333, file "
        "{dir}/fort.333"}},
      {"LogicalIdentifier",
       "1 1 0\n",
       "F\n1.0\n2.0\n",
       {},
       64,
       {"forrtl: severe (64): input conversion error, unit 1000, file "
        "{dir}/fort.1000"}},
      {"MalformedRecordLength",
       "1 1 0\n",
       std::nullopt,
       {{"FORT_FMT_RECL", "abc"}},
       99,
       {"forrtl: severe (99): FORT_FMT_RECL environment variable has "
        "erroneous syntax"}},
      {"NegativeRecordLength",
       "1 1 0\n",
       std::nullopt,
       {{"FORT_FMT_RECL", "-5"}},
       99,
       {"forrtl: severe (99): FORT_FMT_RECL environment variable has "
        "erroneous syntax"}},
      {"MalformedBlockSize",
       "1 1 0\n",
       std::nullopt,
       {{"FORT_BLOCKSIZE", "8k"}},
       106,
       {"forrtl: severe (106): FORT_BLOCKSIZE environment variable has "
        "erroneous syntax"}},
      {"BufferCountOutOfRange",
       "1 1 0\n",
       std::nullopt,
       {{"FORT_BUFFERCOUNT", "128"}},
       107,
       {"forrtl: severe (107): FORT_BUFFERCOUNT environment variable has "
        "erroneous syntax"}},
      {"BufferingThresholdBelowOne",
       "1 1 0\n",
       std::nullopt,
       {{"FORT_BUFFERED", "yes"}, {"FORT_BUFFERING_THRESHOLD", "0"}},
       119,
       {"forrtl: severe (119): The FORT_BUFFERING_THRESHOLD environment "
        "variable has erroneous syntax"}},
      // A control file that claims far more rows or columns than the data
      // holds ends at the end of the data, without tables sized from the
      // claim.
      {"FarMoreRowsClaimedThanPresent",
       "2000000000 2 0\n",
       "1\n1.0\n2.0\n3.0\n",
       {},
       24,
       {"forrtl: severe (24): end-of-file during read, unit 1000, file "
        "{dir}/fort.1000"}},
      {"FarMoreColumnsClaimedThanPresent",
       "3 1000000000 1000000000\n",
       "1\n1.0\n2.0\n3.0\n",
       {},
       24,
       {"forrtl: severe (24): end-of-file during read, unit 1000, file "
        "{dir}/fort.1000"}},
  };
  // A quote that ends a record, here the last byte of a full read buffer of
  // 512 bytes, and the quote that begins the next record that is not empty
  // stand for one quote: the string runs on to the end of the file.
  cases.push_back({"DoubledQuoteSplitAtTheEndOfTheReadBuffer",
                   "1 1 0\n",
                   "101\n'" + std::string(505, 'x') + "'\n\n'\n",
                   {{"FORT_BLOCKSIZE", "512"}},
                   59,
                   {"forrtl: severe (59): list-directed I/O syntax error, "
                    "unit 1000, file {dir}/fort.1000"}});
#ifdef FAULT_INTERPOSER
  // The first read call fails, so the open has already succeeded and the message is 39, not an
  // open failure. No data file is needed, since the run ends before connecting it.
  cases.push_back({"ReadFailureOnTheControlFile",
                   "1 1 0\n",
                   std::nullopt,
                   fault_env("read", "fail", 1, EIO),
                   39,
                   {"forrtl: Input/output error",
                    "forrtl: severe (39): error during read, unit 333, file "
                    "{dir}/fort.333"}});
  // The first read is the control file's, the second the data file's; a
  // record longer than the read buffer takes further reads.
  const std::string two_rows = "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n";
  // The control file is read normally here, and both rows are complete, so nothing but the
  // injected error can stop the run.
  cases.push_back({"ReadFailureOnTheDataFile",
                   "2 1 1\n",
                   two_rows,
                   fault_env("read", "fail", 2, EIO),
                   39,
                   {"forrtl: Input/output error",
                    "forrtl: severe (39): error during read, unit 1000, file "
                    "{dir}/fort.1000"}});
  // The 100000 blanks stand before the value 1.0 in the same record, so the reader has to keep
  // extending its buffer to reach the line end. Call 1 reads the control file and calls 2 and 3
  // succeed on the data file; call 4 then fails in the middle of the record. The message must be
  // the same as for a failure on the first read of that file.
  cases.push_back({"ReadFailureWhileALongRecordGrowsTheBuffer",
                   "2 1 1\n",
                   "101\n0.5\n" + std::string(100000, ' ') +
                       "1.0\n2.0\n102\n1.5\n3.0\n4.0\n",
                   fault_env("read", "fail", 4, EIO),
                   39,
                   {"forrtl: Input/output error",
                    "forrtl: severe (39): error during read, unit 1000, file "
                    "{dir}/fort.1000"}});
  // The numbered line of message 603 names neither unit nor file, unlike the other open failures
  // in this table.
  cases.push_back({"TooManyOpenFiles",
                   "1 1 0\n",
                   std::nullopt,
                   fault_env("open", "fail", 1, EMFILE),
                   603 & 0xFF,
                   {"forrtl: Too many open files",
                    "forrtl: severe (603): too many open files"}});
  // Failing the second open lets the control file be connected and read first. As the message
  // names no unit, the expected text equals that of the previous case, and only the call number
  // tells them apart.
  cases.push_back({"TooManyOpenFilesForTheDataFile",
                   "2 1 1\n",
                   two_rows,
                   fault_env("open", "fail", 2, EMFILE),
                   603 & 0xFF,
                   {"forrtl: Too many open files",
                    "forrtl: severe (603): too many open files"}});
  // ENXIO has a message number of its own, 42, and is not folded into the general open failure,
  // 30, that a directory gives.
  cases.push_back({"NoSuchDevice",
                   "1 1 0\n",
                   std::nullopt,
                   fault_env("open", "fail", 1, ENXIO),
                   42,
                   {"forrtl: No such device or address",
                    "forrtl: severe (42): no such device, unit 333, file "
                    "{dir}/fort.333"}});
  // The open succeeds and the status query on the new descriptor fails, so this covers the step
  // between opening a file and first reading it.
  cases.push_back({"StatusQueryFailure",
                   "1 1 0\n",
                   std::nullopt,
                   fault_env("fstat", "fail", 1, EIO),
                   108,
                   {"forrtl: Input/output error",
                    "forrtl: severe (108): cannot stat file, unit 333, file "
                    "{dir}/fort.333"}});
  // The second fstat call belongs to the data file, which therefore has to exist and open normally
  // before the fault strikes.
  cases.push_back({"StatusQueryFailureOnTheDataFile",
                   "2 1 1\n",
                   two_rows,
                   fault_env("fstat", "fail", 2, EIO),
                   108,
                   {"forrtl: Input/output error",
                    "forrtl: severe (108): cannot stat file, unit 1000, file "
                    "{dir}/fort.1000"}});
#endif
  return cases;
}

// Holds no state: what a case needs is created inside the test body, so cases cannot affect each
// other.
class InputFailureTest : public ::testing::TestWithParam<InputFailureCase> {};

TEST_P(InputFailureTest, ReportsTheFailureAndWritesNoResult) {
  const InputFailureCase& c = GetParam();
  TempDir dir;
  // Directories come before files. The case that makes "fort.333" a directory leaves its control
  // text out, because a file of that name could not be written as well.
  for (const std::string& name : c.directories) dir.make_directory(name);
  if (c.control) dir.write("fort.333", *c.control, c.control_mode);
  if (c.data) dir.write("fort.1000", *c.data);
  // Taken for absent files too, so two snapshots of a missing file have to compare equal for the
  // checks at the end to hold.
  const FileSnapshot control = FileSnapshot::of(dir.file("fort.333"));
  const FileSnapshot data = FileSnapshot::of(dir.file("fort.1000"));

  RunOptions options;
  // The directory is new for each run, so its path can be put into the settings only now. The
  // process number is passed as 0 because the child does not exist yet.
  for (const auto& [name, value] : c.env)
    options.env.push_back({name, expand(value, dir.path(), 0)});
  // The output unit is never connected: this file must not appear.
  options.env.push_back({"FOR_PRINT", dir.file("print.txt")});
  options.unprivileged = c.unprivileged;
  RunResult result = run_collect(dir, options);

  EXPECT_EQ(result.how_it_ended(), "status " + std::to_string(c.status));
  expect_diagnostic(result, dir.path(), c.err_lines);
  // Holds even when whole rows were read before the failure, as in "FewerRowsThanCounted": means
  // are printed after the last row, not along the way.
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(dir.exists("print.txt"));
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.333")) == control);
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.1000")) == data);
  // Connecting a missing input must fail rather than create it, so the data file exists afterwards
  // exactly when the case supplied one.
  EXPECT_EQ(dir.exists("fort.1000"), c.data.has_value());
  // Memory follows what was read, not what the counts claim.
  EXPECT_LT(result.peak_rss_kb, 256 * 1024);
}

// The last argument names each test after its case instead of its index, giving for example
// Failures/InputFailureTest.ReportsTheFailureAndWritesNoResult/EmptyName, so a filter keeps
// working when entries are inserted.
INSTANTIATE_TEST_SUITE_P(Failures, InputFailureTest,
                         ::testing::ValuesIn(input_failure_cases()),
                         [](const auto& info) { return info.param.name; });

// Runs that go on: a read-only control file is read, a malformed terminator
// setting is one warning. (Interrupted and partial reads are with the other
// interrupted and partial transfers, in fault_injection_test.cc.)
struct InputSurvivalCase {
  const char* name;
  // Passed to the program as it stands: unlike in the failure table, "{dir}" is not expanded here.
  Env env;
  std::string err;  // standard error exactly
  mode_t control_mode = 0644;
  bool unprivileged = false;

  friend void PrintTo(const InputSurvivalCase& c, std::ostream* os) {
    *os << c.name;
  }
};

// The read-only case runs without root's rights, since for root mode 0444 would not prevent
// opening the file for writing. The terminator case expects its warning and still the full result,
// which separates a warning from the severe messages above.
std::vector<InputSurvivalCase> input_survival_cases() {
  std::vector<InputSurvivalCase> cases = {
      {"ReadOnlyControlFile", {}, "", 0444, true},
      {"MalformedTerminatorSetting",
       {{"FOR_FMT_TERMINATOR", "XX"}},
       "forrtl: warning (96): FOR_FMT_TERMINATOR environment variable has "
       "erroneous syntax and was ignored\n"},
  };
  return cases;
}

class InputSurvivalTest : public ::testing::TestWithParam<InputSurvivalCase> {};

TEST_P(InputSurvivalTest, RunsToTheEnd) {
  const InputSurvivalCase& c = GetParam();
  TempDir dir;
  dir.write("fort.333", "2 1 1\n", c.control_mode);
  // Two rows with weights 0.5 and 1.5. The data file is read-only in both cases, while the mode of
  // the control file varies by case.
  dir.write("fort.1000", "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n", 0444);
  const FileSnapshot control = FileSnapshot::of(dir.file("fort.333"));
  RunOptions options;
  options.env = c.env;
  options.unprivileged = c.unprivileged;
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status 0");
  // Compared whole, not just by its leading lines: a run that goes on must add no stack listing or
  // second message.
  EXPECT_EQ(result.err, c.err);
  // Means weighted by the second value of each row: (0.5 * 1.0 + 1.5 * 3.0) / 2.0 = 2.5 for the
  // first column and (0.5 * 2.0 + 1.5 * 4.0) / 2.0 = 3.5 for the second.
  EXPECT_EQ(result.out, " 2.50000E+00\n 3.50000E+00\n");
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.333")) == control);
}

INSTANTIATE_TEST_SUITE_P(Runs, InputSurvivalTest,
                         ::testing::ValuesIn(input_survival_cases()),
                         [](const auto& info) { return info.param.name; });

// With the root directory as working directory the default control file
// is "/fort.333" (which does not exist there).
TEST(InputFailureDirectoryTest, RootWorkingDirectoryNamesSlashFort333) {
  // Only the return value of the two stat calls matters; the contents are not looked at.
  struct stat status;
  // The expected failure depends on the real root directory, which the test does not control, so a
  // machine that has such a file skips the test.
  if (::stat("/fort.333", &status) == 0) GTEST_SKIP() << "/fort.333 exists";
  TempDir dir;
  RunOptions options;
  // A directory set here takes precedence in run_collect, so the temporary directory is passed
  // only because the call requires one.
  options.working_directory = "/";
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status 29");
  auto [head, rest] = split_after_lines(result.err, 2);
  // The name has a single slash: joining the directory "/" and the file name must not give
  // "//fort.333".
  EXPECT_EQ(head, kNoFile +
                      "\nforrtl: severe (29): file not found, unit 333, file "
                      "/fort.333\n");
  EXPECT_TRUE(is_empty_or_listing(rest));
  // Confirms that the failed open left no new file in the root directory.
  EXPECT_NE(::stat("/fort.333", &status), 0);
}

}  // namespace
}  // namespace collect::e2e
