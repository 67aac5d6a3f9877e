#include "runtime/signal_context.h"

#include <new>

#include "runtime/heap.h"

namespace collect {
namespace {

// Written by the signal handler, read by the listing it calls: a plain
// pointer suffices on one thread.
SignalContext* volatile slot = nullptr;

}  // namespace

const SignalContext* current_signal_context() {
  SignalContext* current = slot;
  if (current == nullptr) return nullptr;
  if (current->info == nullptr && current->context == nullptr) return nullptr;
  return current;
}

void create_signal_context_slot() {
  if (slot != nullptr) return;
  void* memory = runtime_allocate(sizeof(SignalContext));
  if (memory != nullptr) slot = new (memory) SignalContext{};
}

void fill_signal_context_slot(siginfo_t* info, ucontext_t* context) {
  SignalContext* current = slot;
  if (current == nullptr) return;
  current->info = info;
  current->context = context;
}

void release_signal_context_slot() {
  SignalContext* current = slot;
  slot = nullptr;
  if (current != nullptr) runtime_release(current);
}

}  // namespace collect
