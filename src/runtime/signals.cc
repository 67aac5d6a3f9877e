#include "runtime/signals.h"

#include "runtime/signal_context.h"

namespace collect {

// Placeholder until signal catching is built: nothing is installed.
void install_signal_catching() {}
void disable_alternate_signal_stack() {}
void signal_report(int, siginfo_t*, void*) {}
const SignalContext* current_signal_context() { return nullptr; }

}  // namespace collect
