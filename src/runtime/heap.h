// The heap routines of the I/O and diagnostic code. They mark the span during
// which they hold the heap, so that a signal arriving inside it is deferred
// and sent again when the allocation has finished.
#pragma once

#include <cstddef>

namespace collect {

// nullptr when the memory cannot be had.
void* runtime_allocate(size_t size);
void* runtime_reallocate(void* block, size_t size);
void runtime_release(void* block);

// True while one of the routines above holds the heap.
bool runtime_in_allocator();
// Records a signal to be sent again when the allocator is left.
void runtime_defer_signal(int signal_number);
// From now on runtime_release keeps its blocks (used while an abort is
// reported, when the heap may be damaged).
void runtime_stop_releasing();

// Test hook: the next `count` allocations fail; 0 turns it off.
void runtime_fail_allocations_for_testing(int count);

}  // namespace collect
