// Cutting an input unit's file into records through a read buffer that holds
// many records at once.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "input/record_terminator.h"
#include "runtime/messages.h"
#include "runtime/posix_io.h"

namespace collect {

// Where the bytes of a unit come from: the file, or memory in tests.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Transfers at most `size` bytes; value 0 at the end; error as errno.
  virtual SysResult read(void* buffer, size_t size) = 0;
  // Moves to the absolute `offset`.
  virtual SysResult seek(int64_t offset) = 0;
};

// A byte source on an open descriptor, through the platform layer (which
// repeats interrupted calls).
class FileByteSource final : public ByteSource {
 public:
  void set_descriptor(int descriptor) { descriptor_ = descriptor; }
  SysResult read(void* buffer, size_t size) override;
  SysResult seek(int64_t offset) override;

 private:
  int descriptor_ = -1;
};

// The guard after the buffered data: eight-byte loads that start inside a
// record stay inside the allocation and never see blanks past the data.
inline constexpr size_t kReadGuard = 16;
inline constexpr char kGuardByte = '#';
// Guard bytes beyond kReadGuard, for the terminator search's second load.
inline constexpr size_t kSearchSlack = 16;
inline constexpr size_t kGuardBytes = kReadGuard + kSearchSlack;

class RecordReader {
 public:
  RecordReader() = default;
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  ~RecordReader() { release(); }

  // Starts reading `source` at offset 0 with records ended by `terminator`
  // through a buffer of `buffer_size` bytes (at least 1). Returns 0, or 98
  // when the buffer cannot be obtained.
  int attach(ByteSource* source, RecordTerminator terminator,
             size_t buffer_size);

  // Makes `offset` the start of the next record: a move inside the buffer
  // when the offset lies in the buffered data, else a seek of the source.
  // Returns 0, or 39 when the seek fails (system_error() tells why).
  int position_at(int64_t offset) {
    // One comparison: an offset before the buffer wraps around to a large
    // unsigned distance.
    uint64_t distance = static_cast<uint64_t>(offset - buffer_offset_);
    if (distance <= data_end_) [[likely]] {
      next_ = static_cast<size_t>(distance);
      return 0;
    }
    return seek_to(offset);
  }

  // Makes the next record current. Returns 0; 24 when the file has no byte
  // left or the record is the single byte 0x1A; 39 when a read fails
  // (system_error() tells why); 98 when a long record cannot be buffered.
  int read_record() {
    char* found = find_terminator(next_);
    if (found == nullptr) [[unlikely]]
      return read_record_slowly();
    take_record(static_cast<size_t>(found - buffer_), true);
    return end_of_file_mark() ? kEndOfFileDuringRead : 0;
  }

  // The unread bytes, from the next record's start to the end of the
  // buffered data; kGuardBytes of kGuardByte (no blank, no terminator, no
  // digit) are readable after them. For a reader that finds where a record
  // ends from what it holds, without the search of read_record.
  const char* unread_begin() const { return buffer_ + next_; }
  const char* unread_end() const { return buffer_ + data_end_; }

  // The first terminator byte at or after `from` (an unread byte) in the
  // buffered data, or nullptr when none is buffered.
  const char* terminator_from(const char* from) const {
    return find_terminator(static_cast<size_t>(from - buffer_));
  }

