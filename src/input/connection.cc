#include "input/connection.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "input/file_name.h"
#include "input/open_failure.h"
#include "runtime/io_settings.h"
#include "runtime/messages.h"
#include "runtime/posix_io.h"
#include "runtime/switches.h"
#include "runtime/unit_table.h"

namespace collect {
namespace {

constexpr int32_t kDefaultRecordLength = 132;
constexpr int32_t kMaxBlockSize = 2147467264;
constexpr int32_t kMaxBufferCount = 127;

// FORT_FMT_RECL: 0 or not set is the default length; negative is an error.
int check_record_length(UnitConnection& connection) {
  const IntegerSetting& setting = startup_settings().record_length;
  if (setting.malformed() || (setting.is_set() && setting.value < 0)) {
    return kRecordLengthSyntax;
  }
  connection.record_length = setting.is_set() && setting.value > 0
                                 ? setting.value
                                 : kDefaultRecordLength;
  return 0;
}

// The threshold only matters when buffered transfer is asked for; not set
// leaves the default threshold, a value below 1 (empty included) is wrong.
int check_buffering_threshold() {
  if (!switch_is_on("FORT_BUFFERED")) return 0;
  const IntegerSetting threshold =
      parse_integer_setting(sys_environment_value("FORT_BUFFERING_THRESHOLD"));
  if (threshold.malformed() || (threshold.is_set() && threshold.value < 1)) {
    return kThresholdSyntax;
  }
  return 0;
}

// A FIFO is opened for reading only: holding its write side ourselves would
// keep the reader from ever seeing the end of the data.
bool names_fifo(const char* path) {
  struct stat status;
  return sys_stat(path, &status).ok() && S_ISFIFO(status.st_mode);
}

// Opens for reading and writing (never creating), for reading only when that
// is refused for want of permission or the file is a FIFO. Returns 0 or the
// open message, with the error number saved for the diagnostic.
int open_file(UnitConnection& connection) {
  const bool fifo = names_fifo(connection.name);
  SysResult opened = fifo ? sys_open(connection.name, O_RDONLY)
                          : sys_open(connection.name, O_RDWR);
  bool read_only = fifo;
  if (!fifo && open_refused_for_permission(opened.error)) {
    opened = sys_open(connection.name, O_RDONLY);
    read_only = true;
  }
  if (!opened.ok()) {
    connection.saved_error = opened.error;
    return open_failure_message(opened.error);
  }
  connection.descriptor = static_cast<int>(opened.value);
  connection.read_only = read_only;
  return 0;
}

int query_status(UnitConnection& connection) {
  struct stat status;
  const SysResult queried = sys_fstat(connection.descriptor, &status);
  if (queried.ok() || queried.error == EOPNOTSUPP) return 0;
  connection.saved_error = queried.error;
  return kCannotStat;
}

// Refuses a malformed or out-of-range FORT_BUFFERCOUNT or FORT_BLOCKSIZE,
// then sizes the read buffer: at least the record length plus 4.
int size_buffer(UnitConnection& connection) {
  const StartupSettings& settings = startup_settings();
  const IntegerSetting& count = settings.buffer_count;
  if (count.malformed() ||
      (count.is_set() && (count.value < 0 || count.value > kMaxBufferCount))) {
    return kBufferCountSyntax;
  }
  const IntegerSetting& block = settings.block_size;
  if (block.malformed() ||
      (block.is_set() && (block.value < 0 || block.value > kMaxBlockSize))) {
    return kBlockSizeSyntax;
  }
  connection.buffer_size = static_cast<size_t>(
      settings_buffer_size(settings, int64_t{connection.record_length} + 4));
  return 0;
}

void close_descriptor(UnitConnection& connection) {
  // The file was only opened; a failing close changes nothing for it.
  (void)sys_close(connection.descriptor);
  connection.descriptor = -1;
}

}  // namespace

int connect_input_unit(int unit_number, UnitConnection& connection) {
  connection.number = unit_number;
  connection.descriptor = -1;
  connection.saved_error = 0;
  connection.read_only = false;
  if (int message = unit_file_name(unit_number, connection.name)) {
    return message;
  }
  if (int message = check_record_length(connection)) return message;
  if (int message = check_buffering_threshold()) return message;
  if (int message = open_file(connection)) return message;
  int message = query_status(connection);
  if (message == 0) message = size_buffer(connection);
  if (message != 0) {
    close_descriptor(connection);
    return message;
  }
  connection.terminator = terminator_for_unit(unit_number);
  register_unit(&connection);
  return 0;
}

}  // namespace collect
