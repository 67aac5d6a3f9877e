#include "runtime/heap.h"

#include <csignal>
#include <cstdlib>

namespace collect {
namespace {

volatile sig_atomic_t in_allocator = 0;
volatile sig_atomic_t deferred_signal = 0;
volatile sig_atomic_t releasing_stopped = 0;
int failures_to_inject = 0;

class AllocatorSpan {
 public:
  AllocatorSpan() { in_allocator = 1; }
  ~AllocatorSpan() {
    in_allocator = 0;
    int signal_number = deferred_signal;
    if (signal_number != 0) {
      deferred_signal = 0;
      raise(signal_number);
    }
  }
};

bool injected_failure() {
  if (failures_to_inject == 0) return false;
  --failures_to_inject;
  return true;
}

}  // namespace

void* runtime_allocate(size_t size) {
  if (injected_failure()) return nullptr;
  AllocatorSpan span;
  return std::malloc(size);
}

void* runtime_reallocate(void* block, size_t size) {
  if (injected_failure()) return nullptr;
  AllocatorSpan span;
  return std::realloc(block, size);
}

void runtime_release(void* block) {
  if (releasing_stopped) return;
  AllocatorSpan span;
  std::free(block);
}

bool runtime_in_allocator() { return in_allocator != 0; }

void runtime_defer_signal(int signal_number) { deferred_signal = signal_number; }

void runtime_stop_releasing() { releasing_stopped = 1; }

void runtime_fail_allocations_for_testing(int count) { failures_to_inject = count; }

}  // namespace collect