  // The terminator byte in each of 16 lanes, for the searches below. A loop
  // that stores values takes it once and keeps it in a register: the bytes
  // of the reader would be read again after every store, which may have
  // changed them as far as the compiler knows.
  __m128i terminator_lanes() const {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(terminator_bytes_));
  }
  // Bit i set when byte i of the 32 at `from` is the terminator byte (each
  // lane of `terminator` holds it). From an unread byte, or the end of the
  // data, all 32 are readable: the guard (no terminator) follows the data.
  __attribute__((always_inline)) static uint32_t terminator_hits(
      __m128i terminator, const char* from) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i high =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    return static_cast<uint32_t>(
               _mm_movemask_epi8(_mm_cmpeq_epi8(low, terminator))) |
           static_cast<uint32_t>(
               _mm_movemask_epi8(_mm_cmpeq_epi8(high, terminator)))
               << 16;
  }
  __attribute__((always_inline)) uint32_t terminator_hits(
      const char* from) const {
    return terminator_hits(terminator_lanes(), from);
  }
  // How far from `from` (an unread byte) the first terminator byte (each
  // lane of `terminator`) lies among the 32 bytes there; kNoTerminatorNear
  // when none of them is one.
  // It needs no byte before `from`, so that it can be asked before the
  // record at `from` is scanned.
  static constexpr size_t kNoTerminatorNear = SIZE_MAX;
  static size_t terminator_near(__m128i terminator, const char* from) {
    const uint32_t hits = terminator_hits(terminator, from);
    return hits != 0 ? static_cast<size_t>(__builtin_ctz(hits))
                     : kNoTerminatorNear;
  }

  // How many of the `size` bytes from `from` (an unread byte; size a
  // multiple of 16, all of them data or guard) are terminator bytes.
  int terminators_in(const char* from, size_t size) const;

  // The length of the terminator that starts at `at` (an unread byte or
  // one of the guard's first kReadGuard): 1 for the terminator byte, 2 for
  // a CR before an LF where such a CR is dropped, 0 for none.
  int terminator_at(const char* at) const {
    if (*at == terminator_byte_) return 1;
    // Records ended by CR have taken it above; all others drop it.
    return *at == '\r' && at[1] == '\n' ? 2 : 0;
  }
  // Makes `next` (in the unread bytes, or their end) the start of the next
  // record, for a reader that has found the records before it on its own;
  // the current record is then none (empty, at `next`).
  void pass_records_to(const char* next) {
    next_ = record_begin_ = record_end_ = static_cast<size_t>(next - buffer_);
  }

  // The current record; valid until the next read_record or position_at.
  // At least kReadGuard readable bytes follow record_end().
  const char* record_begin() const { return buffer_ + record_begin_; }
  const char* record_end() const { return buffer_ + record_end_; }
  // The file offset just after the current record's terminator.
  int64_t next_record_offset() const {
    return buffer_offset_ + static_cast<int64_t>(next_);
  }
  // errno of the last failed read or seek.
  int system_error() const { return system_error_; }
  size_t capacity() const { return capacity_; }

  void release();

 private:
  // Most records are short: their first 32 bytes are looked at in two
  // 16-byte loads without a branch between them and without a call. The
  // kGuardBytes after the data keep both loads within the allocation and
  // hold no terminator, so the first one found lies in the data.
  char* find_terminator(size_t search_from) const {
    char* from = buffer_ + search_from;
    size_t length = data_end_ - search_from;
    const uint32_t hits = terminator_hits(from);
    if (hits != 0) return from + __builtin_ctz(hits);
    if (length <= 32) return nullptr;
    return static_cast<char*>(
        std::memchr(from + 32, terminator_byte_, length - 32));
  }
  // Sets the record [next_, end) and moves next_ past it (and past its
  // terminator when `terminated`), dropping one CR before an LF.
  void take_record(size_t end, bool terminated) {
    record_begin_ = next_;
    record_end_ = end;
    if (end > next_ && buffer_[end - 1] == '\r' && drop_carriage_return_) {
      --record_end_;
    }
    next_ = terminated ? end + 1 : end;
  }
  bool end_of_file_mark() const {
    return record_end_ - record_begin_ == 1 && buffer_[record_begin_] == 0x1A;
  }
  int read_record_slowly();
  int fill(size_t* search_from);
  int grow();
  int seek_to(int64_t offset);

  ByteSource* source_ = nullptr;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;  // bytes of data the buffer can hold
  size_t data_end_ = 0;  // bytes of valid data
  int64_t buffer_offset_ = 0;
  size_t record_begin_ = 0;
  size_t record_end_ = 0;
  size_t next_ = 0;
  bool at_end_ = false;
  bool drop_carriage_return_ = true;
  char terminator_byte_ = '\n';
  // terminator_byte_ in each of 16 bytes, set once: a load costs less than
  // spreading the byte on every search.
  char terminator_bytes_[16] = {'\n', '\n', '\n', '\n', '\n', '\n',
                                '\n', '\n', '\n', '\n', '\n', '\n',
                                '\n', '\n', '\n', '\n'};
  int system_error_ = 0;
};

}  // namespace collect
