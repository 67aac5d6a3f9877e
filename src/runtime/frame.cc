#include "runtime/frame.h"

#include <sys/time.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "runtime/catalog.h"
#include "runtime/float_mode.h"
#include "runtime/io_settings.h"
#include "runtime/signals.h"
#include "runtime/standard_descriptors.h"
#include "runtime/testing_hooks.h"
#include "runtime/unit_table.h"

namespace collect {
namespace {

// All six exception masks of MXCSR (invalid, denormal, divide-by-zero,
// overflow, underflow, precision).
constexpr unsigned kAllExceptionsMasked = 0x1F80;

ProcessEndHook end_hook = nullptr;
volatile sig_atomic_t ordinary_exit_begun = 0;

bool started = false;
double start_time = 0.0;
int argument_count = 0;
char** argument_vector = nullptr;

// The clock is read with every exception masked and flush-to-zero on; the
// mode found at entry, flags included, is put back afterwards, so the driver
// starts with the state the process was started with.
double read_start_time() {
  SavedFloatMode entry_mode;
  write_float_mode(read_float_mode() | kAllExceptionsMasked | kFlushToZero);
  struct timeval now = {};
  ::gettimeofday(&now, nullptr);
  return static_cast<double>(now.tv_sec) +
         static_cast<double>(now.tv_usec) * 1e-6;
}

}  // namespace

void run_frame_start(int argc, char** argv) {
  if (started) return;
  started = true;
  // Before anything can open a file: a closed descriptor 0, 1 or 2 would
  // otherwise be given to an input file, and result lines or diagnostics
  // would be written into it.
  open_missing_standard_descriptors();
  start_time = read_start_time();
  install_signal_catching();
  argument_count = argc;
  argument_vector = argv;
  // The default units need no creating: the output unit is an object of
  // static storage, unconnected from the moment the program is loaded.
  read_startup_settings();
}

int run_frame_finish() {
  disable_alternate_signal_stack();
  close_message_catalog();
  end_of_run_closing();
  // The caller returns from main into the C library's exit.
  ordinary_exit_begun = 1;
  return 0;
}

void end_process(int status) {
  if (end_hook != nullptr) end_hook(status);
  // The C library's exit holds a lock while it walks its handlers and
  // cannot be entered a second time: a report that interrupts it (a signal
  // after the end of the run) ends the process at once.
  if (ordinary_exit_begun) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
  }
  ordinary_exit_begun = 1;
  std::exit(status);
}

void set_process_end_hook(ProcessEndHook hook) { end_hook = hook; }

double process_start_time() { return start_time; }
int stored_argument_count() { return argument_count; }
char** stored_argument_vector() { return argument_vector; }

}  // namespace collect
