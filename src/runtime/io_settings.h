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
  // Set to a value above 0: what the sizes count; anything else leaves
  // their default.
  bool positive() const { return is_set() && value > 0; }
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

// The one sizing rule of the input and output buffers. A setting that is not
// set, malformed, 0 or negative counts as not set here: the connection that
// reads it has refused malformed and negative values before.
//
// The block: FORT_BLOCKSIZE rounded up to a multiple of 512, or 8192.
int64_t settings_block_size(const StartupSettings& settings);
// A buffer: FORT_BUFFERCOUNT (1 when not set) blocks, but at least `least`
// bytes, so that one record always fits.
int64_t settings_buffer_size(const StartupSettings& settings, int64_t least);

}  // namespace collect
