// The diagnostic line: the severity prefix with the message number, the
// message text with its arguments, and a line break.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace collect {

// Writes the line into `buffer` (no terminating NUL) and returns its length.
// `prefix` is formatted with `number`; `text` with `args` when `count` > 0,
// or copied unchanged when `count` is 0 or the text would read more than
// `count` arguments. A line that does not fit is cut so that its line break
// still ends it within `capacity` bytes.
size_t compose_diagnostic_line(char* buffer, size_t capacity,
                               const char* prefix, int number, const char* text,
                               int count, va_list args);

}  // namespace collect
