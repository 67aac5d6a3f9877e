#include "runtime/signals.h"

#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "runtime/diagnostics.h"
#include "runtime/exception_dump.h"
#include "runtime/frame.h"
#include "runtime/heap.h"
#include "runtime/messages.h"
#include "runtime/signal_context.h"
#include "runtime/signal_deferral.h"
#include "runtime/signal_table.h"
#include "runtime/unit_table.h"

namespace collect {
namespace {

constexpr char kSegmentationFaultText[] = "segmentation fault occurred";

constexpr int kCaughtSignals[] = {SIGFPE,  SIGILL,  SIGSEGV, SIGABRT,
                                  SIGTERM, SIGQUIT, SIGINT};

alignas(64) char alternate_stack[kAlternateSignalStackSize];
bool alternate_stack_registered = false;
bool installed = false;

// Set for the whole of a report and never cleared on the way to the end of
// the process, so that a later signal is dropped.
volatile sig_atomic_t report_active = 0;
SignalDeferral deferral;

void register_alternate_stack() {
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  stack.ss_flags = 0;
  alternate_stack_registered = sigaltstack(&stack, nullptr) == 0;
}

bool inherited_ignore(int signal_number, const struct sigaction& previous) {
  return (signal_number == SIGQUIT || signal_number == SIGINT) &&
         (previous.sa_flags & SA_SIGINFO) == 0 &&
         previous.sa_handler == SIG_IGN;
}

void install_handler(int signal_number) {
  struct sigaction action {};
  action.sa_sigaction = signal_report;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  struct sigaction previous {};
  if (sigaction(signal_number, &action, &previous) != 0) return;
  // A job started in the background keeps ignoring the terminal's signals.
  if (inherited_ignore(signal_number, previous)) {
    sigaction(signal_number, &previous, nullptr);
  }
}

void set_abort_disposition(void (*disposition)(int)) {
  struct sigaction action {};
  action.sa_handler = disposition;
  sigemptyset(&action.sa_mask);
  sigaction(SIGABRT, &action, nullptr);
}

// A fault inside a report: the static buffer, since the first report may
// hold anything, and no further work should the report return. Inlined, so
// that its listing too starts at the handler's frame.
[[noreturn, gnu::always_inline]] inline void report_fault_during_report() {
  use_static_diagnostic_buffer(true);
  report_diagnostic(kSegmentationFault, 1, kSegmentationFaultText);
  _exit(kSegmentationFault);
}

[[noreturn]] void end_after_report(const SignalOutcome& outcome) {
  end_of_run_closing();
  release_signal_context_slot();
  switch (outcome.ending) {
    case SignalEnding::kStatusOne:
      end_process(1);
    case SignalEnding::kMessageStatus:
      // Only reached should a severe report ever return.
      end_process(outcome.message);
    case SignalEnding::kAbort:
      break;
  }
  set_abort_disposition(SIG_DFL);
  std::abort();
}

}  // namespace

void install_signal_catching() {
  if (installed) return;
  installed = true;
  create_signal_context_slot();
  if (switch_is_on("FOR_IGNORE_EXCEPTIONS")) return;
  register_alternate_stack();
  for (int signal_number : kCaughtSignals) install_handler(signal_number);
}

void disable_alternate_signal_stack() {
  if (!alternate_stack_registered) return;
  stack_t stack{};
  stack.ss_flags = SS_DISABLE;
  if (sigaltstack(&stack, nullptr) == 0) alternate_stack_registered = false;
}

// Not inlined and its calls are no tail calls: the listing of a signal
// starts at this frame.
[[gnu::noinline]] void signal_report(int signal_number, siginfo_t* info,
                                     void* raw_context) {
  auto* context = static_cast<ucontext_t*>(raw_context);
  if (report_active) {
    if (signal_number == SIGSEGV) report_fault_during_report();
    return;
  }
  report_active = 1;
  if (runtime_in_allocator() && deferral.defer(signal_number, context)) {
    report_active = 0;
    return;
  }
  fill_signal_context_slot(info, context);
  if (switch_is_on("FOR_DUMP_EXCEPTION_INFO")) {
    write_exception_dump(stdout, signal_number, info, context);
  }
  const SignalOutcome outcome =
      choose_signal_outcome(signal_number, info, context);
  if (signal_number == SIGABRT) {
    // An abort during the report must not re-enter, and a heap that made
    // the library abort is not to be touched again.
    set_abort_disposition(SIG_IGN);
    runtime_stop_releasing();
  }
  // The diagnostic never takes its buffer from the heap here: the signal may
  // have arrived inside malloc on behalf of code outside the marked heap
  // routines (the stdio library, for example), where the heap lock is held.
  // report_diagnostic is called from this very frame, the first one listed.
  use_static_diagnostic_buffer(true);
  if (outcome.message == kSegmentationFault) {
    report_diagnostic(outcome.message, 1, kSegmentationFaultText);
  } else {
    report_diagnostic(outcome.message, 0);
  }
  end_after_report(outcome);
}

}  // namespace collect
