// A byte source on bytes in memory, with the misbehaviour of real files on
// request: short reads, a failing read, a failing seek.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "input/record_reader.h"

namespace collect {

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string bytes, size_t chunk = SIZE_MAX)
      : bytes_(std::move(bytes)), chunk_(chunk) {}

  // Read call number `call` (counted from 1) fails with `error`.
  void fail_read(int call, int error) {
    failing_read_ = call;
    read_error_ = error;
  }
  void fail_seeks(int error) { seek_error_ = error; }

  SysResult read(void* buffer, size_t size) override {
    ++reads_;
    if (reads_ == failing_read_) return SysResult{-1, read_error_};
    size_t left = bytes_.size() - std::min(position_, bytes_.size());
    size_t count = std::min({size, chunk_, left});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return SysResult{static_cast<long>(count), 0};
  }

  SysResult seek(int64_t offset) override {
    ++seeks_;
    if (seek_error_ != 0) return SysResult{-1, seek_error_};
    position_ = static_cast<size_t>(offset);
    return SysResult{static_cast<long>(offset), 0};
  }

  int reads() const { return reads_; }
  int seeks() const { return seeks_; }

 private:
  std::string bytes_;
  size_t chunk_;
  size_t position_ = 0;
  int reads_ = 0;
  int seeks_ = 0;
  int failing_read_ = 0;
  int read_error_ = 0;
  int seek_error_ = 0;
};

// A reader on a record "x" and then `unread`, through a buffer of
// `buffer_size` bytes, that has taken the "x": its unread bytes start with
// `unread`. `message` is attach's, else read_record's (0 when both worked).
struct ReaderAfterOneRecord {
  ReaderAfterOneRecord(const std::string& unread, RecordTerminator terminator,
                       size_t buffer_size = 8192)
      : source(std::string("x") +
               (terminator == RecordTerminator::kCR ? '\r' : '\n') + unread) {
    message = reader.attach(&source, terminator, buffer_size);
    if (message == 0) message = reader.read_record();
  }

  MemorySource source;
  RecordReader reader;
  int message = 0;
};

}  // namespace collect
