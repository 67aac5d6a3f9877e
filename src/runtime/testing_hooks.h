// Seams for the tests and the fuzz targets of the run-time frame. The program
// itself never calls these; they are kept out of the production headers so
// that a reader of those sees only what the program relies on.
#pragma once

#include <cstdint>

namespace collect {

// Called by end_process instead of ending the process; it must not return
// (it may longjmp back into the harness). nullptr turns it off.
using ProcessEndHook = void (*)(int status);
void set_process_end_hook(ProcessEndHook hook);

// The next `count` allocations of the heap routines fail; 0 turns it off.
void runtime_fail_allocations_for_testing(int count);

// The clock that times each backing of a reserved block (runtime_back_further
// reads it before and after the system call), in nanoseconds; it lets a test
// say how long a step took. nullptr gives the system's monotonic clock back.
using HeapClock = int64_t (*)();
void set_heap_clock_for_testing(HeapClock clock);

// Called by the walk of stack_listing when it reaches its second listed
// frame (before that frame's row), e.g. to raise a fault there or to request
// a nested listing; nullptr turns it off.
using StackListingTestHook = void (*)();
void set_stack_listing_test_hook(StackListingTestHook hook);

}  // namespace collect
