// The integer settings of the environment that size records and buffers.
#pragma once

#include <cstdint>

namespace collect {

struct IntegerSetting {
  enum class State { kNotSet, kMalformed, kValue };
  State state = State::kNotSet;
  int32_t value = 0;

  bool malformed() const { return state == State::kMalformed; }
  bool is_set() const { return state == State::kValue; }
};

// Blanks anywhere ignored, an optional sign first, then decimal digits only;
// only blanks or empty is 0; the value must fit 32 bits. nullptr is not set.
// `max_length` limits the text (longer is malformed); 0 means no limit.
IntegerSetting parse_integer_setting(const char* text, int max_length = 0);

// Read once at start-up; checked at the first connection.
struct StartupSettings {
  IntegerSetting record_length;  // FORT_FMT_RECL
  IntegerSetting block_size;     // FORT_BLOCKSIZE
  IntegerSetting buffer_count;   // FORT_BUFFERCOUNT
  IntegerSetting unformatted_record_length;  // FORT_UFMT_RECL, unused
};

void read_startup_settings();
const StartupSettings& startup_settings();

}  // namespace collect
