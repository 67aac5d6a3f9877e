// Signals sent to collect from outside while it reads its data file, signals
// that arrive inside its allocator, and the floating-point environment of a
// run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/signal_run.h"

namespace collect::e2e {
namespace {

using support::Environment;
using support::kListingHeading;
using support::ListingRow;
using support::parse_listing;
using support::value_after;

struct SignalCase {
  const char* name;
  int signal_number;
  const char* first_line;
  int exit_status;  // -1: ended by SIGABRT
};

class SignalFromOutsideTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalFromOutsideTest, ReportedWithListingAndEndedAsTheTableSays) {
  const SignalCase& c = GetParam();
  TempDir dir;
  prepare_blocking_run(dir);
  RunResult result = run_until_signal(dir, c.signal_number);
  EXPECT_EQ(first_line(result.err), c.first_line) << result.err;
  if (c.exit_status >= 0) {
    EXPECT_EQ(result.how_it_ended(), "status " + std::to_string(c.exit_status));
  } else {
    EXPECT_EQ(result.how_it_ended(), "signal " + std::to_string(SIGABRT));
  }
  EXPECT_EQ(result.out, "");
  // The handler, the signal-return frame, the interrupted read in the C
  // library, then collect's own frames.
  std::string listing = result.err.substr(first_line(result.err).size());
  std::vector<ListingRow> rows = support::expect_brief_listing(listing);
  ASSERT_GE(rows.size(), 5u);
  EXPECT_EQ(rows[0].image, "collect");
  EXPECT_EQ(rows[1].image, "libc.so.6");
  EXPECT_EQ(rows[2].image, "libc.so.6");
  EXPECT_EQ(rows.back().image, "collect");
}

INSTANTIATE_TEST_SUITE_P(
    Table, SignalFromOutsideTest,
    ::testing::Values(
        SignalCase{"Interrupt", SIGINT,
                   "forrtl: error (69): process interrupted (SIGINT)\n", 1},
        SignalCase{"Terminate", SIGTERM,
                   "forrtl: error (78): process killed (SIGTERM)\n", 1},
        SignalCase{"Quit", SIGQUIT,
                   "forrtl: error (79): process quit (SIGQUIT)\n", -1},
        SignalCase{"Abort", SIGABRT, "forrtl: error (76): Abort trap signal\n",
                   -1},
        SignalCase{"IllegalInstruction", SIGILL,
                   "forrtl: severe (168): Program Exception - illegal "
                   "instruction\n",
                   168},
        // Interrupted in the read system call, whose next instruction is no
        // bounds check.
        SignalCase{"SegmentationFault", SIGSEGV,
                   "forrtl: severe (174): SIGSEGV, segmentation fault "
                   "occurred\n",
                   174}),
    [](const auto& info) { return std::string(info.param.name); });

// The exception dump shows the trap number that the kernel saved with the
// interrupted context; the message must follow it.
TEST(SignalFromOutsideTest, FloatingPointMessageFollowsTheSavedTrapNumber) {
  RunResult result =
      run_until_signal(SIGFPE, {{"FOR_DUMP_EXCEPTION_INFO", "1"}});
  std::string trap =
      value_after(result.out, "p_ctx->uc_mcontext.gregs[REG_TRAPNO] = ");
  ASSERT_EQ(trap.size(), 16u) << result.out;
  unsigned long trap_number = std::stoul(trap, nullptr, 16);
  if (trap_number == 0) {
    EXPECT_EQ(first_line(result.err),
              "forrtl: severe (71): integer divide by zero\n");
    EXPECT_EQ(result.how_it_ended(), "status 71");
  } else if (trap_number == 4) {
    EXPECT_EQ(first_line(result.err),
              "forrtl: severe (70): integer overflow\n");
    EXPECT_EQ(result.how_it_ended(), "status 70");
  } else {
    EXPECT_EQ(first_line(result.err),
              "forrtl: error (75): floating point exception\n");
    EXPECT_EQ(result.how_it_ended(), "signal " + std::to_string(SIGABRT));
  }
}

TEST(SignalFromOutsideTest, InheritedIgnoreOfInterruptLetsTheRunComplete) {
  TempDir dir;
  prepare_blocking_run(dir);
  RunOptions options;
  options.ignored_signals = {SIGINT};
  RunResult result = run_until_signal(
      dir, SIGINT, options, "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n");
  EXPECT_EQ(result.how_it_ended(), "status 0");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, " 2.50000E+00\n 3.50000E+00\n");
}

struct IgnoreExceptionsCase {
  const char* name;
  int signal_number;
};

