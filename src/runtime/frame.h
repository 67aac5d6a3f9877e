// The first and the last code of every run.
#pragma once

namespace collect {

// Start time, signal catching, argument store, default units and the I/O
// start-up settings. A second call does nothing.
void run_frame_start(int argc, char** argv);

// Alternate stack off, message catalog closed, end-of-run closing; returns 0,
// the exit status of a normal run.
int run_frame_finish();

}  // namespace collect
