#include "runtime/diagnostic_line.h"

#include <cstdio>
#include <cstring>

#include "runtime/format_check.h"

namespace collect {
namespace {

// Appends what vsnprintf makes of `format`, keeping `used` within `limit`.
void append_formatted(char* buffer, size_t limit, size_t& used,
                      const char* format, va_list args) {
  size_t room = limit - used;
  // vsnprintf needs one byte more for its NUL; that byte is at most the one
  // kept for the line break.
  int written = std::vsnprintf(buffer + used, room + 1, format, args);
  if (written < 0) return;
  used +=
      static_cast<size_t>(written) < room ? static_cast<size_t>(written) : room;
}

void append_number(char* buffer, size_t limit, size_t& used, const char* format,
                   ...) {
  va_list args;
  va_start(args, format);
  append_formatted(buffer, limit, used, format, args);
  va_end(args);
}

void append_unchanged(char* buffer, size_t limit, size_t& used,
                      const char* text) {
  size_t length = std::strlen(text);
  size_t room = limit - used;
  if (length > room) length = room;
  // The buffer is counted by `used`, not ended by a NUL.
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result)
  std::memcpy(buffer + used, text, length);
  used += length;
}

}  // namespace

size_t compose_diagnostic_line(char* buffer, size_t capacity,
                               const char* prefix, int number, const char* text,
                               int count, va_list args) {
  if (capacity == 0) return 0;
  size_t limit = capacity - 1;  // the last byte is kept for the line break
  size_t used = 0;
  append_number(buffer, limit, used, prefix, number);
  int needed = count_conversions(text);
  if (count > 0 && needed >= 0 && needed <= count) {
    va_list copy;
    va_copy(copy, args);
    append_formatted(buffer, limit, used, text, copy);
    va_end(copy);
  } else {
    append_unchanged(buffer, limit, used, text);
  }
  buffer[used++] = '\n';
  return used;
}

}  // namespace collect
