// A table stored gzip-compressed, read as the bytes it holds: the
// compressed bytes come from another byte source and are decompressed with
// zlib as they are asked for, so that the table is never unpacked in full,
// in memory or on disk. collect-table alone links zlib; a build without it
// keeps the detection, so that a compressed table is refused by name
// instead of being read as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "input/record_reader.h"

namespace collect::table {

// The bytes a gzip file starts with.
inline constexpr std::string_view kGzipMagic = "\x1f\x8b";

// True when `first_bytes`, the start of a file, starts with gzip's magic.
// No text table does: 0x1f is a control character, and 0x8b cannot follow
// it in UTF-8. The name is not looked at: a compressed table may come
// through standard input, or be named without ".gz".
bool has_gzip_magic(std::string_view first_bytes);

// True when this build can decompress (it was built with zlib).
bool gzip_available();

// The decompressed bytes of the gzip data read from `compressed`, member
// after member as gzip itself reads concatenated files. Reading fails,
// with an errno, when the compressed data is damaged, ends before its last
// member does, or is followed by bytes that start no member (EBADMSG, with
// the reason in failure()), when memory runs out (ENOMEM), or when
// `compressed` fails (its own errno, failure() empty).
class GzipSource final : public ByteSource {
 public:
  explicit GzipSource(ByteSource* compressed);
  ~GzipSource() override;
  GzipSource(const GzipSource&) = delete;
  GzipSource& operator=(const GzipSource&) = delete;

  // Decompresses into `buffer` at most `size` bytes; 0 at the end.
  SysResult read(void* buffer, size_t size) override;
  // Only the start can be returned to, and only before the first read:
  // the stream is read once, in order (ESPIPE otherwise).
  SysResult seek(int64_t offset) override;

  // What was wrong with the compressed data, after a read that failed on
  // it; "" otherwise.
  const std::string& failure() const { return failure_; }

 private:
  struct Stream;
  // Reads more compressed bytes; false at their end or on a failure
  // (`*result` then holds the failure).
  bool refill(SysResult* result);
  SysResult fail(const std::string& reason);
  // After a member's end: true when another member follows, false at the
  // end of the data; a failure in `*result` otherwise.
  bool next_member(SysResult* result);

  ByteSource* compressed_;
  std::unique_ptr<Stream> stream_;
  std::string failure_;
  bool started_ = false;
  bool finished_ = false;
};

}  // namespace collect::table
