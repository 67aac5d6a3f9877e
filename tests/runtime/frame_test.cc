// The start-up steps that are seen from inside the process: the start time,
// the stored arguments, the floating-point state left as it was found, and
// a second start-up that does nothing.
#include "runtime/frame.h"

#include <sys/time.h>

#include "gtest/gtest.h"
#include "runtime/float_mode.h"

namespace collect {
namespace {

double now_seconds() {
  struct timeval now = {};
  ::gettimeofday(&now, nullptr);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_usec) * 1e-6;
}

// One test: the start-up happens once per process.
TEST(FrameTest, StartUpRecordsOnceAndKeepsTheFloatingPointState) {
  EXPECT_EQ(process_start_time(), 0.0);
  EXPECT_EQ(stored_argument_vector(), nullptr);

  char program[] = "collect";
  char extra[] = "ignored";
  char* arguments[] = {program, extra, nullptr};
  // Round toward zero, the inexact flag raised, no flush-to-zero: every bit
  // must come back as it was.
  const unsigned entry_mode = 0x1F80 | 0x6000 | 0x20;
  write_float_mode(entry_mode);
  const double before = now_seconds();
  run_frame_start(2, arguments);
  const double after = now_seconds();
  const unsigned mode_after_start = read_float_mode();
  write_float_mode(0x1F80);

  EXPECT_EQ(mode_after_start, entry_mode);
  EXPECT_GE(process_start_time(), before - 1e-6);
  EXPECT_LE(process_start_time(), after + 1e-6);
  EXPECT_EQ(stored_argument_count(), 2);
  EXPECT_EQ(stored_argument_vector(), arguments);

  const double first_start = process_start_time();
  char* other[] = {program, nullptr};
  run_frame_start(1, other);
  EXPECT_EQ(process_start_time(), first_start);
  EXPECT_EQ(stored_argument_count(), 2);
  EXPECT_EQ(stored_argument_vector(), arguments);

  EXPECT_EQ(run_frame_finish(), 0);
}

}  // namespace
}  // namespace collect
