// Where the result lines go and how each write failure is reported, seen
// from outside: standard output as a pipe, a device, a file opened for
// appending or without truncation, a pipe without reader, a terminal; the
// FOR_PRINT file; buffering; and the failing system calls.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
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

Env with(Env env, const Env& more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// Each line is 12 characters, 13 bytes with its newline, which is why the record length 11 is one
// too short and why 13 and 26 appear in the cut cases.
const std::string kLine1 = " 2.50000E+00";
const std::string kLine2 = " 3.50000E+00";
const std::string kBoth = kLine1 + "\n" + kLine2 + "\n";
// The name that messages give to standard output when it is a pipe, a device or a plain file. The
// pid is known only after the run, so the test expands it then.
const std::string kStdoutName = "/proc/{pid}/fd/1";

enum class Out {
  kCapture,     // a pipe read by the test
  kDevNull,     // /dev/null
  kDevFull,     // /dev/full: every write fails with ENOSPC
  kAppend,      // {dir}/stdout.txt holding `existing`, opened for appending
  kNoTruncate,  // {dir}/stdout.txt holding `existing`, opened as it is
  kClosedPipe,  // a pipe whose reader has gone
};

// The cases fill this aggregate by position: a field inserted in the middle would shift the values
// behind it, so a new one belongs at the end with a default.
struct OutputCase {
  const char* name;
  std::string control;
  Env env;  // "{dir}" is the run's directory
  Out out_kind;
  int status;                               // exit status, or -signal
  std::vector<std::string> err_lines = {};  // leading lines of stderr
  std::string out = "";  // standard output afterwards (pipe or file)
  // {dir}/print.txt before the run (none: absent) and after it.
  std::optional<std::string> print_before = std::nullopt;
  // No value means that the file must not exist; an empty string means that it must exist and hold
  // nothing.
  std::optional<std::string> print_after = std::nullopt;
  std::string existing = "";  // stdout.txt before the run
  // With the signal ignored, the write returns EPIPE and the program can report it; otherwise
  // SIGPIPE ends the run without a message.
  bool ignore_sigpipe = false;
  // Needed where permission bits must count, since the superuser may write to a file of mode 0444.
  bool unprivileged = false;
  mode_t print_mode = 0644;

  friend void PrintTo(const OutputCase& c, std::ostream* os) { *os << c.name; }
};

const Env kPrint = {{"FOR_PRINT", "{dir}/print.txt"}};

// A function rather than a constant, so that the cases that need the fault interposer can be
// appended under the preprocessor condition. The names become parts of test names, so they must be
// unique and hold only letters, digits and underscores.
std::vector<OutputCase> output_cases() {
  // With record length 11 the first line already fails; the named file has been created by then
  // and stays empty. A control line of 2 1 -1 gives 1 + (-1) = 0 columns, and with nothing to
  // print an absent FOR_PRINT file stays absent and an old one keeps its text. The old stdout.txt
  // of 501 bytes ends as the 26 bytes of kBoth.
  std::vector<OutputCase> cases = {
      {"DevNullTakesEverything", "2 1 1\n", {}, Out::kDevNull, 0, {}, ""},
      {"DevFullFailsTheFirstLine",
       "2 1 1\n",
       {},
       Out::kDevFull,
       38,
       {"forrtl: No space left on device",
        "forrtl: severe (38): error during write, unit -1, file " +
            kStdoutName}},
      {"AppendedAfterTheOldContent",
       "2 1 1\n",
       {},
       Out::kAppend,
       0,
       {},
       "old line\n" + kBoth,
       std::nullopt,
       std::nullopt,
       "old line\n"},
      {"CutBehindTheFirstLineWhenNotTruncated",
       "2 1 1\n",
       {},
       Out::kNoTruncate,
       0,
       {},
       kBoth,
       std::nullopt,
       std::nullopt,
       std::string(500, 'x') + "\n"},
      {"PipeWithoutReaderEndsBySignal",
       "2 1 1\n",
       {},
       Out::kClosedPipe,
       -SIGPIPE,
       {},
       ""},
      {"PipeWithoutReaderWhenTheSignalIsIgnored",
       "2 1 1\n",
       {},
       Out::kClosedPipe,
       38,
       {"forrtl: Broken pipe",
        "forrtl: severe (38): error during write, unit -1, file " +
            kStdoutName},
       "",
       std::nullopt,
       std::nullopt,
       "",
       true},
      {"RecordLengthElevenOverflows",
       "2 1 1\n",
       {{"FORT_FMT_RECL", "11"}},
       Out::kCapture,
       66,
       {"forrtl: severe (66): output statement overflows record, unit -1, "
        "file " +
        kStdoutName},
       ""},
      {"BufferedStandardOutputFailsAtTheEnd",
       "2 1 1\n",
       {{"FORT_BUFFER_STDOUT", "yes"}},
       Out::kDevFull,
       38,
       {"forrtl: No space left on device",
        "forrtl: severe (38): error during write, unit -1, file " +
            kStdoutName}},
      // FOR_PRINT.
      {"NamedFileGetsTheLines",
       "2 1 1\n",
       kPrint,
       Out::kCapture,
       0,
       {},
       "",
       std::nullopt,
       kBoth},
      {"NamedFileLongerBeforeIsCut",
       "2 1 1\n",
       kPrint,
       Out::kCapture,
       0,
       {},
       "",
       std::string(300, 'y') + "\n",
       kBoth},
      {"NamedFileWithCarriageReturns",
       "2 1 1\n",
       with(kPrint, {{"FOR_FMT_TERMINATOR", "CRLF"}}),
       Out::kCapture,
       0,
       {},
       "",
       std::nullopt,
       kLine1 + "\r\n" + kLine2 + "\r\n"},
      {"NamedFileBufferedIsWrittenAtTheEnd",
       "2 1 1\n",
       with(kPrint, {{"FORT_BUFFERED", "yes"}}),
       Out::kCapture,
       0,
       {},
       "",
       std::nullopt,
       kBoth},
      {"NamedFileRecordLengthEleven",
       "2 1 1\n",
       with(kPrint, {{"FORT_FMT_RECL", "11"}}),
       Out::kCapture,
       66,
       {"forrtl: severe (66): output statement overflows record, unit -1, "
        "file {dir}/print.txt"},
       "",
       std::nullopt,
       ""},
      {"NamedFileEmptyName",
       "2 1 1\n",
       {{"FOR_PRINT", ""}},
       Out::kCapture,
       43,
       {"forrtl: severe (43): file name specification error, unit -1, file "
        "\"Unknown\""},
       ""},
      {"NamedFileIsADirectory",
       "2 1 1\n",
       {{"FOR_PRINT", "{dir}"}},
       Out::kCapture,
       30,
       {"forrtl: Is a directory",
        "forrtl: severe (30): open failure, unit -1, file {dir}"},
       ""},
      {"NamedFileInAMissingDirectory",
       "2 1 1\n",
       {{"FOR_PRINT", "missing/print.txt"}},
       Out::kCapture,
       29,
       {"forrtl: No such file or directory",
        "forrtl: severe (29): file not found, unit -1, file "
        "{dir}/missing/print.txt"},
       ""},
      {"NamedFileReadOnly",
       "2 1 1\n",
       kPrint,
       Out::kCapture,
       47,
       {"forrtl: severe (47): write to READONLY file, unit -1, file "
        "{dir}/print.txt"},
       "",
       "old\n",
       "old\n",
       "",
       false,
       true,
       0444},
      {"NoColumnsNeverCreatesTheNamedFile",
       "2 1 -1\n",
       kPrint,
       Out::kCapture,
       0,
       {},
       "",
       std::nullopt,
       std::nullopt},
      {"NoColumnsLeavesAnOldNamedFileAlone",
       "0 0 0\n",
       kPrint,
       Out::kCapture,
       0,
       {},
       "",
       "old\n",
       "old\n"},
  };
#ifdef FAULT_INTERPOSER
  // Unbuffered, the second line's write call fails; buffered, all lines
  // go in the first call, so failing the second call changes nothing.
  cases.push_back({"SecondWriteFails",
                   "2 1 1\n",
                   fault_env("write", "fail", 2),
                   Out::kCapture,
                   38,
                   {"forrtl: Input/output error",
                    "forrtl: severe (38): error during write, unit -1, file " +
                        kStdoutName},
                   kLine1 + "\n"});
  // Status 0 also shows that no further write call follows at the end of the run, because that one
  // would fail.
  cases.push_back(
      {"BufferedLinesGoInOneWrite",
       "2 1 1\n",
       with(fault_env("write", "fail", 2), {{"FORT_BUFFER_STDOUT", "yes"}}),
       Out::kCapture,
       0,
       {},
       kBoth});
  // A short count from write is no error. The program has to go on with the bytes that are left,
  // or a line would lose its end.
  cases.push_back({"OneByteWritesAreCompleted",
                   "2 1 1\n",
                   fault_env("write", "partial"),
                   Out::kCapture,
                   0,
                   {},
                   kBoth});
  // EINTR means that nothing was written, so the same bytes must be sent again.
  cases.push_back({"InterruptedWritesAreRepeated",
                   "2 1 1\n",
                   fault_env("write", "eintr"),
                   Out::kCapture,
                   0,
                   {},
                   kBoth});
  // The old file has 101 bytes. The first line replaces 13 of the 100 x characters, the cut then
  // fails with EIO, and 87 of them and the newline remain. The second line is missing, so the cut
  // comes after the first line and before the second.
  cases.push_back({"CutFailureIsAWriteError",
                   "2 1 1\n",
                   fault_env("ftruncate", "fail", 1, EIO),
                   Out::kNoTruncate,
                   38,
                   {"forrtl: Input/output error",
                    "forrtl: severe (38): error during write, unit -1, file " +
                        kStdoutName},
                   kLine1 + "\n" + std::string(100 - 13, 'x') + "\n",
                   std::nullopt,
                   std::nullopt,
                   std::string(100, 'x') + "\n"});
  // ftruncate gives EINVAL for a descriptor that cannot be cut, such as a pipe, so this error must
  // not end the run. The two lines replace 26 of the 100 x characters and 74 stay. The tail also
  // shows that a refused cut is not tried again behind the second line.
  cases.push_back({"CutRefusedWithEinvalIsIgnored",
                   "2 1 1\n",
                   fault_env("ftruncate", "fail", 1, EINVAL),
                   Out::kNoTruncate,
                   0,
                   {},
                   kBoth + std::string(100 - 26, 'x') + "\n",
                   std::nullopt,
                   std::nullopt,
                   std::string(100, 'x') + "\n"});
  // With no rows the control file is the only input: its fstat is call 1,
  // the output unit's is call 2; its close is call 1, the named file's 2.
  cases.push_back(
      {"StatusQueryFailure",
       "0 1 0\n",
       fault_env("fstat", "fail", 2, EIO),
       Out::kCapture,
       108,
       {"forrtl: Input/output error",
        "forrtl: severe (108): cannot stat file, unit -1, file " + kStdoutName},
       ""});
  // One column without rows gives a zero line, which is in the file in full before the close
  // fails; the status still has to be 28. No line with the system's error text comes first here,
  // unlike after a failed write.
  cases.push_back({"CloseFailureOfTheNamedFile",
                   "0 1 0\n",
                   with(kPrint, fault_env("close", "fail", 2, EIO)),
                   Out::kCapture,
                   28,
                   {"forrtl: severe (28): CLOSE error, unit -1, file "
                    "{dir}/print.txt"},
                   "",
                   std::nullopt,
                   " 0.00000E+00\n"});
  // The superuser is refused nothing by permission bits: an EACCES from
  // the third open (control file, data file, FOR_PRINT) stands in for them.
  cases.push_back({"NamedFileRefusedForWriting",
                   "2 1 1\n",
                   with(kPrint, fault_env("open", "fail", 3, EACCES)),
                   Out::kCapture,
                   47,
                   {"forrtl: severe (47): write to READONLY file, unit -1, "
                    "file {dir}/print.txt"},
                   "",
                   "old\n",
                   "old\n"});
  // The last argument makes two opens in a row fail. After a single refusal, as in the case
  // before, the run ends with 47, a refused write; when the next open is refused too, it is an
  // open failure, 30, with the system's text for EPERM. The file must not appear.
  cases.push_back({"NamedFileRefusedTwice",
                   "2 1 1\n",
                   with(kPrint, fault_env("open", "fail", 3, EPERM, 2)),
                   Out::kCapture,
                   30,
                   {"forrtl: Operation not permitted",
                    "forrtl: severe (30): open failure, unit -1, file "
                    "{dir}/print.txt"},
                   "",
                   std::nullopt,
                   std::nullopt});
#endif
  return cases;
}

class OutputTest : public ::testing::TestWithParam<OutputCase> {};

// Runs the program once per case. The checks are EXPECTs, so a failing case shows all its
// differences at once: the end of the run, standard error, the output, the FOR_PRINT file and the
// inputs.
TEST_P(OutputTest, DeliversOrReports) {
  const OutputCase& c = GetParam();
  TempDir dir;
  dir.write("fort.333", c.control);
  // Two rows of four numbers, the second number of a row weighting its last two. The expected
  // lines agree with (0.5 x 1.0 + 1.5 x 3.0) / 2 = 2.5 and (0.5 x 2.0 + 1.5 x 4.0) / 2 = 3.5.
  dir.write("fort.1000", "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n");
  if (c.print_before) dir.write("print.txt", *c.print_before, c.print_mode);
  // Taken before the run and compared after it: the program must leave its input files as they
  // were, also when it fails.
  const FileSnapshot control = FileSnapshot::of(dir.file("fort.333"));
  const FileSnapshot data = FileSnapshot::of(dir.file("fort.1000"));

  RunOptions options;
  // There is no process yet, so the pid passed here is 0 and a case must not use {pid} in its
  // environment.
  for (const auto& [name, value] : c.env)
    options.env.push_back({name, expand(value, dir.path(), 0)});
  options.unprivileged = c.unprivileged;
  if (c.ignore_sigpipe) options.ignored_signals = {SIGPIPE};
  const std::string stdout_file = dir.file("stdout.txt");
  switch (c.out_kind) {
    case Out::kCapture:
      break;
    case Out::kDevNull:
    case Out::kDevFull:
      options.stdout_sink = {
          StdoutKind::kPath,
          c.out_kind == Out::kDevNull ? "/dev/null" : "/dev/full"};
      break;
    case Out::kAppend:
    case Out::kNoTruncate:
      dir.write("stdout.txt", c.existing);
      // O_APPEND puts each write at the end of the file. Without it the writes start at offset 0
      // and go over the old content, which is what the cut cases need.
      options.stdout_sink = {
          StdoutKind::kPath, stdout_file,
          O_WRONLY | (c.out_kind == Out::kAppend ? O_APPEND : 0)};
      break;
    case Out::kClosedPipe:
      options.stdout_sink.kind = StdoutKind::kClosedPipe;
      break;
  }
  RunResult result = run_collect(dir, options);

  // A negative status is a signal number: -SIGPIPE becomes "signal 13" on Linux. Comparing text
  // lets one check tell an exit from a signal.
  const std::string expected_end = c.status >= 0
                                       ? "status " + std::to_string(c.status)
                                       : "signal " + std::to_string(-c.status);
  EXPECT_EQ(result.how_it_ended(), expected_end) << result.err;
  std::string expected_err;
  for (const std::string& line : c.err_lines)
    expected_err += expand(line, dir.path(), result.pid) + "\n";
  // Only as many lines as the case names are compared word for word; what follows is judged by its
  // form alone.
  auto [head, rest] =
      split_after_lines(result.err, static_cast<int>(c.err_lines.size()));
  EXPECT_EQ(head, expected_err);
  // A clean run writes nothing at all on standard error.
  if (c.err_lines.empty()) {
    EXPECT_EQ(rest, "");
  }
  EXPECT_TRUE(is_empty_or_listing(rest)) << rest;

  if (c.out_kind == Out::kAppend || c.out_kind == Out::kNoTruncate) {
    EXPECT_EQ(dir.read("stdout.txt"), c.out);
  } else {
    EXPECT_EQ(result.out, c.out);
  }
  // Checked in both directions, so a file created without need fails the case as well as a missing
  // one.
  EXPECT_EQ(dir.exists("print.txt"), c.print_after.has_value());
  if (c.print_after) {
    EXPECT_EQ(dir.read("print.txt"), *c.print_after);
  }
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.333")) == control);
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.1000")) == data);
}

INSTANTIATE_TEST_SUITE_P(Destinations, OutputTest,
                         ::testing::ValuesIn(output_cases()),
                         [](const auto& info) { return info.param.name; });

#ifdef FAULT_INTERPOSER
// Held lines go out in calls of at most the block size that end at a line
// end, so a run cut short between two calls (here the second fails) leaves
// whole lines: 39 lines of 13 bytes in a 512-byte block, 36 of 14.
TEST(OutputPartsTest, HeldLinesGoOutInWholeLinesPerCall) {
  // 39 lines of 13 bytes make 507 bytes, and a 40th would need 520; 36 lines of 14 make 504, and a
  // 37th would need 518.
  struct Case {
    const char* terminator;
    std::string line_end;
    int lines_in_a_block;
  };
  for (const Case& c :
       std::vector<Case>{{"LF", "\n", 39}, {"CRLF", "\r\n", 36}}) {
    SCOPED_TRACE(c.terminator);
    TempDir dir;
    // One row with 100 columns gives 100 lines, at least 1300 bytes, which is more than two
    // blocks, so there is a second write call to fail.
    dir.write("fort.333", "1 100 0\n");
    std::string data = "1\n1.0\n";
    for (int column = 1; column <= 100; ++column) data += "2.0\n";
    std::string lines;
    for (int line = 1; line <= c.lines_in_a_block; ++line) {
      lines += " 2.00000E+00" + c.line_end;
    }
    dir.write("fort.1000", data);
    RunOptions options;
    options.env = with(fault_env("write", "fail", 2),
                       {{"FOR_PRINT", "print.txt"},
                        {"FORT_BUFFERED", "yes"},
                        {"FORT_BLOCKSIZE", "512"},
                        {"FORT_BUFFERCOUNT", "100"},
                        {"FOR_FMT_TERMINATOR", c.terminator}});
    RunResult result = run_collect(dir, options);
    EXPECT_EQ(result.how_it_ended(), "status 38") << result.err;
    EXPECT_EQ(dir.read("print.txt"), lines);
  }
}
#endif

// A created FOR_PRINT file has mode 0666 less the file-creation mask.
TEST(OutputModeTest, CreatedFileModeFollowsTheMask) {
  struct Case {
    mode_t mask;
    mode_t mode;
  };
  // The mode is 0666 without the mask's bits: 027 takes away group write and all rights of others,
  // which leaves 0640.
  for (const Case& c : std::vector<Case>{{022, 0644}, {027, 0640}, {0, 0666}}) {
    // The trace shows the mask in decimal, 022 as 18 and 027 as 23.
    SCOPED_TRACE(c.mask);
    TempDir dir;
    // With no rows no fort.1000 is needed, and the single column still prints a zero line, so the
    // file is created.
    dir.write("fort.333", "0 1 0\n");
    RunOptions options;
    options.env = {{"FOR_PRINT", "print.txt"}};
    options.umask_value = c.mask;
    RunResult result = run_collect(dir, options);
    EXPECT_EQ(result.how_it_ended(), "status 0") << result.err;
    struct stat status;
    ASSERT_EQ(::stat(dir.file("print.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, c.mode);
    EXPECT_EQ(dir.read("print.txt"), " 0.00000E+00\n");
  }
}

// On a terminal the diagnostics name the terminal device.
TEST(OutputTerminalTest, DiagnosticNamesTheTerminal) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  // grantpt and unlockpt have to succeed before the slave side can be opened. A system without
  // pseudo-terminals skips the test rather than failing it.
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  // ptsname returns a static buffer, so the name is copied at once.
  const std::string terminal = ::ptsname(master);
  int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  TempDir dir;
  dir.write("fort.333", "0 1 0\n");
  RunOptions options;
  // The line has 12 characters, so a record length of 5 stops the run with an error, and its
  // message is where the terminal's name appears.
  options.env = {{"FORT_FMT_RECL", "5"}};
  options.stdout_sink = {StdoutKind::kDescriptor, "", O_WRONLY, slave};
  RunResult result = run_collect(dir, options);
  ::close(slave);
  ::close(master);
  EXPECT_EQ(result.how_it_ended(), "status 66");
  auto [head, rest] = split_after_lines(result.err, 1);
  EXPECT_EQ(head,
            "forrtl: severe (66): output statement overflows record, unit -1, "
            "file " +
                terminal + "\n");
  EXPECT_TRUE(is_empty_or_listing(rest));
}

}  // namespace
}  // namespace collect::e2e
