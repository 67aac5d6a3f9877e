/*
 * Decompresses gzip data on demand or, in a build without zlib, fails every read with a reason.
 * read asks refill for compressed bytes when its input runs dry, and next_member for what follows
 * when a member ends; both return false at the end of the bytes as well as on a failure, and
 * `*result` tells the two apart. With zlib, a reason stored by fail makes later reads fail at
 * once.
 */
#include "table/gzip_source.h"

#include <cerrno>
#include <climits>
#include <cstring>

#if COLLECT_HAVE_ZLIB
#include <zlib.h>
#endif

namespace collect::table {

bool has_gzip_magic(std::string_view first_bytes) {
  return first_bytes.substr(0, kGzipMagic.size()) == kGzipMagic;
}

#if COLLECT_HAVE_ZLIB

namespace {

// Compressed bytes are read in pieces of this size: large enough that the
// reads cost nothing beside decompressing, small beside the table reader's
// own buffer, into which the decompressed bytes go directly.
constexpr size_t kInputSize = size_t{256} * 1024;

// zlib counts in 32 bits.
constexpr size_t kLargestRead = size_t{1} << 30;

}  // namespace

// z.next_in points into `input`, so the struct stays at one address on the heap. `initialised`
// keeps inflateEnd from a stream that inflateInit2 did not set up.
struct GzipSource::Stream {
  z_stream z{};
  bool initialised = false;
  unsigned char input[kInputSize];
};

bool gzip_available() { return true; }

GzipSource::GzipSource(ByteSource* compressed) : compressed_(compressed) {}

GzipSource::~GzipSource() {
  if (stream_ && stream_->initialised) (void)inflateEnd(&stream_->z);
}

SysResult GzipSource::fail(const std::string& reason) {
  failure_ = reason;
  return SysResult{-1, EBADMSG};
}

bool GzipSource::refill(SysResult* result) {
  z_stream& z = stream_->z;
  // The bytes not yet decompressed move to the front: a gzip header is
  // looked at whole even when a read ends inside it.
  if (z.avail_in > 0) std::memmove(stream_->input, z.next_in, z.avail_in);
  z.next_in = stream_->input;
  const SysResult got =
      compressed_->read(stream_->input + z.avail_in, kInputSize - z.avail_in);
  *result = got.ok() ? SysResult{0, 0} : got;
  if (!got.ok() || got.value == 0) return false;
  z.avail_in += static_cast<uInt>(got.value);
  return true;
}

bool GzipSource::next_member(SysResult* result) {
  z_stream& z = stream_->z;
  // A read may end between the two magic bytes. If the data itself ends there, the single byte
  // left is refused below as foreign data; with none left, the end is a regular one.
  while (z.avail_in < kGzipMagic.size()) {
    if (!refill(result)) {
      if (!result->ok()) return false;
      break;
    }
  }
  if (z.avail_in == 0) return false;
  const std::string_view next(reinterpret_cast<const char*>(z.next_in), z.avail_in);
  if (!has_gzip_magic(next)) {
    *result = fail("bytes that are not gzip data follow the compressed data");
    return false;
  }
  // The reset keeps next_in and avail_in, so decompressing goes on with the bytes already read.
  if (inflateReset(&z) != Z_OK) {
    *result = SysResult{-1, ENOMEM};
    return false;
  }
  return true;
}

SysResult GzipSource::read(void* buffer, size_t size) {
  if (!failure_.empty()) return SysResult{-1, EBADMSG};
  if (finished_ || size == 0) return SysResult{0, 0};
  if (!started_) {
    started_ = true;
    stream_ = std::make_unique<Stream>();
    // 16 over the window's bits: the gzip wrapper alone, checked to the
    // trailer's CRC and length.
    if (inflateInit2(&stream_->z, 16 + MAX_WBITS) != Z_OK) return SysResult{-1, ENOMEM};
    stream_->initialised = true;
  }
  z_stream& z = stream_->z;
  const uInt wanted = static_cast<uInt>(size < kLargestRead ? size : kLargestRead);
  z.next_out = static_cast<Bytef*>(buffer);
  z.avail_out = wanted;
  while (z.avail_out > 0) {
    SysResult result;
    if (z.avail_in == 0 && !refill(&result)) {
      if (!result.ok()) return result;
      // The input may end only after a member, where next_member looks for it; here a member is
      // still open or, with empty input, none has begun.
      return fail("the compressed data stops before its end (the file is cut short)");
    }
    const int status = inflate(&z, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      if (next_member(&result)) continue;
      if (!result.ok()) return result;
      finished_ = true;
      break;
    }
    if (status == Z_MEM_ERROR) return SysResult{-1, ENOMEM};
    // Z_BUF_ERROR means only that no progress was possible: the next turn refills the input.
    if (status != Z_OK && status != Z_BUF_ERROR)
      return fail(std::string("the compressed data is damaged (") +
                  (z.msg != nullptr ? z.msg : "zlib cannot decompress it") + ")");
  }
  return SysResult{static_cast<long>(wanted - z.avail_out), 0};
}

#else  // COLLECT_HAVE_ZLIB

// unique_ptr needs a complete type to destroy, even though no stream is ever made here.
struct GzipSource::Stream {};

bool gzip_available() { return false; }

GzipSource::GzipSource(ByteSource* compressed) : compressed_(compressed) {}

GzipSource::~GzipSource() = default;

SysResult GzipSource::fail(const std::string& reason) {
  failure_ = reason;
  return SysResult{-1, ENOSYS};
}

bool GzipSource::refill(SysResult* result) {
  *result = SysResult{-1, ENOSYS};
  return false;
}

bool GzipSource::next_member(SysResult* result) { return refill(result); }

SysResult GzipSource::read(void*, size_t) {
  (void)compressed_;
  (void)started_;
  (void)finished_;
  return fail("this collect-table was built without zlib");
}

#endif  // COLLECT_HAVE_ZLIB

SysResult GzipSource::seek(int64_t offset) {
  // started_ stays false in a build without zlib, so there a return to the start succeeds even
  // after a read.
  if (offset == 0 && !started_) return SysResult{0, 0};
  return SysResult{-1, ESPIPE};
}

}  // namespace collect::table
