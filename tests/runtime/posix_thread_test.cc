// A thread of the platform layer runs its routine, and what it wrote is
// there once it has been waited for.
#include "runtime/posix_thread.h"

#include <gtest/gtest.h>

namespace collect {
namespace {

void* count_up(void* counter) {
  for (int k = 0; k < 1000; ++k) ++*static_cast<int*>(counter);
  return nullptr;
}

TEST(PosixThread, RunsItsRoutineAndIsWaitedForOnce) {
  int counter = 0;
  SysThread thread;
  ASSERT_EQ(sys_start_thread(&count_up, &counter, &thread), 0);
  EXPECT_TRUE(thread.started);
  sys_join_thread(&thread);
  EXPECT_EQ(counter, 1000);
  EXPECT_FALSE(thread.started);
  sys_join_thread(&thread);  // a second wait does nothing
  SysThread never;
  sys_join_thread(&never);
  EXPECT_FALSE(never.started);
}

}  // namespace
}  // namespace collect
