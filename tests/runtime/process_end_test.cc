// A harness can take over the end of the process: the hook gets the exit
// status of a severe diagnostic and may jump back into the harness, after
// which diagnostics keep working.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/diagnostics.h"
#include "runtime/heap.h"
#include "runtime/testing_hooks.h"

namespace collect {
namespace {

std::jmp_buf harness;
int ended_with = -1;
int hook_calls = 0;

[[noreturn]] void jump_back(int status) {
  ended_with = status;
  ++hook_calls;
  std::longjmp(harness, 1);
}

// Collects what is written to descriptor 2 while it lives.
class StandardErrorCapture {
 public:
  StandardErrorCapture() {
    std::fflush(stderr);
    saved_ = dup(2);
    std::FILE* file = std::tmpfile();
    capture_ = dup(fileno(file));
    std::fclose(file);
    dup2(capture_, 2);
  }
  ~StandardErrorCapture() {
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    close(capture_);
  }
  std::string text() const {
    std::fflush(stderr);
    std::string content;
    char buffer[4096];
    ssize_t n;
    off_t offset = 0;
    while ((n = pread(capture_, buffer, sizeof buffer, offset)) > 0) {
      content.append(buffer, static_cast<size_t>(n));
      offset += n;
    }
    return content;
  }

 private:
  int saved_ = -1;
  int capture_ = -1;
};

class ProcessEndHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("FOR_DISABLE_DIAGNOSTIC_DISPLAY", "1", 1);
    setenv("FOR_DISABLE_STACK_TRACE", "1", 1);
    set_process_end_hook(jump_back);
    ended_with = -1;
    hook_calls = 0;
  }
  void TearDown() override { set_process_end_hook(nullptr); }

  // The status the run ended with, or -1 when report_diagnostic returned.
  static int severe_end(int number) {
    if (setjmp(harness) == 0) {
      report_diagnostic(number, 2, 1000, "data");
      return -1;
    }
    return ended_with;
  }
};

TEST_F(ProcessEndHookTest, SevereDiagnosticEndsThroughTheHook) {
  EXPECT_EQ(severe_end(24), 24);
  EXPECT_EQ(hook_calls, 1);
}

TEST_F(ProcessEndHookTest, HookGetsTheFullNumber) {
  EXPECT_EQ(severe_end(603), 603);
}

TEST_F(ProcessEndHookTest, LowerSeveritiesReturnTheirNumber) {
  EXPECT_EQ(report_diagnostic(96, 0), 96);
  EXPECT_EQ(report_diagnostic(69, 0), 69);
  EXPECT_EQ(hook_calls, 0);
}

TEST_F(ProcessEndHookTest, DiagnosticsKeepWorkingAfterAJumpOut) {
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(severe_end(59), 59);
  }
  // The buffer failure path ends through the hook too.
  StandardErrorCapture capture;
  runtime_fail_allocations_for_testing(1);
  EXPECT_EQ(severe_end(64), 64);
  runtime_fail_allocations_for_testing(0);
  EXPECT_EQ(hook_calls, 4);
  EXPECT_EQ(capture.text(),
            "not enough memory for the message buffer of message number 64 "
            "(0x00000040)\n");
}

TEST_F(ProcessEndHookTest, StaticBufferIsFreeAgainAfterAJumpOut) {
  unsetenv("FOR_DISABLE_DIAGNOSTIC_DISPLAY");
  StandardErrorCapture capture;
  use_static_diagnostic_buffer(true);
  runtime_fail_allocations_for_testing(1000);
  for (int round = 0; round < 4; ++round) EXPECT_EQ(severe_end(39), 39);
  runtime_fail_allocations_for_testing(0);
  use_static_diagnostic_buffer(false);
  std::string line =
      "forrtl: severe (39): error during read, unit 1000, file data\n";
  EXPECT_EQ(capture.text(), line + line + line + line);
}

}  // namespace
}  // namespace collect
