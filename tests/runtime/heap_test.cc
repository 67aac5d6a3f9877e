// The heap routines' marking of their span: a signal the handler defers
// there is sent again as soon as the routine is left.
#include "runtime/heap.h"
#include "runtime/testing_hooks.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// Making reserved address space usable raises SIGUSR1 from inside the
// system call's wrapper when armed.
namespace {
volatile sig_atomic_t protect_trap_armed = 0;
}  // namespace
extern "C" int mprotect(void* start, size_t size, int protection) {
  if (protect_trap_armed) {
    protect_trap_armed = 0;
    raise(SIGUSR1);
  }
  return static_cast<int>(syscall(SYS_mprotect, start, size, protection));
}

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

TEST(HeapTest, SignalWhileAReservedBlockGrowsIsDeferred) {
  struct sigaction action {
  }, previous{};
  action.sa_handler = defer_inside_allocator;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR1, &action, &previous);
  ReservedBlock block;
  ASSERT_TRUE(runtime_reserve(&block, size_t{1} << 20));
  const int deferred_before = deferred_inside;
  const int handled_before = handled_outside;
  protect_trap_armed = 1;
  EXPECT_TRUE(runtime_make_usable(&block, 4096));
  EXPECT_EQ(deferred_inside - deferred_before, 1);
  EXPECT_EQ(handled_outside - handled_before, 1);
  EXPECT_FALSE(runtime_in_allocator());
  runtime_unreserve(&block);
  sigaction(SIGUSR1, &previous, nullptr);
}

// A reserved block grows where it stands: what it holds stays, its new
// bytes are zero, and it never passes what was reserved.
TEST(HeapTest, ReservedBlockGrowsInPlace) {
  constexpr size_t kSize = size_t{6} << 20;
  ReservedBlock block;
  ASSERT_TRUE(runtime_reserve(&block, kSize));
  ASSERT_NE(block.start, nullptr);
  EXPECT_EQ(block.reserved, kSize);
  EXPECT_EQ(block.usable, 0u);
  char* const start = block.start;
  size_t filled = 0;
  for (size_t size : {size_t{1}, size_t{5000}, size_t{1} << 20, kSize}) {
    ASSERT_TRUE(runtime_make_usable(&block, size)) << size;
    EXPECT_EQ(block.start, start);
    EXPECT_GE(block.usable, size);
    for (size_t i = filled; i < size; ++i) {
      ASSERT_EQ(start[i], 0) << i;
      start[i] = static_cast<char>(i % 251);
    }
    filled = size;
  }
  for (size_t i = 0; i < kSize; i += 4093) {
    ASSERT_EQ(start[i], static_cast<char>(i % 251)) << i;
  }
  EXPECT_TRUE(runtime_make_usable(&block, 10)) << "already usable";
  EXPECT_FALSE(runtime_make_usable(&block, kSize + 4097));
  runtime_unreserve(&block);
  EXPECT_EQ(block.start, nullptr);
  EXPECT_EQ(block.reserved, 0u);
  runtime_unreserve(&block);
}

// How many of the pages of [start, start + size) have memory behind them.
size_t resident_pages(const char* start, size_t size) {
  std::vector<unsigned char> pages(size / 4096);
  if (mincore(const_cast<char*>(start), size, pages.data()) != 0) return 0;
  size_t resident = 0;
  for (unsigned char page : pages) resident += page & 1;
  return resident;
}

// Memory is asked for a step ahead of what is about to be written, never
// past the usable bytes, and not again within what was asked for.
TEST(HeapTest, ReservedBlockIsBackedAStepAhead) {
  constexpr size_t kSize = 4 * kBackingStep;
  constexpr size_t kUsable = kBackingStep + kBackingStep / 2;
  ReservedBlock block;
  ASSERT_TRUE(runtime_reserve(&block, kSize));
  ASSERT_TRUE(runtime_make_usable(&block, kUsable));
  EXPECT_EQ(block.backed, 0u);
  EXPECT_EQ(resident_pages(block.start, kUsable), 0u);

  runtime_back_ahead(&block, 100);
  EXPECT_EQ(block.backed, 4096 + kBackingStep);
  EXPECT_EQ(resident_pages(block.start, kUsable), block.backed / 4096);
  std::memset(block.start, 5, 100);

  runtime_back_ahead(&block, kBackingStep);
  EXPECT_EQ(block.backed, 4096 + kBackingStep) << "asked for already";

  runtime_back_ahead(&block, kBackingStep + 4097);
  EXPECT_EQ(block.backed, kUsable) << "never past the usable bytes";
  EXPECT_EQ(resident_pages(block.start, kUsable), kUsable / 4096);
  EXPECT_EQ(resident_pages(block.start + kUsable, kSize - kUsable), 0u);
  for (size_t i = 0; i < kUsable; i += 4093) {
    ASSERT_EQ(block.start[i], i < 100 ? 5 : 0) << i;
  }
  runtime_unreserve(&block);
}