class IgnoreExceptionsTest
    : public ::testing::TestWithParam<IgnoreExceptionsCase> {};

TEST_P(IgnoreExceptionsTest, SignalEndsTheProcessWithoutAWord) {
  TempDir dir;
  prepare_blocking_run(dir);
  RunOptions options;
  // A sanitizer's own fault handler is kept out of the way.
  options.env = {{"FOR_IGNORE_EXCEPTIONS", "yes"},
                 {"ASAN_OPTIONS", "handle_segv=0"}};
  RunResult result = run_until_signal(dir, GetParam().signal_number, options);
  EXPECT_EQ(result.how_it_ended(),
            "signal " + std::to_string(GetParam().signal_number));
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Signals, IgnoreExceptionsTest,
    ::testing::Values(IgnoreExceptionsCase{"Interrupt", SIGINT},
                      IgnoreExceptionsCase{"SegmentationFault", SIGSEGV}),
    [](const auto& info) { return std::string(info.param.name); });

// The dump's field names, in their order, up to the general registers.
const char* const kDumpHead[] = {
    "p_siginfo->si_signo",     "p_siginfo->si_errno",
    "p_siginfo->si_code ",     "p_siginfo->_sifields._sigfault.si_addr",
    "p_ctx->uc_flags",         "p_ctx->uc_link",
    "p_ctx->uc_stack.ss_sp",   "p_ctx->uc_stack.ss_flags",
    "p_ctx->uc_stack.ss_size", "p_ctx->uc_mcontext.gregs[REG_R8]",
};

TEST(ExceptionDumpTest, TerminateDumpGoesToStandardOutputBeforeTheMessage) {
  TempDir dir;
  prepare_blocking_run(dir);
  // Standard output and, reopened by FORT0, standard error append to one
  // file, so their order shows.
  RunOptions options;
  options.env = {{"FOR_DUMP_EXCEPTION_INFO", "1"},
                 {"FORT0", dir.file("both.txt")}};
  options.stdout_sink = {StdoutKind::kPath, dir.file("both.txt"),
                         O_WRONLY | O_CREAT | O_APPEND};
  RunResult result = run_until_signal(dir, SIGTERM, options);
  EXPECT_EQ(result.how_it_ended(), "status 1");
  std::string both = dir.read("both.txt");
  // "signum = 15, p_siginfo = <16 digits>, p_ctx = <16 digits>.", then the
  // signal information of a signal sent by kill (si_code 0).
  const std::string signum = "signum = 15, p_siginfo = ";
  ASSERT_EQ(both.rfind(signum, 0), 0u) << both.substr(0, 300);
  EXPECT_TRUE(support::is_hex(both.substr(signum.size(), 16), false));
  const std::string context = ", p_ctx = ";
  EXPECT_EQ(both.compare(signum.size() + 16, context.size(), context), 0);
  EXPECT_TRUE(support::is_hex(
      both.substr(signum.size() + 16 + context.size(), 16), false));
  const std::string info =
      ".\n\nDump of siginfo struct:\n\n"
      "p_siginfo->si_signo = 15\np_siginfo->si_errno = 0\n"
      "p_siginfo->si_code  = 0\n";
  EXPECT_EQ(
      both.compare(signum.size() + 32 + context.size(), info.size(), info), 0)
      << both.substr(0, 300);
  size_t position = 0;
  for (const char* field : kDumpHead) {
    size_t found = both.find(std::string(field) + " = ", position);
    ASSERT_NE(found, std::string::npos) << field;
    position = found;
  }
  size_t last_field = both.find("p_ctx->__fpregs_mem._xmm[15] = ");
  size_t message = both.find("forrtl: error (78): process killed (SIGTERM)\n");
  ASSERT_NE(last_field, std::string::npos);
  ASSERT_NE(message, std::string::npos);
  EXPECT_LT(last_field, message);
}

// The interrupted frame is shown at the exact address the context saved.
TEST(SignalListingTest, InterruptedFrameStandsAtTheSavedInstruction) {
  RunResult result =
      run_until_signal(SIGINT, {{"FOR_DUMP_EXCEPTION_INFO", "1"}});
  std::string rip =
      value_after(result.out, "p_ctx->uc_mcontext.gregs[REG_RIP] = ");
  ASSERT_EQ(rip.size(), 16u) << result.out;
  std::vector<ListingRow> rows =
      parse_listing(result.err.substr(first_line(result.err).size()), nullptr);
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[2].pc, std::stoull(rip, nullptr, 16));
}

