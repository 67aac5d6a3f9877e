// The sizes that steer the output unit: the record limit, the buffer that
// collects lines in buffered mode, and the largest single write call.
#pragma once

#include <cstdint>

#include "runtime/io_settings.h"

namespace collect {

struct OutputSizes {
  // The record length set by FORT_FMT_RECL, or 0 when records have no limit.
  int64_t record_length = 0;
  // The record length plus one, or 134 without a limit.
  int64_t record_size = 0;
  // What the buffer of buffered mode holds: the larger of buffer count times
  // block and record size plus 4.
  int64_t buffer_capacity = 0;
  // The most that one system write call is given.
  int64_t write_block = 0;
};

// The sizes from the start-up settings and the preferred block size of the
// file's status (0 when the status gave none). The buffer count is 1 when
// not set or 0; the block is FORT_BLOCKSIZE rounded up to a multiple of 512
// (8192 when not set or 0). The write block is that rounded FORT_BLOCKSIZE
// when set, else the larger of the preferred size and 131072. Malformed or
// negative settings count as not set: they have ended the run before.
OutputSizes output_sizes(const StartupSettings& settings,
                         int64_t preferred_block);

// Buffered mode: true when a line placed behind `held` bytes stays in the
// buffer, that is when the room left after its 12 characters exceeds twice
// the record size; false when everything held, the line included, is to be
// written out now.
bool line_stays_held(const OutputSizes& sizes, int64_t held);

}  // namespace collect
