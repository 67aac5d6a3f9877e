#include "input/record_reader.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "runtime/heap.h"

namespace collect {

SysResult FileByteSource::read(void* buffer, size_t size) {
  return sys_read(descriptor_, buffer, size);
}

SysResult FileByteSource::seek(int64_t offset) {
  return sys_lseek(descriptor_, static_cast<off_t>(offset), SEEK_SET);
}

int RecordReader::attach(ByteSource* source, RecordTerminator terminator,
                         size_t buffer_size) {
  release();
  if (buffer_size == 0) buffer_size = 1;
  if (buffer_size > SIZE_MAX - kGuardBytes) return kFileBufferExhausted;
  buffer_ = static_cast<char*>(runtime_allocate(buffer_size + kGuardBytes));
  if (buffer_ == nullptr) return kFileBufferExhausted;
  source_ = source;
  capacity_ = buffer_size;
  terminator_byte_ = terminator == RecordTerminator::kCR ? '\r' : '\n';
  std::memset(terminator_bytes_, terminator_byte_, sizeof terminator_bytes_);
  drop_carriage_return_ = terminator != RecordTerminator::kCR;
  std::memset(buffer_, kGuardByte, kGuardBytes);
  return 0;
}

void RecordReader::release() {
  // Forgotten before released: a signal sent again from inside the release
  // ends the run through the closing, which must not release it again.
  char* buffer = buffer_;
  buffer_ = nullptr;
  runtime_release(buffer);
  capacity_ = data_end_ = record_begin_ = record_end_ = next_ = 0;
  buffer_offset_ = 0;
  at_end_ = false;
}

int RecordReader::terminators_in(const char* from, size_t size) const {
  const __m128i terminator = terminator_lanes();
  // Each byte lane counts the hits among the bytes it sees, one in every
  // 16: over 4080 bytes at most 255, so that no lane overflows.
  int count = 0;
  while (size > 0) {
    const size_t part = size < 4080 ? size : 4080;
    __m128i lanes = _mm_setzero_si128();
    for (size_t k = 0; k < part; k += 16) {
      const __m128i bytes =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, terminator));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4);
    from += part;
    size -= part;
  }
  return count;
}

int RecordReader::read_record_slowly() {
  // No terminator lies in [next_, search_from): only new data is searched.
  size_t search_from = data_end_;
  while (!at_end_) {
    int message = fill(&search_from);
    if (message != 0) return message;
    char* found = find_terminator(search_from);
    if (found != nullptr) {
      take_record(static_cast<size_t>(found - buffer_), true);
      return end_of_file_mark() ? kEndOfFileDuringRead : 0;
    }
    search_from = data_end_;
  }
  // Bytes after the last terminator form a final record.
  if (next_ == data_end_) return kEndOfFileDuringRead;
  take_record(data_end_, false);
  return end_of_file_mark() ? kEndOfFileDuringRead : 0;
}

// Moves the unread bytes to the front, makes room (doubling when the buffer
// is full of one record) and reads as many bytes as fit. `search_from`
// moves with the bytes.
int RecordReader::fill(size_t* search_from) {
  if (next_ > 0) {
    size_t unread = data_end_ - next_;
    std::memmove(buffer_, buffer_ + next_, unread);
    buffer_offset_ += static_cast<int64_t>(next_);
    *search_from -= next_;
    data_end_ = unread;
    record_begin_ = record_end_ = next_ = 0;
  }
  if (data_end_ == capacity_) {
    int message = grow();
    if (message != 0) return message;
  }
  SysResult got = source_->read(buffer_ + data_end_, capacity_ - data_end_);
  if (!got.ok()) {
    system_error_ = got.error;
    return kErrorDuringRead;
  }
  if (got.value == 0) at_end_ = true;
  data_end_ += static_cast<size_t>(got.value);
  std::memset(buffer_ + data_end_, kGuardByte, kGuardBytes);
  return 0;
}

int RecordReader::grow() {
  if (capacity_ > (SIZE_MAX - kGuardBytes) / 2) return kFileBufferExhausted;
  size_t larger = capacity_ * 2;
  if (!runtime_reallocate(&buffer_, larger + kGuardBytes)) {
    return kFileBufferExhausted;
  }
  capacity_ = larger;
  return 0;
}

int RecordReader::seek_to(int64_t offset) {
  SysResult moved = source_->seek(offset);
  if (!moved.ok()) {
    system_error_ = moved.error;
    return kErrorDuringRead;
  }
  buffer_offset_ = offset;
  data_end_ = record_begin_ = record_end_ = next_ = 0;
  at_end_ = false;
  std::memset(buffer_, kGuardByte, kGuardBytes);
  return 0;
}

}  // namespace collect
