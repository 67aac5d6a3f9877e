// How a diagnostic ends or continues a real process: exit status, death by a
// signal, the exact bytes on standard error and the order of events.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "runtime/probe_run.h"
#include "support/listing.h"
#include "support/text.h"

namespace collect::probe {
namespace {

// Runs a probe as a separate process for each case, because a diagnostic may end the process or
// kill it by a signal. The words passed to run_diagnostic_probe are commands with their operands,
// carried out in order, and the environment selects listing, logging, display and abort behaviour.
// The result gives the kind of end and the bytes on standard error and standard output, where the
// probe's own progress lines show whether control came back. The strings below are expected lines,
// shared by the table and the single tests.
const std::string kEnoentLine = "forrtl: No such file or directory\n";
const std::string kLine29 =
    "forrtl: severe (29): file not found, unit 333, file /d/fort.333\n";
const std::string kLine24 =
    "forrtl: severe (24): end-of-file during read, unit 1000, file /d/data\n";
const std::string kLine96 =
    "forrtl: warning (96): FOR_FMT_TERMINATOR environment variable has "
    "erroneous syntax and was ignored\n";
const std::string kLine69 =
    "forrtl: error (69): process interrupted (SIGINT)\n";

// The operands are the message number, the unit, the saved system error and the file name. Error 2
// is ENOENT, which puts kEnoentLine before the diagnostic.
const std::vector<std::string> kFailure29 = {"failure", "29", "333", "2",
                                             "/d/fort.333"};
// Carries no saved error, so its line comes without a system error line before it.
const std::vector<std::string> kReport24 = {"report2", "24", "1000", "/d/data"};

using Args = std::vector<std::string>;

// Joins two command lists. The left one is a copy and the right one is only read, so the shared
// constants stay unchanged.
std::vector<std::string> operator+(std::vector<std::string> a,
                                   const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct ExitCase {
  const char* name;
  std::vector<std::string> arguments;
  Environment env;
  bool exited;  // true: `code` is the exit status; false: the signal
  int code;
  std::string err;
  std::string out;
};

class DiagnosticExitTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(DiagnosticExitTest, EndsAndWritesExactly) {
  const ExitCase& c = GetParam();
  TempDir dir;
  RunResult run = run_diagnostic_probe(dir, c.arguments, c.env);
  // A status and a signal of the same number give different texts, so one cannot pass for the
  // other.
  std::string expected_end = c.exited ? "status " + std::to_string(c.code)
                                      : "signal " + std::to_string(c.code);
  EXPECT_EQ(run.how_it_ended(), expected_end);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.out, c.out);
}

// The table must stand after the strings it copies and before the instantiation, as these objects
// are initialized in order. An exit status keeps only the low eight bits of the message number:
// 603 is 2 * 256 + 91, so the run ends with 91, and 12345 ends with 57. Rows with "returned" in
// their output prove that control came back to the probe. After "fail-alloc 1" one message buffer
// is missing: in the row with two warnings the first gets the memory message and the second its
// normal line.
const ExitCase kExitCases[] = {
    {"SevereStatementFailureWithSystemError",
     kFailure29,
     {kNoListing},
     true,
     29,
     kEnoentLine + kLine29,
     ""},
    {"SevereWithoutSavedErrorHasNoSystemLine",
     {"failure", "24", "1000", "0", "/d/data"},
     {kNoListing},
     true,
     24,
     kLine24,
     ""},
    {"UnnamedUnitShowsUnknownInQuotes",
     {"failure", "43", "333", "0", "-"},
     {kNoListing},
     true,
     43,
     "forrtl: severe (43): file name specification error, unit 333, file "
     "\"Unknown\"\n",
     ""},
    {"ExitStatusKeepsLowEightBits",
     {"failure", "603", "333", "24", "/d/fort.333"},
     {kNoListing},
     true,
     91,
     "forrtl: Too many open files\nforrtl: severe (603): too many open files\n",
     ""},
    {"WarningGoesOnWithoutListing",
     {"report", "96"},
     {},
     true,
     0,
     kLine96,
     "returned 96\nend\n"},
    {"ErrorSeverityReturns",
     {"report", "69"},
     {kNoListing},
     true,
     0,
     kLine69,
     "returned 69\nend\n"},
    {"StatementFailureOfWarningReturnsNumberAndClearsError",
     {"failure", "96", "333", "2", "/d/fort.333"},
     {},
     true,
     0,
     kEnoentLine + kLine96,
     "returned 96\nsaved error 0\nend\n"},
    {"OneArgumentMessage",
     {"report1", "174", "segmentation fault occurred"},
     {kNoListing},
     true,
     174,
     "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n",
     ""},
    {"TextWithoutArgumentsIsCopiedUnchanged",
     {"report", "24"},
     {kNoListing},
     true,
     24,
     "forrtl: severe (24): end-of-file during read, unit %d, file %s\n",
     ""},
    {"DisabledDisplayLeavesOnlySystemErrorLine",
     kFailure29,
     {{"FOR_DISABLE_DIAGNOSTIC_DISPLAY", "yes"}},
     true,
     29,
     kEnoentLine,
     ""},
    {"SwitchOffValueDoesNotDisableDisplay",
     kFailure29,
     {kNoListing, {"FOR_DISABLE_DIAGNOSTIC_DISPLAY", "0"}},
     true,
     29,
     kEnoentLine + kLine29,
     ""},
    {"CoreDumpSwitchAbortsAfterWarning",
     {"report", "96"},
     {{"FOR_DUMP_CORE_FILE", "1"}},
     false,
     SIGABRT,
     kLine96,
     ""},
    {"SecondCoreDumpSwitch",
     {"report", "96"},
     {{"x52_dump_flag", "T"}},
     false,
     SIGABRT,
     kLine96,
     ""},
    {"ThirdCoreDumpSwitchClosesUnitsBeforeAbort",
     Args{"unit", "5", "-1", "a"} + kReport24,
     {kNoListing, {"morvale_dump_flag", "y"}},
     false,
     SIGABRT,
     kLine24,
     "held 5\nrelease 5\n"},
    {"DebuggerModeRaisesInterruptForError",
     {"report", "69"},
     {{"FOR__IS_DEBUGGER_PRESENT", "1"}},
     false,
     SIGINT,
     kLine69,
     ""},
    {"DebuggerModeAbortsSevereAfterClosing",
     Args{"unit", "5", "-1", "a"} + kReport24,
     {{"FOR_DEBUGGER_IS_PRESENT", "true"}},
     false,
     SIGABRT,
     kLine24,
     "held 5\nrelease 5\n"},
    {"DebuggerModeLetsWarningGoOn",
     {"report", "96"},
     {{"FOR__IS_DEBUGGER_PRESENT", "1"}},
     true,
     0,
     kLine96,
     "returned 96\nend\n"},
    {"NoBufferWritesMessage503AndEnds",
     Args{"fail-alloc", "1"} + kReport24,
     {},
     true,
     24,
     "not enough memory for the message buffer of message number 24 "
     "(0x00000018)\n",
     ""},
    {"NoBufferForWarningGoesOn",
     {"fail-alloc", "1", "report", "96", "report", "96"},
     {},
     true,
     0,
     "not enough memory for the message buffer of message number 96 "
     "(0x00000060)\n" +
         kLine96,
     "returned 96\nreturned 96\nend\n"},
    {"NoBufferMessageIsNotSuppressedByDisplaySwitch",
     Args{"fail-alloc", "1"} + kReport24,
     {{"FOR_DISABLE_DIAGNOSTIC_DISPLAY", "1"}},
     true,
     24,
     "not enough memory for the message buffer of message number 24 "
     "(0x00000018)\n",
     ""},
    {"StaticBufferNeedsNoHeap",
     Args{"static-buffer", "on", "fail-alloc", "1"} + kReport24,
     {kNoListing},
     true,
     24,
     kLine24,
     ""},
    {"StaticBufferOffUsesHeapAgain",
     Args{"static-buffer", "on", "static-buffer", "off", "fail-alloc", "1"} +
         kReport24,
     {kNoListing},
     true,
     24,
     "not enough memory for the message buffer of message number 24 "
     "(0x00000018)\n",
     ""},
    {"UnknownNumberIsSevere",
     {"report", "12345"},
     {kNoListing},
     true,
     12345 & 0xff,
     "forrtl: severe (12345): \n",
     ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, DiagnosticExitTest,
                         ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) {
                           // Becomes part of the test name, so the names in the table must be
                           // unique and use only letters, digits or underscores.
                           return info.param.name;
                         });

// Forcing wins over switching off: the line comes first, whatever listing
// follows it.
TEST(DiagnosticListingTest, ForcedListingStillStartsWithTheLine) {
  TempDir dir;
  RunResult run = run_diagnostic_probe(
      dir, kReport24,
      {{"FOR_FORCE_STACK_TRACE", "1"}, {"FOR_DISABLE_STACK_TRACE", "1"}});
  EXPECT_EQ(run.how_it_ended(), "status 24");
  // Only the first line is known exactly; for the rest the form is checked, and an empty rest
  // passes too.
  auto [line, rest] = support::split_after_lines(run.err, 1);
  EXPECT_EQ(line, kLine24);
  EXPECT_TRUE(support::is_empty_or_listing(rest)) << rest;
}

// A forced listing does not change the course of the run: the warning still returns to the probe,
// as standard output shows.
TEST(DiagnosticListingTest, ForcedListingOnWarningKeepsTheRunGoing) {
  TempDir dir;
  RunResult run = run_diagnostic_probe(dir, {"report", "96"},
                                       {{"FOR_FORCE_STACK_TRACE", "Y"}});
  EXPECT_EQ(run.how_it_ended(), "status 0");
  auto [line, rest] = support::split_after_lines(run.err, 1);
  EXPECT_EQ(line, kLine96);
  EXPECT_TRUE(support::is_empty_or_listing(rest)) << rest;
  EXPECT_EQ(run.out, "returned 96\nend\n");
}

// The relative name lands in the run's own directory, and the old contents stay in front. The log
// receives the composed line only; the system error line goes to standard error alone.
TEST(DiagnosticLogTest, AppendsLineButNotSystemErrorLine) {
  TempDir dir;
  dir.write("log.txt", "old\n");
  RunResult run = run_diagnostic_probe(
      dir, kFailure29, {kNoListing, {"FOR_DIAGNOSTIC_LOG_FILE", "log.txt"}});
  EXPECT_EQ(run.how_it_ended(), "status 29");
  EXPECT_EQ(run.err, kEnoentLine + kLine29);
  EXPECT_EQ(dir.read("log.txt"), "old\n" + kLine29);
}

// The warning creates the file and the severe message adds to it, so the second diagnostic must
// not truncate what the first one wrote.
TEST(DiagnosticLogTest, CreatesMissingFileAndKeepsEveryDiagnostic) {
  TempDir dir;
  RunResult run = run_diagnostic_probe(
      dir, Args{"report", "96"} + kReport24,
      {kNoListing, {"FOR_DIAGNOSTIC_LOG_FILE", dir.file("new.log")}});
  EXPECT_EQ(run.how_it_ended(), "status 24");
  EXPECT_EQ(dir.read("new.log"), kLine96 + kLine24);
  EXPECT_EQ(run.err, kLine96 + kLine24);
}

// A log that cannot be opened costs nothing but the copy: status and standard error are as without
// a log, and the missing directory is not created.
TEST(DiagnosticLogTest, UnopenablePathIsPassedOverSilently) {
  TempDir dir;
  RunResult run = run_diagnostic_probe(
      dir, kFailure29,
      {kNoListing, {"FOR_DIAGNOSTIC_LOG_FILE", "missing/dir/log"}});
  EXPECT_EQ(run.how_it_ended(), "status 29");
  EXPECT_EQ(run.err, kEnoentLine + kLine29);
  EXPECT_FALSE(dir.exists("missing"));
}

// Switching the display off removes the diagnostic line from standard error only; the system error
// line still appears there.
TEST(DiagnosticLogTest, KeepsCopyWhenDisplayIsOff) {
  TempDir dir;
  RunResult run =
      run_diagnostic_probe(dir, kFailure29,
                           {kNoListing,
                            {"FOR_DIAGNOSTIC_LOG_FILE", "log.txt"},
                            {"FOR_DISABLE_DIAGNOSTIC_DISPLAY", "1"}});
  EXPECT_EQ(run.how_it_ended(), "status 29");
  EXPECT_EQ(run.err, kEnoentLine);
  EXPECT_EQ(dir.read("log.txt"), kLine29);
}

TEST(DiagnosticLogTest, TooLongPathIsNotUsed) {
  TempDir dir;
  std::string long_name(261, 'l');
  RunResult run = run_diagnostic_probe(
      dir, {"report", "96"}, {{"FOR_DIAGNOSTIC_LOG_FILE", long_name}});
  EXPECT_EQ(run.how_it_ended(), "status 0");
  EXPECT_FALSE(dir.exists(long_name));
}

// Without a buffer the line is not composed, so there is nothing to copy and the log file is not
// even created.
TEST(DiagnosticLogTest, NoBufferMeansNoLogCopy) {
  TempDir dir;
  RunResult run =
      run_diagnostic_probe(dir, Args{"fail-alloc", "1"} + kReport24,
                           {{"FOR_DIAGNOSTIC_LOG_FILE", "log.txt"}});
  EXPECT_EQ(run.how_it_ended(), "status 24");
  EXPECT_FALSE(dir.exists("log.txt"));
}

// The system error line is written before standard error is switched to the FORT0 file, so it
// stays on the old stream while the diagnostic line is appended to the file.
TEST(StandardErrorReopenTest, SystemErrorLineStaysOnFirstStandardError) {
  TempDir dir;
  dir.write("err.txt", "old\n");
  RunResult run =
      run_diagnostic_probe(dir, kFailure29, {kNoListing, {"FORT0", "err.txt"}});
  EXPECT_EQ(run.how_it_ended(), "status 29");
  EXPECT_EQ(run.err, kEnoentLine);
  EXPECT_EQ(dir.read("err.txt"), "old\n" + kLine29);
}

// The warning, which has no saved error, already switches the stream. The system error line of the
// later failure therefore goes to the file too, unlike in the test above.
TEST(StandardErrorReopenTest, LaterOutputAllGoesToTheFile) {
  TempDir dir;
  RunResult run =
      run_diagnostic_probe(dir, Args{"report", "96"} + kFailure29,
                           {kNoListing, {"FORT0", dir.file("err.txt")}});
  EXPECT_EQ(run.how_it_ended(), "status 29");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(dir.read("err.txt"), kLine96 + kEnoentLine + kLine29);
}

TEST(StandardErrorReopenTest, UnopenablePathKeepsStandardError) {
  TempDir dir;
  RunResult run = run_diagnostic_probe(
      dir, kFailure29, {kNoListing, {"FORT0", "missing/err.txt"}});
  EXPECT_EQ(run.how_it_ended(), "status 29");
  EXPECT_EQ(run.err, kEnoentLine + kLine29);
}

// kReport24 brings no system error line, which is why the original standard error must stay empty
// here.
TEST(StandardErrorReopenTest, LogAndReopenedStandardErrorBothGetTheLine) {
  TempDir dir;
  RunResult run =
      run_diagnostic_probe(dir, kReport24,
                           {kNoListing,
                            {"FORT0", "err.txt"},
                            {"FOR_DIAGNOSTIC_LOG_FILE", "log.txt"}});
  EXPECT_EQ(run.how_it_ended(), "status 24");
  EXPECT_EQ(dir.read("err.txt"), kLine24);
  EXPECT_EQ(dir.read("log.txt"), kLine24);
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace collect::probe
