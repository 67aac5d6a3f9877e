// Catching of the signals that end a run with a diagnostic.
#pragma once

#include <signal.h>

#include <cstddef>

namespace collect {

// The static stack on which the handler runs, so that it works even when
// the fault is a stack overflow.
inline constexpr size_t kAlternateSignalStackSize = 81920;

// Creates the signal-context slot and, unless FOR_IGNORE_EXCEPTIONS is on,
// registers the alternate stack and installs signal_report for SIGFPE,
// SIGILL, SIGSEGV, SIGABRT, SIGTERM, SIGQUIT and SIGINT, in that order; an
// "ignore" inherited for SIGQUIT or SIGINT is kept. Runs once per process.
void install_signal_catching();

// Switches the alternate signal stack off again (end of run); signals from
// then on are handled on the ordinary stack.
void disable_alternate_signal_stack();

// The handler. Returns when the signal is dropped (another one is being
// reported) or deferred (it arrived inside the heap routines, which send it
// again when they leave the heap); otherwise reports the signal's message
// with its listing, closes the units and ends the process with status 1,
// the message number, or an abort.
void signal_report(int signal_number, siginfo_t* info, void* context);

}  // namespace collect
