// The signal-context slot: while a caught signal is reported it holds the
// signal's information and the interrupted machine context.
#pragma once

#include <signal.h>
#include <ucontext.h>

namespace collect {

struct SignalContext {
  siginfo_t* info = nullptr;
  ucontext_t* context = nullptr;
};

// The context of the signal being reported, or nullptr outside a report (or
// when the slot could not be created).
const SignalContext* current_signal_context();

// Creates the slot on the heap, empty. Without it (no memory) the run goes
// on and listings carry no signal context. A second call keeps the first slot.
void create_signal_context_slot();

// Makes the slot refer to a signal being reported; does nothing without a
// slot.
void fill_signal_context_slot(siginfo_t* info, ucontext_t* context);

// Releases the slot; current_signal_context() is nullptr from then on.
void release_signal_context_slot();

}  // namespace collect
