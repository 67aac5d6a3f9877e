// Reading memory that may not be mapped, without risking a fault.
#pragma once

#include <cstddef>

namespace collect {

// Copies `size` bytes at `address` into `out` when they are all readable;
// false (and `out` unspecified) otherwise. Async-signal-safe: the kernel
// does the access, so an unmapped address is an error return, not a fault.
bool read_memory_safely(const void* address, void* out, size_t size);

}  // namespace collect
