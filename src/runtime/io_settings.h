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

// Blanks (spaces) anywhere are ignored, an optional sign comes first, then
// decimal digits only; a tab or any other character, a sign without digits,
// or a value outside 32 bits is malformed; only blanks or empty is 0.
// nullptr is not set. `max_length` limits the text (longer is malformed);
// 0 means no limit.
IntegerSetting parse_integer_setting(const char* text, int max_length = 0);

// Read once at start-up; checked at the first connection.
struct StartupSettings {
  IntegerSetting record_length;              // FORT_FMT_RECL
  IntegerSetting block_size;                 // FORT_BLOCKSIZE
  IntegerSetting buffer_count;               // FORT_BUFFERCOUNT
  IntegerSetting unformatted_record_length;  // FORT_UFMT_RECL, unused
};

// Reads FORT_FMT_RECL, FORT_BLOCKSIZE, FORT_BUFFERCOUNT and FORT_UFMT_RECL
// (a text longer than 259 characters is malformed). Called once by the frame
// at start-up; a later call reads the environment again. Reports nothing: a
// malformed setting makes the first connection fail.
void read_startup_settings();
// What read_startup_settings found; all not set before it has run.
const StartupSettings& startup_settings();

}  // namespace collect
