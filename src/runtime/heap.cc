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

bool runtime_reserve(ReservedBlock* block, size_t size, size_t huge_size) {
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
  const size_t huge = (huge_size < size ? huge_size : size) / kHugePageSize *
                      kHugePageSize;
  if (huge > 0) sys_prefer_huge_pages(start, huge);
  *block = ReservedBlock{start, size, 0, mapping, mapping_size};
  return true;
}

bool runtime_make_usable(ReservedBlock* block, size_t size) {
  if (size <= block->usable) return true;
  if (size > block->reserved || injected_failure()) return false;
  // Whole pages; the mapping reaches at least one page past the reserved
  // bytes, so rounding up stays inside it.
  constexpr size_t kPage = 4096;
  const size_t rounded = (size + kPage - 1) / kPage * kPage;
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

bool runtime_in_allocator() { return in_allocator != 0; }

void runtime_defer_signal(int signal_number) {
  deferred_signal = signal_number;
}

void runtime_stop_releasing() { releasing_stopped = 1; }

void runtime_fail_allocations_for_testing(int count) {
  failures_to_inject = count;
}

}  // namespace collect