// A signal that arrives inside the allocator while a unit's buffer or the
// value table grows, or while the closing releases a record buffer, waits
// until the allocator is done; its report then finds no released block
// left where the run's state names one, so the closing and the exit that
// follow release nothing twice. The fault injector sends SIGTERM from inside
// the first allocator call for a block of the case's size, and makes a
// realloc move its block.
struct AllocatorSignalCase {
  const char* name;
  std::string control;
  std::string data;
  const char* calls;  // the allocator calls watched
  const char* sizes;  // FAULT_SIZE: the block sizes of the call
  Environment env;
  const char* out;

  friend void PrintTo(const AllocatorSignalCase& c, std::ostream* os) {
    *os << c.name;
  }
};

const char kTwoRows[] = "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n";

// Four hundred rows of three columns: more values than the table's first
// block holds, every record short.
std::string many_rows() {
  std::string text;
  for (int row = 1; row <= 400; ++row) {
    text += std::to_string(row) + "\n0.5\n1.0\n2.0\n3.0\n";
  }
  return text;
}

std::vector<AllocatorSignalCase> allocator_signal_cases() {
  return {
      // The record buffers of 65536 bytes are the only blocks of that size;
      // the closing releases them after the last line is written.
      {"ReleaseOfARecordBuffer",
       "2 1 1\n",
       kTwoRows,
       "free",
       "65536",
       {{"FORT_BLOCKSIZE", "65536"}},
       " 2.50000E+00\n 3.50000E+00\n"},
      // A record of 100000 bytes doubles the read buffer of 8192 bytes.
      {"GrowthForALongRecord",
       "2 1 1\n",
       "101\n0.5\n" + std::string(100000, ' ') +
           "1.0\n2.0\n102\n1.5\n3.0\n4.0\n",
       "malloc,realloc",
       "16384-32767",
       {},
       ""},
      {"GrowthOfTheValueTable",
       "400 2 1\n",
       many_rows(),
       "malloc,realloc",
       "12288-65535",
       {},
       ""},
      // A repeated number of 5003 characters before the rest of a pair is
      // kept in the field buffer of 2050 bytes, which grows for it.
      {"GrowthOfTheFieldBuffer",
       "2 1 1\n",
       "101\n2*(1.5" + std::string(5000, '0') + ", 2.5)\n1.0\n2.0\n",
       "malloc,realloc",
       "4000-8000",
       {},
       ""},
  };
}

class AllocatorSignalTest
    : public ::testing::TestWithParam<AllocatorSignalCase> {};

TEST_P(AllocatorSignalTest, ReportedOnceAndEndedWithStatusOne) {
  const AllocatorSignalCase& c = GetParam();
  TempDir dir;
  dir.write("fort.333", c.control);
  dir.write("fort.1000", c.data);
  RunOptions options;
  options.limits.emplace_back(RLIMIT_CORE, 0);  // a double release aborts
  options.env = fault_env(c.calls, "signal");
  options.env.insert(options.env.end(),
                     {{"FAULT_SIZE", c.sizes},
                      {"FAULT_SIGNAL", std::to_string(SIGTERM)},
                      {"FAULT_REPORT", dir.file("injected")}});
  options.env.insert(options.env.end(), c.env.begin(), c.env.end());
  RunResult result = run_collect(dir, options);
  ASSERT_EQ(dir.read("injected"), "1\n") << "the signal was never sent";
  EXPECT_EQ(first_line(result.err),
            "forrtl: error (78): process killed (SIGTERM)\n")
      << result.err;
  // Nothing after the listing: no second report, no word of the C
  // library's allocator or of a sanitizer.
  std::vector<ListingRow> rows = support::expect_brief_listing(
      result.err.substr(first_line(result.err).size()));
  ASSERT_GE(rows.size(), 3u) << result.err;
  EXPECT_EQ(rows[0].image, "collect");
  EXPECT_EQ(result.how_it_ended(), "status 1");
  EXPECT_EQ(result.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(Moments, AllocatorSignalTest,
                         ::testing::ValuesIn(allocator_signal_cases()),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

TEST(FloatingPointTest, ZeroTotalWeightGivesInfinitiesAndNaN) {
  TempDir dir;
  dir.write("fort.333", "2 2 1\n");
  // Weights 1 and -1. Column 1: 1/0 + 1/0; column 2: 2/0 + (-2)/0;
  // column 3: (-1)/0 + (-1)/0.
  dir.write("fort.1000",
            "101\n1.0\n1.0\n2.0\n-1.0\n102\n-1.0\n-1.0\n2.0\n1.0\n");
  RunResult result = run_collect(dir);
  EXPECT_EQ(result.how_it_ended(), "status 0");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "    Infinity\n         NaN\n   -Infinity\n");
}

}  // namespace
}  // namespace collect::e2e
