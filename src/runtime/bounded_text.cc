/*
 * Builds text in a caller's buffer. Every write to that buffer goes through the sized append,
 * which alone moves length_ and sets overflowed_. The number forms are first made in a local array
 * and then handed to append, so a number at the limit is cut like other text.
 */
#include "runtime/bounded_text.h"

#include <cstring>

namespace collect {

void BoundedText::append(const char* text, size_t size) {
  if (overflowed_) return;
  // A length already past the limit must give no room: the unsigned subtraction would wrap to a
  // huge value.
  size_t room = length_ < limit_ ? limit_ - length_ : 0;
  size_t copied = size < room ? size : room;
  std::memcpy(buffer_ + length_, text, copied);
  length_ += copied;
  if (copied < size) overflowed_ = true;
}

void BoundedText::append(const char* text) { append(text, std::strlen(text)); }

void BoundedText::append_char(char c, size_t count) {
  for (size_t i = 0; i < count && !overflowed_; ++i) append(&c, 1);
}

void BoundedText::append_field(const char* text, size_t width, bool left,
                               size_t cut) {
  size_t size = std::strlen(text);
  if (size > cut) size = cut;
  size_t padding = size < width ? width - size : 0;
  if (!left) append_char(' ', padding);
  append(text, size);
  if (left) append_char(' ', padding);
}

void BoundedText::append_hex(uint64_t value, int digits, bool upper) {
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char text[16];
  if (digits > 16) digits = 16;
  for (int i = digits - 1; i >= 0; --i) {
    text[i] = alphabet[value & 0xF];
    value >>= 4;
  }
  append(text, static_cast<size_t>(digits));
}

void BoundedText::append_decimal(uint64_t value) {
  char text[21];
  format_decimal(value, text);
  append(text);
}

void format_decimal(uint64_t value, char* out) {
  char reversed[21];
  int count = 0;
  // Runs once even for 0, which gives "0"; the largest value has 20 digits.
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  out[count] = '\0';
}

}  // namespace collect