// The "THPeligible" line of /proc/self/smaps for the mapping that holds
// `address`: whether huge pages may back it; -1 when not found.
int huge_page_eligible(const void* address) {
  FILE* maps = std::fopen("/proc/self/smaps", "r");
  if (maps == nullptr) return -1;
  const auto at = reinterpret_cast<uintptr_t>(address);
  char line[512];
  bool inside = false;
  int eligible = -1;
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    unsigned long low = 0, high = 0;
    if (std::sscanf(line, "%lx-%lx ", &low, &high) == 2 &&
        std::strchr(line, '-') < std::strchr(line, ' ')) {
      inside = low <= at && at < high;
    } else if (inside && std::sscanf(line, "THPeligible: %d", &eligible) == 1) {
      break;
    }
  }
  std::fclose(maps);
  return eligible;
}

// While it lives, every backing of a reserved block takes `step`
// nanoseconds by the heap's clock: each reading is one step past the one
// before, and a backing is timed by two readings.
class SteppingClock {
 public:
  explicit SteppingClock(int64_t step) {
    step_ = step;
    set_heap_clock_for_testing(read);
  }
  ~SteppingClock() { set_heap_clock_for_testing(nullptr); }
  SteppingClock(const SteppingClock&) = delete;
  SteppingClock& operator=(const SteppingClock&) = delete;

 private:
  static int64_t read() { return now_ += step_; }
  static inline int64_t now_ = 0;
  static inline int64_t step_ = 0;
};

// After a slow backing the rest of the block asks for small pages, from the
// huge page after what was backed on; what it holds stays.
TEST(HeapTest, SlowHugePagesLeaveTheRestToSmallOnes) {
  constexpr size_t kSize = 4 * kHugePageSize;
  ReservedBlock block;
  ASSERT_TRUE(runtime_reserve(&block, kSize));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block.start) % kHugePageSize, 0u);
  ASSERT_TRUE(runtime_make_usable(&block, kSize));
  EXPECT_FALSE(block.small_pages);
  {
    // A huge page that the host had taken back.
    const SteppingClock clock(4'000'000);
    runtime_back_ahead(&block, 100);
  }
  EXPECT_TRUE(block.small_pages);
  EXPECT_EQ(block.backed, 4096 + kBackingStep);
  EXPECT_EQ(huge_page_eligible(block.start + 2 * kHugePageSize), 0);
  EXPECT_EQ(huge_page_eligible(block.start + kSize - 1), 0);
  std::memset(block.start, 3, 4096);
  runtime_back_ahead(&block, kSize);
  EXPECT_EQ(block.backed, kSize);
  EXPECT_EQ(resident_pages(block.start, kSize), kSize / 4096);
  for (size_t i = 0; i < kSize; i += 4093) {
    ASSERT_EQ(block.start[i], i < 4096 ? 3 : 0) << i;
  }
  runtime_unreserve(&block);
}

// A step slower than a millisecond turns huge pages off; quicker ones leave
// them on however many there are, since each step is judged alone. The
// steps just either side of the threshold fail a threshold off by a factor.
struct BackingStepCase {
  const char* what;
  int64_t step_nanoseconds;
  bool small_pages;
};

constexpr BackingStepCase kBackingStepCases[] = {
    {"a usual huge page", 50'000, false},
    {"just quick enough", 900'000, false},
    {"just too slow", 1'100'000, true},
};

TEST(HeapTest, BackingStepSlowerThanAMillisecondTurnsHugePagesOff) {
  constexpr size_t kSize = 4 * kHugePageSize;
  for (const BackingStepCase& test : kBackingStepCases) {
    SCOPED_TRACE(test.what);
    ReservedBlock block;
    ASSERT_TRUE(runtime_reserve(&block, kSize));
    ASSERT_TRUE(runtime_make_usable(&block, kSize));
    const char* last = block.start + kSize - 1;
    const int eligible_before = huge_page_eligible(last);
    {
      const SteppingClock clock(test.step_nanoseconds);
      runtime_back_ahead(&block, 100);
      EXPECT_EQ(block.small_pages, test.small_pages) << "after one step";
      runtime_back_ahead(&block, kSize);
    }
    EXPECT_EQ(block.backed, kSize);
    EXPECT_EQ(block.small_pages, test.small_pages) << "after two steps";
    EXPECT_EQ(huge_page_eligible(last), test.small_pages ? 0 : eligible_before);
    runtime_unreserve(&block);
  }
}

TEST(HeapTest, InjectedFailuresOfAReservedBlock) {
  ReservedBlock block;
  runtime_fail_allocations_for_testing(1);
  EXPECT_FALSE(runtime_reserve(&block, 1 << 20));
  EXPECT_EQ(block.start, nullptr);
  ASSERT_TRUE(runtime_reserve(&block, 1 << 20));
  ASSERT_TRUE(runtime_make_usable(&block, 100));
  std::memset(block.start, 7, 100);
  runtime_fail_allocations_for_testing(1);
  EXPECT_FALSE(runtime_make_usable(&block, 1 << 19));
  EXPECT_EQ(block.usable, 4096u);
  EXPECT_EQ(block.start[99], 7);
  EXPECT_TRUE(runtime_make_usable(&block, 1 << 19));
  EXPECT_EQ(block.start[99], 7);
  EXPECT_FALSE(runtime_reserve(&block, SIZE_MAX - 10));
  runtime_unreserve(&block);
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
