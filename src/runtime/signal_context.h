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

}  // namespace collect
