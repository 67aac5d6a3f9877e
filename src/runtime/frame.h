// The first and the last code of every run.
#pragma once

namespace collect {

// Start time, signal catching, argument store, default units and the I/O
// start-up settings. A second call does nothing.
void run_frame_start(int argc, char** argv);

// Alternate stack off, message catalog closed, end-of-run closing; returns 0,
// the exit status of a normal run.
int run_frame_finish();

// Ends the process with `status` through the normal exit path (a test or
// fuzz harness may have a hook called instead, see testing_hooks.h). Once
// the process is on its way out through the C library's exit (from here, or
// by the return from main after run_frame_finish), a later call ends it at
// once instead, after flushing standard output and standard error.
[[noreturn]] void end_process(int status);

// What run_frame_start recorded: the wall-clock start in seconds since the
// epoch (microsecond resolution), the argument count and vector. Nothing of
// the program uses them; 0 and nullptr before the start-up.
double process_start_time();
int stored_argument_count();
char** stored_argument_vector();

}  // namespace collect
