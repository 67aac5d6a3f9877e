// The signal report seen from outside: probe programs that install the
// signal catching and then meet each caught signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "runtime/probe_process.h"
#include "support/process_wait.h"
#include "support/listing.h"
#include "support/text.h"

namespace collect::testing {
namespace {

using support::kListingHeading;
using support::ListingRow;
using support::parse_listing;
using support::first_line;

constexpr char kProbe[] = "signal_probe";
constexpr char kOverflowNote[] =
    "\nStack trace buffer overflow; further frames not shown.\n";

struct SignalCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* first_line;
  int exit_status;  // -1: ended by `signal` instead
  int signal;
};

void expect_ending(const ProbeResult& result, int exit_status, int signal) {
  if (exit_status >= 0) {
    EXPECT_TRUE(result.exited) << "signal " << result.signal;
    EXPECT_EQ(result.exit_status, exit_status);
  } else {
    EXPECT_FALSE(result.exited) << "status " << result.exit_status;
    EXPECT_EQ(result.signal, signal);
  }
}

// The listing of a signal starts at the handler, then the system's
// signal-return frame in the C library.
void expect_signal_listing(const std::string& err) {
  std::string listing = err.substr(err.find('\n') + 1);
  ASSERT_EQ(listing.rfind(kListingHeading, 0), 0u) << err;
  std::vector<ListingRow> rows = parse_listing(listing, nullptr);
  ASSERT_GE(rows.size(), 3u) << err;
  EXPECT_EQ(rows[0].image, kProbe);
  EXPECT_EQ(rows[1].image, "libc.so.6");
}

class SignalTableTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalTableTest, ReportsTheMessageAndEndsAsTheTableSays) {
  const SignalCase& c = GetParam();
  ProbeResult result = run_probe(kProbe, c.arguments);
  EXPECT_EQ(first_line(result.err), c.first_line) << result.err;
  expect_ending(result, c.exit_status, c.signal);
  expect_signal_listing(result.err);
  // The run never goes on after the report.
  EXPECT_EQ(result.out.find("probe returned"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTableTest,
    ::testing::Values(
        SignalCase{"Interrupt",
                   {"raise", "2"},
                   "forrtl: error (69): process interrupted (SIGINT)\n",
                   1,
                   0},
        SignalCase{"Terminate",
                   {"raise", "15"},
                   "forrtl: error (78): process killed (SIGTERM)\n",
                   1,
                   0},
        SignalCase{"Quit",
                   {"raise", "3"},
                   "forrtl: error (79): process quit (SIGQUIT)\n",
                   -1,
                   SIGABRT},
        SignalCase{"Abort",
                   {"abort"},
                   "forrtl: error (76): Abort trap signal\n",
                   -1,
                   SIGABRT},
        SignalCase{"IllegalInstruction",
                   {"raise", "4"},
                   "forrtl: severe (168): Program Exception - illegal "
                   "instruction\n",
                   168,
                   0},
        SignalCase{"SegmentationFault",
                   {"segv-null"},
                   "forrtl: severe (174): SIGSEGV, segmentation fault "
                   "occurred\n",
                   174,
                   0},
        SignalCase{"BoundsCheckInstruction",
                   {"segv-bounds"},
                   "forrtl: severe (154): array index out of bounds\n",
                   154,
                   0},
        SignalCase{"IntegerDivideByZero",
                   {"divide"},
                   "forrtl: severe (71): integer divide by zero\n",
                   71,
                   0},
        SignalCase{"TermInsideAllocator",
                   {"signal-in-allocator"},
                   "forrtl: error (78): process killed (SIGTERM)\n",
                   1,
                   0},
        SignalCase{"FaultRecurringInsideAllocator",
                   {"fault-in-allocator"},
                   "forrtl: severe (174): SIGSEGV, segmentation fault "
                   "occurred\n",
                   174,
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignalReportTest, SignalInsideAllocatorWaitsUntilTheAllocationIsDone) {
  ProbeResult result = run_probe(kProbe, {"signal-in-allocator"});
  // Written by the allocation after the signal arrived, so the signal was
  // held back, and reported before the program went on.
  EXPECT_EQ(result.out, "signal deferred\n");
  EXPECT_EQ(result.exit_status, 1);
}

TEST(SignalReportTest, StackOverflowIsReportedFromTheAlternateStack) {
  ProbeResult result = run_probe(kProbe, {"stack-overflow"});
  EXPECT_EQ(first_line(result.err),
            "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n");
  EXPECT_EQ(result.exit_status, 174);
  // The overflowed stack is far deeper than the buffer holds.
  ASSERT_GE(result.err.size(), sizeof kOverflowNote);
  EXPECT_EQ(result.err.substr(result.err.size() - (sizeof kOverflowNote - 1)),
            kOverflowNote);
  EXPECT_LT(result.err.size(), 16384u);
}

TEST(SignalReportTest, FaultDuringReportEndsWithMessage174) {
  // The dump's first output makes the stdio library allocate, and the probe
  // faults there once, inside the report of SIGTERM.
  ProbeResult result = run_probe(kProbe, {"fault-during-report"},
                                 {{"FOR_DUMP_EXCEPTION_INFO", "1"}});
  EXPECT_EQ(first_line(result.err),
            "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n");
  EXPECT_EQ(result.err.find("(78)"), std::string::npos);
  EXPECT_EQ(result.exit_status, 174);
}

// A signal after the end of the run, while the C library's exit runs its
// handlers, is reported and ends the process at once: entering exit again
// would wait forever on the lock that exit holds between its handlers, or
// run the remaining handlers a second time.
TEST(SignalReportTest, SignalDuringTheExitEndsTheProcessAtOnce) {
  ProbeResult result = run_probe(kProbe, {"signal-during-exit"});
  EXPECT_EQ(first_line(result.err),
            "forrtl: error (78): process killed (SIGTERM)\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
}

// A signal deferred inside the closing's release of the held lines' block
// is sent again before the release returns; the output unit has forgotten
// the block by then, so the exit after the report does not free it twice.
TEST(SignalReportTest, SignalInsideAReleaseLeavesNoBlockToFreeTwice) {
  ProbeResult result =
      run_probe(kProbe, {"signal-in-release"}, {{"FORT_BUFFER_STDOUT", "1"}});
  EXPECT_EQ(first_line(result.err),
            "forrtl: error (78): process killed (SIGTERM)\n");
  EXPECT_EQ(result.err.find("forrtl", 1), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("free"), std::string::npos) << result.err;
  EXPECT_TRUE(result.exited) << "signal " << result.signal;
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, " 1.00000E+00\n 1.00000E+00\n 1.00000E+00\n");
}

// A signal deferred while the held result lines move to a larger block is
// reported right after the move; the closing then writes the lines held
// before it, whole, from a live block.
TEST(SignalReportTest, SignalWhileHeldLinesGrowWritesThemWhole) {
  ProbeResult result = run_probe(kProbe, {"signal-while-held-grows"},
                                 {{"FORT_BUFFER_STDOUT", "1"}});
  EXPECT_EQ(first_line(result.err),
            "forrtl: error (78): process killed (SIGTERM)\n");
  EXPECT_EQ(result.exit_status, 1);
  std::string lines = "signal deferred\n";
  for (int line = 0; line < 19; ++line) lines += " 1.00000E+00\n";
  EXPECT_EQ(result.out, lines);
}

struct IgnoreCase {
  const char* name;
  std::vector<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<int> ignored;
  int exit_status;  // -1: ended by `signal`
  int signal;
};

class IgnoredSignalTest : public ::testing::TestWithParam<IgnoreCase> {};

// Signals left alone: nothing is reported, and the disposition the probe was
// started with decides.
TEST_P(IgnoredSignalTest, LeavesTheStartingDisposition) {
  const IgnoreCase& c = GetParam();
  ProbeOptions options;
  options.arguments = c.arguments;
  options.env = c.env;
  options.ignored_signals = c.ignored;
  ProbeResult result = run_probe(kProbe, options);
  EXPECT_EQ(result.err, "");
  expect_ending(result, c.exit_status, c.signal);
  if (c.exit_status == 0) {
    EXPECT_EQ(result.out, "probe returned\n");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Dispositions, IgnoredSignalTest,
    ::testing::Values(
        IgnoreCase{
            "InheritedIgnoreOfInterrupt", {"raise", "2"}, {}, {SIGINT}, 0, 0},
        IgnoreCase{
            "InheritedIgnoreOfQuit", {"raise", "3"}, {}, {SIGQUIT}, 0, 0},
        IgnoreCase{"IgnoreExceptionsInterrupt",
                   {"raise", "2"},
                   {{"FOR_IGNORE_EXCEPTIONS", "true"}},
                   {},
                   -1,
                   SIGINT},
        // A sanitizer's own fault handler is kept out of the way.
        IgnoreCase{
            "IgnoreExceptionsSegmentationFault",
            {"segv-null"},
            {{"FOR_IGNORE_EXCEPTIONS", "1"}, {"ASAN_OPTIONS", "handle_segv=0"}},
            {},
            -1,
            SIGSEGV}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignalReportTest, InheritedIgnoreOfTerminateIsNotKept) {
  ProbeOptions options;
  options.arguments = {"raise", "15"};
  options.ignored_signals = {SIGTERM};
  ProbeResult result = run_probe(kProbe, options);
  EXPECT_EQ(first_line(result.err),
            "forrtl: error (78): process killed (SIGTERM)\n");
  EXPECT_EQ(result.exit_status, 1);
}

TEST(SignalReportTest, SignalFromOutsideWhileBlockedInRead) {
  ProbeOptions options;
  options.arguments = {"wait"};
  options.on_start = [](pid_t pid, int) {
    ASSERT_TRUE(support::wait_until_blocked_in_read(pid));
    kill(pid, SIGTERM);
  };
  ProbeResult result = run_probe(kProbe, options);
  EXPECT_EQ(first_line(result.err),
            "forrtl: error (78): process killed (SIGTERM)\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace collect::testing
