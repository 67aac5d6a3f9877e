// Any text of an integer setting (FORT_FMT_RECL and the like): the parse
// must agree with a plain reading of the syntax, written here on its own:
// spaces anywhere are dropped, then an optional sign and decimal digits that
// fit 32 bits; only spaces, or nothing, is 0; a text longer than the limit
// is malformed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/io_settings.h"

namespace {

using collect::IntegerSetting;

IntegerSetting read_setting(const std::string& text, int max_length) {
  IntegerSetting malformed{IntegerSetting::State::kMalformed, 0};
  if (max_length > 0 && text.size() > static_cast<size_t>(max_length)) {
    return malformed;
  }
  std::string compact;
  for (char c : text) {
    if (c != ' ') compact += c;
  }
  if (compact.empty()) return {IntegerSetting::State::kValue, 0};
  size_t at = compact[0] == '+' || compact[0] == '-' ? 1 : 0;
  if (at == compact.size()) return malformed;
  long long value = 0;
  for (size_t i = at; i < compact.size(); ++i) {
    if (compact[i] < '0' || compact[i] > '9') return malformed;
    value = value * 10 + (compact[i] - '0');
    if (value > (1LL << 32)) return malformed;
  }
  if (compact[0] == '-') value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return malformed;
  return {IntegerSetting::State::kValue, static_cast<int32_t>(value)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 400) return -1;
  // The first byte picks the length limit: none, or the start-up one.
  const int max_length = data[0] & 1 ? 259 : 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (text.find('\0') != std::string::npos) return -1;
  const IntegerSetting got =
      collect::parse_integer_setting(text.c_str(), max_length);
  const IntegerSetting want = read_setting(text, max_length);
  if (got.state != want.state || (want.is_set() && got.value != want.value)) {
    std::fprintf(stderr,
                 "\"%s\" (limit %d): state %d value %d, expected %d %d\n",
                 text.c_str(), max_length, static_cast<int>(got.state),
                 got.value, static_cast<int>(want.state), want.value);
    std::abort();
  }
  return 0;
}
