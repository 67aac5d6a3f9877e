/*
 * Derives the output sizes from the settings and decides from them, before a line is added,
 * whether the buffer must be emptied after it.
 */
#include "output/output_sizes.h"

#include <algorithm>

#include "output/result_line.h"

namespace collect {
namespace {

constexpr int64_t kDefaultRecordSize = 134;
constexpr int64_t kMinimumWriteBlock = 131072;

}  // namespace

OutputSizes output_sizes(const StartupSettings& settings,
                         int64_t preferred_block) {
  OutputSizes sizes;
  if (settings.record_length.positive()) {
    sizes.record_length = settings.record_length.value;
    sizes.record_size = sizes.record_length + 1;
  } else {
    sizes.record_size = kDefaultRecordSize;
  }
  sizes.buffer_capacity = settings_buffer_size(settings, sizes.record_size + 4);
  sizes.write_block = settings.block_size.positive()
                          ? settings_block_size(settings)
                          : std::max(preferred_block, kMinimumWriteBlock);
  return sizes;
}

bool line_stays_held(const OutputSizes& sizes, int64_t held) {
  // Signed, so a buffer too full for the line gives a negative room and false. With a capacity of
  // 8192 and a record size of 134, lines stay up to held = 7911.
  const int64_t room = sizes.buffer_capacity - held - kResultLineWidth;
  return room > 2 * sizes.record_size;
}

}  // namespace collect
