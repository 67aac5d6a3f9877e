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

namespace {

constexpr size_t kPage = 4096;

size_t whole_pages(size_t size) { return (size + kPage - 1) / kPage * kPage; }

}  // namespace

bool runtime_reserve(ReservedBlock* block, size_t size) {
  if (size > SIZE_MAX - kPage || injected_failure()) return false;
  heap_detail::HeapSpan span;
  void* start = sys_reserve_address_space(whole_pages(size));
  if (start == nullptr) return false;
  *block = ReservedBlock{static_cast<char*>(start), size, 0, 0};
  return true;
}

bool runtime_make_usable(ReservedBlock* block, size_t size) {
  if (size <= block->usable) return true;
  if (size > block->reserved || injected_failure()) return false;
  // Whole pages; the mapping is whole pages too, so rounding up stays
  // inside it.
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
  if (releasing_stopped || gone.start == nullptr) return;
  heap_detail::HeapSpan span;
  sys_release_address_space(gone.start, whole_pages(gone.reserved));
}

// Memory asked for a step at a time: the system backs the pages in one
// call, which costs less than a fault for every page, and the block never
// holds more than a step that nothing has written. Huge pages would save
// more faults, but where the system hands unused memory back to a host,
// a huge page comes back slowly on its first write; small pages do not.
void runtime_back_further(ReservedBlock* block, size_t size) {
  const size_t wanted =
      whole_pages(size < SIZE_MAX - kBackingStep ? size + kBackingStep : size);
  const size_t end = wanted < block->usable ? wanted : block->usable;
  if (end <= block->backed) return;
  heap_detail::HeapSpan span;
  sys_back_with_memory(block->start + block->backed, end - block->backed);
  block->backed = end;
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
