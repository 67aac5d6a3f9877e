#include "runtime/heap.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>

#include "runtime/posix_io.h"
#include "runtime/testing_hooks.h"

namespace collect {
namespace {

volatile sig_atomic_t in_allocator = 0;
volatile sig_atomic_t deferred_signal = 0;
volatile sig_atomic_t releasing_stopped = 0;
int failures_to_inject = 0;
HeapClock clock_for_testing = nullptr;

bool injected_failure() {
  if (failures_to_inject == 0) return false;
  --failures_to_inject;
  return true;
}

}  // namespace

namespace heap_detail {

// The signal fences keep the compiler from moving the heap call out of the
// marked span; a signal that the handler deferred meanwhile is sent again
// once the span is left, so it is reported right after the allocation
// instead of in the middle of it.
HeapSpan::HeapSpan() {
  in_allocator = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

HeapSpan::~HeapSpan() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  in_allocator = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  int signal_number = deferred_signal;
  if (signal_number != 0) {
    deferred_signal = 0;
    raise(signal_number);
  }
}

void* reallocate_in_span(void* block, size_t size) {
  if (injected_failure()) return nullptr;
  return std::realloc(block, size);
}

}  // namespace heap_detail

void* runtime_allocate(size_t size) {
  if (injected_failure()) return nullptr;
  heap_detail::HeapSpan span;
  return std::malloc(size);
}

void runtime_release(void* block) {
  if (releasing_stopped || block == nullptr) return;
  heap_detail::HeapSpan span;
  std::free(block);
}

namespace {

constexpr size_t kPage = 4096;

// A call of runtime_back_further slower than this for huge pages makes the
// rest of the block take small ones.
constexpr int64_t kSlowHugePagesNanoseconds = 1'000'000;

size_t rounded_up(size_t size, size_t unit) {
  return (size + unit - 1) / unit * unit;
}

size_t whole_pages(size_t size) { return rounded_up(size, kPage); }

// The bytes of the whole huge pages among the first `size`.
size_t whole_huge_pages_in(size_t size) {
  return size / kHugePageSize * kHugePageSize;
}

// The monotonic clock in nanoseconds, or the tests' clock while one is set.
// The system's clock stays a direct call: the program never sets one.
int64_t heap_now() {
  return clock_for_testing == nullptr ? sys_monotonic_nanoseconds()
                                      : clock_for_testing();
}

}  // namespace

bool runtime_reserve(ReservedBlock* block, size_t size) {
  if (size > SIZE_MAX - kHugePageSize || injected_failure()) return false;
  heap_detail::HeapSpan span;
  // One huge page more than asked for, so that the block can start on a
  // boundary of one.
  const size_t mapping_size = size + kHugePageSize;
  void* mapping = sys_reserve_address_space(mapping_size);
  if (mapping == nullptr) return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(mapping);
  const size_t skip = (kHugePageSize - at % kHugePageSize) % kHugePageSize;
  char* start = static_cast<char*>(mapping) + skip;
  sys_prefer_huge_pages(start, whole_huge_pages_in(size));
  *block = ReservedBlock{start, size, 0, 0, false, mapping, mapping_size};
  return true;
}

bool runtime_make_usable(ReservedBlock* block, size_t size) {
  if (size <= block->usable) return true;
  if (size > block->reserved || injected_failure()) return false;
  // Whole pages; the mapping reaches at least one page past the reserved
  // bytes, so rounding up stays inside it.
  const size_t rounded = whole_pages(size);
  heap_detail::HeapSpan span;
  if (!sys_make_address_space_usable(block->start + block->usable,
                                     rounded - block->usable)) {
    return false;
  }
  block->usable = rounded;
  return true;
}

void runtime_unreserve(ReservedBlock* block) {
  // Forgotten before given back, as with runtime_release's callers.
  const ReservedBlock gone = *block;
  *block = ReservedBlock{};
  if (releasing_stopped || gone.mapping == nullptr) return;
  heap_detail::HeapSpan span;
  sys_release_address_space(gone.mapping, gone.mapping_size);
}

// Memory asked for a step at a time: the system backs the pages in one
// call, which costs less than a fault for every page, and the block never
// holds more than a step that nothing has written.
//
// A huge page usually comes in about 0.05 ms, where small pages take about
// 0.6 ms for the same 2 MB. But where the system has handed its unused
// memory back to a host (as virtual machines do after a few idle seconds),
// a huge page comes back slowly on its first write, about 4 ms, while small
// pages still come from memory in use. So each call is timed, and after a
// slow one the rest of the block takes small pages.
void runtime_back_further(ReservedBlock* block, size_t size) {
  const size_t wanted =
      whole_pages(size < SIZE_MAX - kBackingStep ? size + kBackingStep : size);
  const size_t end = wanted < block->usable ? wanted : block->usable;
  if (end <= block->backed) return;
  heap_detail::HeapSpan span;
  const int64_t started = heap_now();
  sys_back_with_memory(block->start + block->backed, end - block->backed);
  const int64_t taken = heap_now() - started;
  block->backed = end;
  if (block->small_pages || taken <= kSlowHugePagesNanoseconds) return;
  // From the next huge page on: the one that holds `end` is backed already.
  block->small_pages = true;
  const size_t next = rounded_up(end, kHugePageSize);
  const size_t huge_end = whole_huge_pages_in(block->reserved);
  if (next < huge_end) {
    sys_refuse_huge_pages(block->start + next, huge_end - next);
  }
}

void set_heap_clock_for_testing(HeapClock clock) { clock_for_testing = clock; }

bool runtime_in_allocator() { return in_allocator != 0; }

void runtime_defer_signal(int signal_number) {
  deferred_signal = signal_number;
}

void runtime_stop_releasing() { releasing_stopped = 1; }

void runtime_fail_allocations_for_testing(int count) {
  failures_to_inject = count;
}

}  // namespace collect
