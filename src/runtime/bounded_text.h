// Text appended to a fixed buffer up to a limit, with the few number forms
// the listings need. Nothing here allocates or calls the stdio library, so
// it is safe inside a signal handler and on a nearly exhausted stack.
#pragma once

#include <cstddef>
#include <cstdint>

namespace collect {

class BoundedText {
 public:
  // Appends to `buffer` after its first `length` bytes and never writes at
  // or beyond `limit`.
  BoundedText(char* buffer, size_t length, size_t limit)
      : buffer_(buffer), length_(length), limit_(limit) {}

  // Copies as much of `text` as fits; once something did not fit, the text
  // is marked overflowed and every later append is ignored.
  void append(const char* text, size_t size);
  void append(const char* text);
  void append_char(char c, size_t count = 1);
  // `text` cut to `cut` characters, then padded with blanks to `width`:
  // on the right when `left` is set, else on the left.
  void append_field(const char* text, size_t width, bool left,
                    size_t cut = SIZE_MAX);
  // `digits` hexadecimal digits with leading zeros (the low digits of a
  // wider value).
  void append_hex(uint64_t value, int digits, bool upper);
  void append_decimal(uint64_t value);

  bool overflowed() const { return overflowed_; }
  size_t length() const { return length_; }

 private:
  char* buffer_;
  size_t length_;
  size_t limit_;
  bool overflowed_ = false;
};

// Decimal text of `value` in `out` (at least 21 bytes), NUL-terminated.
void format_decimal(uint64_t value, char* out);

}  // namespace collect
