#include "output/output_unit.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "input/file_name.h"
#include "input/open_failure.h"
#include "output/result_line.h"
#include "runtime/diagnostics.h"
#include "runtime/heap.h"
#include "runtime/messages.h"
#include "runtime/posix_io.h"
#include "runtime/unit_table.h"

namespace collect {
namespace {

constexpr int kStandardOutput = 1;
constexpr mode_t kCreationMode = 0666;
constexpr size_t kFirstHeldRoom = 256;
// 12 characters and at most two terminator bytes.
constexpr size_t kMaxLineBytes = kResultLineWidth + 2;

OutputUnit the_output_unit;

// A terminal has no position to cut at; isatty and ttyname only ask the
// terminal driver and are never interrupted.
bool is_terminal(int descriptor) { return sys_is_terminal(descriptor); }

size_t place_terminator(RecordTerminator terminator, char* at) {
  switch (terminator) {
    case RecordTerminator::kCR:
      at[0] = '\r';
      return 1;
    case RecordTerminator::kCRLF:
      at[0] = '\r';
      at[1] = '\n';
      return 2;
    case RecordTerminator::kLF:
      break;
  }
  at[0] = '\n';
  return 1;
}

size_t terminator_length(RecordTerminator terminator) {
  return terminator == RecordTerminator::kCRLF ? 2 : 1;
}

}  // namespace

void OutputUnit::reset() {
  release();
  descriptor = -1;
  saved_error = 0;
  name[0] = '\0';
  connected_ = false;
  named_file_ = false;
  read_only_ = false;
  positioned_ = false;
  cut_pending_ = false;
  buffered_ = false;
  terminator_ = RecordTerminator::kLF;
  sizes_ = OutputSizes{};
}

int OutputUnit::write_line(double value) {
  if (!connected_) {
    if (int message = connect(); message != 0) return message;
  }
  if (read_only_) return kWriteToReadOnlyFile;
  if (sizes_.record_length > 0 && sizes_.record_length < kResultLineWidth) {
    return kRecordOverflow;
  }
  char line[kMaxLineBytes];
  format_result_line(value, line);
  const size_t length =
      kResultLineWidth + place_terminator(terminator_, line + kResultLineWidth);
  if (buffered_) return place_held(line, length);
  if (int message = write_out(line, length); message != 0) return message;
  return cut_once();
}

void OutputUnit::write_held_output() {
  if (int message = flush_held(); message != 0) {
    report_statement_failure(*this, message);
  }
}

// Forgotten before released, so that a signal sent again from inside the
// release finds nothing to write or release a second time.
void OutputUnit::release() {
  char* held = held_;
  held_ = nullptr;
  held_size_ = 0;
  held_room_ = 0;
  runtime_release(held);
}

int OutputUnit::connect() {
  const char* value = sys_environment_value("FOR_PRINT");
  int message =
      value == nullptr ? connect_standard_output() : connect_named_file(value);
  if (message != 0) return message;
  // From here on the walk at the end of the run closes what was opened.
  connected_ = true;
  register_unit(this);
  if (message = query_status(); message != 0) return message;
  buffered_ = named_file_ ? switch_is_on("FORT_BUFFERED")
                          : switch_is_on("FORT_BUFFER_STDOUT");
  // The terminator list holds no negative unit, so it never names this one.
  terminator_ =
      named_file_ ? default_record_terminator() : RecordTerminator::kLF;
  return 0;
}

int OutputUnit::connect_standard_output() {
  descriptor = kStandardOutput;
  if (!is_terminal(kStandardOutput) ||
      !sys_terminal_name(kStandardOutput, name, sizeof name)) {
    std::snprintf(name, sizeof name, "/proc/%d/fd/%d", sys_process_id(),
                  kStandardOutput);
  }
  return 0;
}

int OutputUnit::connect_named_file(const char* value) {
  named_file_ = true;
  if (int message = form_full_file_name(value, name); message != 0) {
    return message;
  }
  SysResult opened = sys_open(name, O_RDWR | O_CREAT, kCreationMode);
  if (!opened.ok() && open_refused_for_permission(opened.error)) {
    opened = sys_open(name, O_RDONLY);
    read_only_ = opened.ok();
  }
  if (!opened.ok()) {
    saved_error = opened.error;
    return open_failure_message(opened.error);
  }
  descriptor = static_cast<int>(opened.value);
  return 0;
}

int OutputUnit::query_status() {
  struct stat status;
  SysResult queried = sys_fstat(descriptor, &status);
  int64_t preferred_block = 0;
  if (queried.ok()) {
    positioned_ = status.st_nlink >= 1 && !S_ISFIFO(status.st_mode) &&
                  !S_ISSOCK(status.st_mode) && !is_terminal(descriptor);
    preferred_block = status.st_blksize;
  } else if (queried.error != EOPNOTSUPP) {
    saved_error = queried.error;
    return kCannotStat;
  }
  cut_pending_ = positioned_;
  sizes_ = output_sizes(startup_settings(), preferred_block);
  return 0;
}

// A new block, filled, then the old one released: a signal deferred inside
// the heap routines is sent again before they return, and its report writes
// out the held lines, so held_ must name a live block at every such point
// (after a moving reallocation it would name a released one).
bool OutputUnit::reserve(size_t needed) {
  if (needed <= held_room_) return true;
  size_t room = held_room_ == 0 ? kFirstHeldRoom : held_room_;
  while (room < needed) room *= 2;
  char* grown = static_cast<char*>(runtime_allocate(room));
  if (grown == nullptr) return false;
  if (held_size_ > 0) std::memcpy(grown, held_, held_size_);
  char* old = held_;
  held_ = grown;
  held_room_ = room;
  runtime_release(old);
  return true;
}

int OutputUnit::place_held(const char* line, size_t length) {
  // Without memory for one more line, what is held goes out first; without
  // memory for any, the line goes out by itself.
  if (!reserve(held_size_ + length)) {
    if (int message = flush_held(); message != 0) return message;
    if (!reserve(length)) {
      if (int message = write_out(line, length); message != 0) return message;
      return cut_once();
    }
  }
  const bool stays = line_stays_held(sizes_, static_cast<int64_t>(held_size_));
  std::memcpy(held_ + held_size_, line, length);
  held_size_ += length;
  return stays ? 0 : flush_held();
}

int OutputUnit::flush_held() {
  if (held_size_ == 0) return 0;
  // Emptied first: after a failure nothing is written a second time by the
  // closing walk.
  const size_t length = held_size_;
  held_size_ = 0;
  if (int message = write_out(held_, length); message != 0) return message;
  return cut_once();
}

// Every part ends at a line end: a run cut short between two calls (a
// failing call, or a signal whose report ends the run) leaves whole lines
// behind. A block smaller than a line is used as it is.
size_t OutputUnit::part_size(size_t length) const {
  const size_t block = static_cast<size_t>(sizes_.write_block);
  if (block == 0 || length <= block) return length;
  const size_t line = kResultLineWidth + terminator_length(terminator_);
  return block >= line ? block - block % line : block;
}

int OutputUnit::write_out(const char* data, size_t length) {
  while (length > 0) {
    const size_t part = part_size(length);
    SysResult written = sys_write_all(descriptor, data, part);
    if (!written.ok()) {
      saved_error = written.error;
      return kErrorDuringWrite;
    }
    data += part;
    length -= part;
  }
  return 0;
}

int OutputUnit::cut_once() {
  if (!cut_pending_) return 0;
  cut_pending_ = false;
  SysResult position = sys_lseek(descriptor, 0, SEEK_CUR);
  if (position.ok()) {
    SysResult cut = sys_ftruncate(descriptor, position.value);
    if (cut.ok()) return 0;
    position.error = cut.error;
  }
  // A descriptor that cannot be truncated (/dev/null) is left as it is.
  if (position.error == EINVAL) return 0;
  saved_error = position.error;
  return kErrorDuringWrite;
}

OutputUnit& output_unit() { return the_output_unit; }

[[gnu::noinline]] void write_result_line(double value) {
  OutputUnit& unit = output_unit();
  if (int message = unit.write_line(value); message != 0) {
    report_statement_failure(unit, message);
  }
}

}  // namespace collect
