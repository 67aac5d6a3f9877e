// Catching of the signals that end a run with a diagnostic.
#pragma once

#include <signal.h>

namespace collect {

// Creates the signal-context slot and, unless FOR_IGNORE_EXCEPTIONS is on,
// registers the alternate stack and installs signal_report for SIGFPE,
// SIGILL, SIGSEGV, SIGABRT, SIGTERM, SIGQUIT and SIGINT.
void install_signal_catching();

// Switches the alternate signal stack off again (end of run).
void disable_alternate_signal_stack();

// The handler.
void signal_report(int signal_number, siginfo_t* info, void* context);

}  // namespace collect
