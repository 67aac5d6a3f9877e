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

// Storage for a large table that grows where it stands: address space is
// set aside once and its pages become usable as the block grows, so growth
// neither moves nor copies what the block holds. Its routines mark their
// span like the heap routines above.
struct ReservedBlock {
  char* start = nullptr;     // nullptr while nothing is reserved
  size_t reserved = 0;       // bytes from start that may be made usable
  size_t usable = 0;         // bytes from start that may be read and written
  size_t backed = 0;         // bytes from start whose memory was asked for
  bool small_pages = false;  // huge pages came slowly: no more are asked for
  void* mapping = nullptr;   // what the system gave, for giving it back
  size_t mapping_size = 0;
};

inline constexpr size_t kHugePageSize = size_t{2} << 20;

// Sets aside `size` bytes from a huge-page boundary, none of them usable
// yet, to be backed by huge pages where the system offers them (fewer page
// faults). False, *block unchanged, when refused.
bool runtime_reserve(ReservedBlock* block, size_t size);
// Makes at least the first `size` bytes usable (size <= block->reserved);
// bytes made usable read as zero until written. False, *block unchanged,
// when the memory cannot be had.
bool runtime_make_usable(ReservedBlock* block, size_t size);

// How far ahead of what is about to be written runtime_back_ahead asks for
// memory: the most it holds that nothing has written yet.
inline constexpr size_t kBackingStep = kHugePageSize;

// Asks the system for the memory behind the usable bytes up to `size` and
// up to kBackingStep beyond, in one call instead of one page fault per
// page. A wish: when refused, the pages come with their first write as
// before. Call it with the end of what is about to be written; it does
// nothing while that lies within what was asked for already. When huge
// pages come slowly (a call of more than a millisecond), the
// rest of the block is backed by small pages.
void runtime_back_further(ReservedBlock* block, size_t size);  // the slow part
inline void runtime_back_ahead(ReservedBlock* block, size_t size) {
  if (size > block->backed) runtime_back_further(block, size);
}

// Gives the address space back; *block is empty afterwards.
void runtime_unreserve(ReservedBlock* block);

// True while one of the routines above holds the heap.
bool runtime_in_allocator();
// Records a signal to be sent again when the allocator is left.
void runtime_defer_signal(int signal_number);
// From now on runtime_release keeps its blocks (used while an abort is
// reported, when the heap may be damaged).
void runtime_stop_releasing();

}  // namespace collect
