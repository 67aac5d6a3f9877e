/*
 * Parses the environment text once, at the first lookup, and answers later lookups from the result
 * kept in run_setting. The text is tried first as a single word, then cut at its first ';' and the
 * next ':' into default, exception and list. The parsers work on views into the caller's string
 * and copy no text; the finished setting holds only numbers and flags. They return false on bad
 * text, possibly leaving the setting half filled.
 */
#include "input/record_terminator.h"

#include <cstring>

#include "input/number_text.h"
#include "input/testing_hooks.h"
#include "runtime/diagnostics.h"
#include "runtime/messages.h"
#include "runtime/posix_io.h"

namespace collect {
namespace {

constexpr size_t kMaxSettingLength = 260;
// Above every 32-bit unit number: a saturated number matches none.
constexpr int64_t kSaturated = int64_t{1} << 40;

struct Text {
  const char* begin;
  const char* end;
};

// Leaves `terminator` unchanged when no word matches, so trying all of "CR:5" as a word first does
// not disturb the LF default.
bool parse_word(Text word, RecordTerminator& terminator) {
  const size_t length = static_cast<size_t>(word.end - word.begin);
  auto is = [&](const char* name) {
    return length == std::strlen(name) &&
           std::memcmp(word.begin, name, length) == 0;
  };
  if (is("CR")) {
    terminator = RecordTerminator::kCR;
  } else if (is("LF")) {
    terminator = RecordTerminator::kLF;
  } else if (is("CRLF")) {
    terminator = RecordTerminator::kCRLF;
  } else {
    return false;
  }
  return true;
}

// A run of decimal digits at `next`: its value (saturated) and its digits
// without leading zeros, for an exact comparison of long numbers.
struct Number {
  int64_t value = 0;
  Text significant{nullptr, nullptr};
};

bool parse_number(const char*& next, const char* end, Number& number) {
  if (next == end || !is_digit(*next)) return false;
  number = Number{};
  while (next + 1 < end && *next == '0' && is_digit(next[1])) ++next;
  // The loop above stops at the last digit, so "000" keeps "0" and the significant digits are
  // never empty.
  number.significant.begin = next;
  for (; next < end && is_digit(*next); ++next) {
    number.value = number.value * 10 + (*next - '0');
    // Clamping after each digit bounds the next step by 2^40 * 10 + 9, which fits in 64 bits
    // however long the number is.
    if (number.value > kSaturated) number.value = kSaturated;
  }
  number.significant.end = next;
  return true;
}

// Saturated values compare equal, so the order comes from the digits: without leading zeros the
// longer number is larger, and at equal length byte order is numeric order.
bool less_than(const Number& a, const Number& b) {
  const auto length = [](const Text& t) { return t.end - t.begin; };
  if (length(a.significant) != length(b.significant)) {
    return length(a.significant) < length(b.significant);
  }
  return std::memcmp(a.significant.begin, b.significant.begin,
                     static_cast<size_t>(length(a.significant))) < 0;
}

// Items "n" or "n-m" separated by ","; at least one, at most 64.
bool parse_list(Text list, TerminatorSetting& setting) {
  const char* next = list.begin;
  for (;;) {
    if (setting.range_count == kMaxTerminatorItems) return false;
    Number first;
    if (!parse_number(next, list.end, first)) return false;
    Number last = first;
    if (next < list.end && *next == '-') {
      ++next;
      if (!parse_number(next, list.end, last)) return false;
      if (less_than(last, first)) return false;
    }
    setting.ranges[setting.range_count++] = {first.value, last.value};
    if (next == list.end) return true;
    if (*next != ',') return false;
    // A comma demands another item: "5," fails in parse_number on the next pass.
    ++next;
  }
}

const char* find(Text text, char c) {
  return static_cast<const char*>(
      std::memchr(text.begin, c, static_cast<size_t>(text.end - text.begin)));
}

// "LF;CR:1,3-5" gives default LF, exception CR and the ranges 1-1 and 3-5. The default must come
// first: in "CR:5;LF" the word before ';' would be "CR:5", which is refused.
bool parse_parts(Text rest, TerminatorSetting& setting) {
  if (const char* semicolon = find(rest, ';')) {
    if (!parse_word({rest.begin, semicolon}, setting.default_terminator)) {
      return false;
    }
    rest.begin = semicolon + 1;
  }
  if (const char* colon = find(rest, ':')) {
    if (!parse_word({rest.begin, colon}, setting.exception)) return false;
    rest.begin = colon + 1;
  }
  return parse_list(rest, setting);
}

struct RunSetting {
  bool parsed = false;
  TerminatorSetting setting;
};

RunSetting run_setting;

const TerminatorSetting& setting_of_run() {
  if (!run_setting.parsed) {
    // Marked first, so that a diagnostic issued from here cannot parse again.
    run_setting.parsed = true;
    run_setting.setting =
        parse_terminator_setting(sys_environment_value("FOR_FMT_TERMINATOR"));
    if (run_setting.setting.malformed) {
      report_diagnostic(kMalformedTerminatorSetting, 0);
    }
  }
  return run_setting.setting;
}

}  // namespace

RecordTerminator TerminatorSetting::for_unit(int unit) const {
  // Ranges may overlap, since all of them lead to the same exception.
  for (int i = 0; i < range_count; ++i) {
    if (ranges[i].first <= unit && unit <= ranges[i].last) return exception;
  }
  return default_terminator;
}

TerminatorSetting parse_terminator_setting(const char* value) {
  TerminatorSetting setting;
  if (value == nullptr) return setting;
  const size_t length = std::strlen(value);
  if (length == 0 || length > kMaxSettingLength) return setting;
  const Text text{value, value + length};
  if (parse_word(text, setting.default_terminator)) return setting;
  if (parse_parts(text, setting)) return setting;
  // A fresh setting, because "CR;5,x" fails only after CR and unit 5 are stored, and for_unit does
  // not look at `malformed`.
  TerminatorSetting ignored;
  ignored.malformed = true;
  return ignored;
}

RecordTerminator terminator_for_unit(int unit) {
  return setting_of_run().for_unit(unit);
}

RecordTerminator default_record_terminator() {
  return setting_of_run().default_terminator;
}

void reset_terminator_setting_for_testing() { run_setting = RunSetting{}; }

}  // namespace collect
