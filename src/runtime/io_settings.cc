/*
 * Turns environment texts into 32-bit settings and works out buffer sizes from them.
 * read_startup_settings fills one file-wide object that startup_settings hands out by reference,
 * while the two sizing functions work on whatever settings they are passed.
 */
#include "runtime/io_settings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "runtime/posix_io.h"

namespace collect {
namespace {

// The longest text that a start-up setting may have.
constexpr int kStartupSettingMaxLength = 259;

constexpr int64_t kBlockGranule = 512;
constexpr int64_t kDefaultBlockSize = 8192;

StartupSettings settings;

IntegerSetting malformed_setting() {
  return IntegerSetting{IntegerSetting::State::kMalformed, 0};
}

}  // namespace

IntegerSetting parse_integer_setting(const char* text, int max_length) {
  if (text == nullptr) return IntegerSetting{};
  // The length is taken before blanks are skipped, so they count towards it.
  if (max_length > 0 && std::strlen(text) > static_cast<size_t>(max_length)) {
    return malformed_setting();
  }
  // The magnitude may reach 2^31 for the most negative value; anything
  // beyond stops growing so that long digit strings cannot overflow.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  bool negative = false;
  bool seen_sign = false;
  bool seen_digit = false;
  int64_t magnitude = 0;
  for (const char* next = text; *next != '\0'; ++next) {
    const char c = *next;
    if (c == ' ') continue;
    // A second sign, or one after a digit, falls through to the digit test and is malformed, as in
    // "+-5" or "5-".
    if ((c == '+' || c == '-') && !seen_sign && !seen_digit) {
      seen_sign = true;
      negative = c == '-';
      continue;
    }
    if (c < '0' || c > '9') return malformed_setting();
    seen_digit = true;
    // The test precedes the multiplication, so the magnitude stays at or below 10 * 2^31 + 9;
    // later digits are checked but not added.
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (c - '0');
  }
  // A sign without digits is a typing slip, not a value.
  if (seen_sign && !seen_digit) return malformed_setting();
  // -2147483648 passes and 2147483648 does not, so the cast below keeps the value.
  if (magnitude > (negative ? kLimit : kLimit - 1)) return malformed_setting();
  const int64_t value = negative ? -magnitude : magnitude;
  return IntegerSetting{IntegerSetting::State::kValue,
                        static_cast<int32_t>(value)};
}

void read_startup_settings() {
  auto read = [](const char* name) {
    return parse_integer_setting(sys_environment_value(name),
                                 kStartupSettingMaxLength);
  };
  settings.record_length = read("FORT_FMT_RECL");
  settings.block_size = read("FORT_BLOCKSIZE");
  settings.buffer_count = read("FORT_BUFFERCOUNT");
  settings.unformatted_record_length = read("FORT_UFMT_RECL");
}

const StartupSettings& startup_settings() { return settings; }

int64_t settings_block_size(const StartupSettings& settings) {
  if (!settings.block_size.positive()) return kDefaultBlockSize;
  const int64_t value = settings.block_size.value;
  // Rounds up by integer division: 1000 gives 1511 / 512 = 2 granules, 1024 bytes, while 1024
  // stays as it is.
  return (value + kBlockGranule - 1) / kBlockGranule * kBlockGranule;
}

int64_t settings_buffer_size(const StartupSettings& settings, int64_t least) {
  const int64_t count =
      settings.buffer_count.positive() ? settings.buffer_count.value : 1;
  // Neither factor exceeds 2^31, so the 64-bit product cannot overflow.
  return std::max(count * settings_block_size(settings), least);
}

}  // namespace collect
