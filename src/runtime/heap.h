// The heap routines of the I/O and diagnostic code. They mark the span during
// which they hold the heap, so that a signal arriving inside it is deferred
// and sent again when the allocation has finished.
#pragma once

#include <cstddef>

namespace collect {

namespace heap_detail {

// Marks the span in which the heap is held; a signal deferred meanwhile is
// sent again when it ends.
class HeapSpan {
 public:
  HeapSpan();
  ~HeapSpan();
  HeapSpan(const HeapSpan&) = delete;
  HeapSpan& operator=(const HeapSpan&) = delete;
};

// realloc, or nullptr for an injected failure; called inside a span.
void* reallocate_in_span(void* block, size_t size);

}  // namespace heap_detail

// nullptr when the memory cannot be had.
void* runtime_allocate(size_t size);
void runtime_release(void* block);

// Moves *block to a block of `size` bytes and stores the new block in
// *block before a deferred signal is sent again, so that its report never
// finds a released block there. False, with *block unchanged, when the
// memory cannot be had.
template <typename T>
bool runtime_reallocate(T** block, size_t size) {
  heap_detail::HeapSpan span;
  void* moved = heap_detail::reallocate_in_span(*block, size);
  if (moved == nullptr) return false;
  *block = static_cast<T*>(moved);
  return true;
}

// True while one of the routines above holds the heap.
bool runtime_in_allocator();
// Records a signal to be sent again when the allocator is left.
void runtime_defer_signal(int signal_number);
// From now on runtime_release keeps its blocks (used while an abort is
// reported, when the heap may be damaged).
void runtime_stop_releasing();

}  // namespace collect
