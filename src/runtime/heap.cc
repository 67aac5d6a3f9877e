#include "runtime/heap.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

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

bool runtime_in_allocator() { return in_allocator != 0; }

void runtime_defer_signal(int signal_number) {
  deferred_signal = signal_number;
}

void runtime_stop_releasing() { releasing_stopped = 1; }

void runtime_fail_allocations_for_testing(int count) {
  failures_to_inject = count;
}

}  // namespace collect
