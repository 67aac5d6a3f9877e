// The heap routines' marking of their span: a signal the handler defers
// there is sent again as soon as the routine is left.
#include "runtime/heap.h"
#include "runtime/testing_hooks.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

// Runs inside every allocation of this test program; one of the test's
// size raises SIGUSR1 from inside the allocation.
namespace {
constexpr size_t kTrapSize = 54321;
volatile sig_atomic_t trap_armed = 0;
void trap_allocation(size_t size) {
  if (size == kTrapSize && trap_armed) {
    trap_armed = 0;
    raise(SIGUSR1);
  }
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t),
    void (*free_hook)(const volatile void*));
namespace {
void on_allocation(const volatile void*, size_t size) { trap_allocation(size); }
// The sanitizer accepts the hooks only as a pair.
void on_release(const volatile void*) {}
const int hooks_installed =
    __sanitizer_install_malloc_and_free_hooks(on_allocation, on_release);
}  // namespace
#else
// The C library's own allocator, under its own name.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" void* __libc_malloc(size_t size);
extern "C" void* malloc(size_t size) {
  trap_allocation(size);
  return __libc_malloc(size);
}
#endif

namespace collect {
namespace {

volatile sig_atomic_t deferred_inside = 0;
volatile sig_atomic_t handled_outside = 0;

void defer_inside_allocator(int signal_number) {
  if (runtime_in_allocator()) {
    deferred_inside = deferred_inside + 1;
    runtime_defer_signal(signal_number);
  } else {
    handled_outside = handled_outside + 1;
  }
}

TEST(HeapTest, DeferredSignalIsSentAgainWhenTheAllocatorIsLeft) {
  struct sigaction action {
  }, previous{};
  action.sa_handler = defer_inside_allocator;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, &previous);
  EXPECT_FALSE(runtime_in_allocator());
  trap_armed = 1;
  void* block = runtime_allocate(kTrapSize);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(deferred_inside, 1);
  EXPECT_EQ(handled_outside, 1);
  EXPECT_FALSE(runtime_in_allocator());
  runtime_release(block);
  // Nothing deferred any more: a later allocation sends nothing.
  runtime_release(runtime_allocate(16));
  EXPECT_EQ(handled_outside, 1);
  sigaction(SIGUSR1, &previous, nullptr);
}

TEST(HeapTest, InjectedFailuresThenNormalAllocation) {
  runtime_fail_allocations_for_testing(2);
  EXPECT_EQ(runtime_allocate(8), nullptr);
  char* unchanged = nullptr;
  EXPECT_FALSE(runtime_reallocate(&unchanged, 8));
  EXPECT_EQ(unchanged, nullptr);
  void* block = runtime_allocate(8);
  EXPECT_NE(block, nullptr);
  runtime_release(block);
  runtime_release(nullptr);
}

}  // namespace
}  // namespace collect
