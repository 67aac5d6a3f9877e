// The name of the loaded module (executable or shared library) that holds a
// code address, as the stack listing shows it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace collect {

// Writes into `out` (NUL-terminated, cut to `capacity` - 1 bytes) the file
// name, without directories, of the module containing `address`, after
// following symbolic links; "Unknown" when no module contains it. Uses only
// calls that are safe in a signal handler (no heap, no stdio).
void find_image_name(uintptr_t address, char* out, size_t capacity);

}  // namespace collect
