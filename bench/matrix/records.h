// The record loop of the reference programs: the data file read in large
// blocks, each record found with one memchr for its LF, and a value read
// with bare std::from_chars after the blanks and tabs that pad it, in full
// for every form the drawn shapes hold (a leading '+', d and q exponents).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <vector>

namespace matrix {

// Hands out the records of a file one by one.
class Records {
 public:
  explicit Records(const char* path) : fd_(::open(path, O_RDONLY)) {}
  ~Records() {
    if (fd_ >= 0) ::close(fd_);
  }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  // The next record without its LF; false at the end of the file.
  bool next(const char*& begin, const char*& end) {
    for (;;) {
      const char* lf = static_cast<const char*>(
          std::memchr(buffer_.data() + start_, '\n', filled_ - start_));
      if (lf != nullptr) {
        begin = buffer_.data() + start_;
        end = lf;
        start_ = static_cast<size_t>(lf - buffer_.data()) + 1;
        return true;
      }
      if (!refill()) return false;
    }
  }

 private:
  // Moves the unread bytes to the front and reads behind them; the buffer
  // doubles when one record fills it.
  bool refill() {
    std::memmove(buffer_.data(), buffer_.data() + start_, filled_ - start_);
    filled_ -= start_;
    start_ = 0;
    if (filled_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    ssize_t n = ::read(fd_, buffer_.data() + filled_, buffer_.size() - filled_);
    if (n <= 0) return false;
    filled_ += static_cast<size_t>(n);
    return true;
  }

  int fd_;
  std::vector<char> buffer_ = std::vector<char>(1 << 17);
  size_t start_ = 0;
  size_t filled_ = 0;
};

// The number at `begin` (before `end`), read in full as collect reads it:
// a '+' before it passed, and a d or q exponent letter, which from_chars
// stops at, made an e in a copy.
template <typename T>
void read_number(const char* begin, const char* end, T& value) {
  if (begin < end && *begin == '+') ++begin;
  const char* stop = std::from_chars(begin, end, value).ptr;
  if (stop == end) return;
  const char letter = static_cast<char>(*stop | 0x20);
  if (letter != 'd' && letter != 'q') return;
  char copy[128];
  const size_t length = static_cast<size_t>(end - begin);
  if (length > sizeof copy) return;
  std::memcpy(copy, begin, length);
  copy[stop - begin] = 'e';
  std::from_chars(copy, copy + length, value);
}

// The first value of the next record, after the blanks and tabs that pad
// it, or zero when there is none.
template <typename T>
T field(Records& records) {
  const char* begin = nullptr;
  const char* end = nullptr;
  T value{};
  if (records.next(begin, end)) {
    while (begin < end && (*begin == ' ' || *begin == '\t')) ++begin;
    read_number(begin, end, value);
  }
  return value;
}

// Rows and columns from the control file's "rows nn np".
struct Counts {
  long rows = 0;
  long columns = 0;
};

inline Counts read_counts(const char* path) {
  Records control(path);
  const char* begin = nullptr;
  const char* end = nullptr;
  long counts[3] = {0, 0, 0};
  if (control.next(begin, end)) {
    for (long& count : counts) {
      while (begin < end && *begin == ' ') ++begin;
      begin = std::from_chars(begin, end, count).ptr;
    }
  }
  return {counts[0], counts[1] + counts[2]};
}

}  // namespace matrix
