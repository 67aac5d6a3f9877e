/*
 * Opens a table and picks the source its bytes are read from. open takes the first bytes through
 * Replay, which keeps them and hands them out again, so testing for gzip takes nothing away from
 * the later reader. The chain is file_, then replay_, then gzip_ when the data is compressed, and
 * bytes_ points at the last link without owning it. Each link is handed a plain pointer to the one
 * below.
 */
#include "table/table_source.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "runtime/posix_io.h"

namespace collect::table {

// The first bytes of the file, read to tell its kind, handed out again
// before the rest: standard input cannot be read twice.
class TableInput::Replay final : public ByteSource {
 public:
  explicit Replay(ByteSource* file) : file_(file) {}

  // Reads until kGzipMagic's size is buffered or the file ends; the result
  // of the failed read otherwise.
  SysResult take_start() {
    while (size_ < sizeof start_) {
      // One read may give fewer bytes than asked, as a pipe can, so each turn asks for what is
      // still missing.
      const SysResult got = file_->read(start_ + size_, sizeof start_ - size_);
      if (!got.ok()) return got;
      if (got.value == 0) break;
      size_ += static_cast<size_t>(got.value);
    }
    return SysResult{0, 0};
  }
  std::string_view start() const { return std::string_view(start_, size_); }

  SysResult read(void* buffer, size_t size) override {
    // One call never mixes kept bytes with the file's: with 2 kept and a size of 4096 it gives 2,
    // and the next call goes to the file.
    if (next_ == size_) return file_->read(buffer, size);
    const size_t count = std::min(size, size_ - next_);
    std::memcpy(buffer, start_ + next_, count);
    next_ += count;
    return SysResult{static_cast<long>(count), 0};
  }
  SysResult seek(int64_t offset) override {
    if (offset != 0) return SysResult{-1, ESPIPE};
    next_ = 0;
    return SysResult{0, 0};
  }

 private:
  ByteSource* file_;
  char start_[kGzipMagic.size()] = {};
  size_t size_ = 0;
  size_t next_ = 0;
};

std::string table_shown_name(const std::string& name) {
  return name == "-" ? "standard input" : name;
}

TableInput::TableInput() = default;

TableInput::~TableInput() {
  // Standard input stays open, because open claims ownership only of a descriptor that sys_open
  // gave.
  if (owns_descriptor_) (void)sys_close(descriptor_);
}

std::string TableInput::open(const std::string& name) {
  shown_name_ = table_shown_name(name);
  if (name == "-") {
    descriptor_ = 0;
  } else {
    const SysResult opened = sys_open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (!opened.ok()) return "cannot read " + name + ": " + std::strerror(opened.error);
    descriptor_ = static_cast<int>(opened.value);
    owns_descriptor_ = true;
  }
  file_.set_descriptor(descriptor_);
  replay_ = std::make_unique<Replay>(&file_);
  const SysResult started = replay_->take_start();
  if (!started.ok())
    return shown_name_ + ": cannot read the table: " + std::strerror(started.error);
  bytes_ = replay_.get();
  if (!has_gzip_magic(replay_->start())) return "";
  if (!gzip_available())
    return shown_name_ +
           ": the table is gzip-compressed, and this collect-table was built "
           "without zlib, which reads it: decompress it first (gzip -dc" +
           (name == "-" ? std::string() : " " + name) +
           " | collect-table convert [options] -)";
  gzip_ = std::make_unique<GzipSource>(replay_.get());
  bytes_ = gzip_.get();
  return "";
}

std::string TableInput::failure_text(int error) const {
  // The decompressor's own text goes first, since an errno cannot say what was wrong with the
  // data.
  if (gzip_ != nullptr && !gzip_->failure().empty()) return gzip_->failure();
  return std::strerror(error);
}

}  // namespace collect::table
