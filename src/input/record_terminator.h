// What ends a record of a file, and the FOR_FMT_TERMINATOR setting that
// chooses it per unit.
#pragma once

#include <cstdint>

namespace collect {

enum class RecordTerminator { kLF, kCR, kCRLF };

inline constexpr int kMaxTerminatorItems = 64;

// A parsed FOR_FMT_TERMINATOR value: the units in `ranges` get `exception`,
// every other unit gets `default_terminator`.
struct TerminatorSetting {
  struct UnitRange {
    // Numbers beyond 32 bits are held saturated; they match no unit.
    int64_t first = 0;
    int64_t last = 0;
  };

  bool malformed = false;
  RecordTerminator default_terminator = RecordTerminator::kLF;
  RecordTerminator exception = RecordTerminator::kCR;
  int range_count = 0;
  UnitRange ranges[kMaxTerminatorItems];

  RecordTerminator for_unit(int unit) const;
};

// Parses a FOR_FMT_TERMINATOR value, used unchanged (no trimming, case
// matters). nullptr, empty or longer than 260 characters: LF for every unit.
// "CR", "LF" or "CRLF": that for every unit. Otherwise an optional default
// part ("CR;", "LF;" or "CRLF;"), an optional exception part ("CR:", "LF:"
// or "CRLF:"; CR when absent) and a list of 1 to 64 items separated by ",",
// each a unit number n or a range n-m of decimal digits with m >= n. Any
// other text is malformed: `malformed` is set and every unit gets LF.
TerminatorSetting parse_terminator_setting(const char* value);

// The terminator of the file of unit `unit` (a unit other than the standard
// streams). FOR_FMT_TERMINATOR is read and parsed at the first call of this
// or of default_record_terminator, and that result serves the whole run;
// a malformed value issues warning 96 once through report_diagnostic and
// every file keeps LF.
RecordTerminator terminator_for_unit(int unit);

// The terminator of a file whose unit is in no list (the FOR_PRINT file of
// the output unit): the default part, or LF. Same once-per-run parse.
RecordTerminator default_record_terminator();

}  // namespace collect
