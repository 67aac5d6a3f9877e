// Connection of an input unit to its file on the unit's first read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/record_terminator.h"
#include "runtime/unit.h"

namespace collect {

// A connected input unit: sequential, formatted, read from the start of a
// file that already exists. The file is never created, written, truncated or
// deleted.
struct UnitConnection : Unit {
  // Set when the file could be opened for reading only (no write permission,
  // a read-only file system, or a FIFO).
  bool read_only = false;
  RecordTerminator terminator = RecordTerminator::kLF;
  // 132, or FORT_FMT_RECL when that is positive; input records are not
  // limited by it.
  int32_t record_length = 132;
  // The read buffer: buffer count x block, at least record_length + 4.
  size_t buffer_size = 8192;
};

// Connects unit `unit_number` into `connection`. The steps, in this order,
// the first failing one deciding the message: the file name (43); the
// FORT_FMT_RECL start-up setting, malformed or negative (99); when
// FORT_BUFFERED is on, FORT_BUFFERING_THRESHOLD malformed or below 1 (119;
// not set is fine); the open (O_RDWR, again O_RDONLY when refused with
// EACCES, EROFS or EPERM; a FIFO is opened O_RDONLY at once so that its end
// shows once its writer closes; a failure gives open_failure_message);
// fstat, failing other than with EOPNOTSUPP (108); FORT_BUFFERCOUNT outside
// 0..127 (107) and FORT_BLOCKSIZE outside 0..2147467264 (106), malformed
// ones included; the terminator (terminator_for_unit, which may warn once).
// Returns 0: descriptor, name, terminator, record length and buffer size are
// set and the connection is in the unit table (it must live to the end of
// the run). Or returns a message number: `connection` holds the number, the
// name when it was formed (else empty) and the saved error number of a
// failed open or fstat; no descriptor stays open and it is not registered.
int connect_input_unit(int unit_number, UnitConnection& connection);

}  // namespace collect
