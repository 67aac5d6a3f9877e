// The state of a connected input unit that its read statements share: the
// connection, the record reader and the field buffer, kept for the run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/connection.h"
#include "input/record_reader.h"
#include "runtime/diagnostics.h"
#include "runtime/messages.h"

namespace collect {

inline constexpr size_t kFieldBufferSize = 2050;

struct InputUnit : UnitConnection {
  FileByteSource file;
  RecordReader reader;
  // Holds a quoted string, or a repeated number that must outlive its
  // record; obtained at the unit's first statement, grown for long numbers.
  char* field_buffer = nullptr;
  size_t field_buffer_size = 0;
  // Where the next statement's first record begins.
  int64_t resume_offset = 0;
  bool connected = false;

  // Buffers go at the end of the run, after the descriptor is closed.
  void release() override;
};

// The unit that the last lookup found: most statements are on it again.
extern InputUnit* last_found_unit;

// find_input_unit for a unit other than last_found_unit.
InputUnit* find_other_input_unit(int unit_number);

// The unit record of `unit_number`, the same one for every statement of the
// run; unconnected on first use. nullptr when no record can be had.
inline InputUnit* find_input_unit(int unit_number) {
  InputUnit* unit = last_found_unit;
  if (unit != nullptr && unit->number == unit_number) [[likely]] {
    return unit;
  }
  return find_other_input_unit(unit_number);
}

// Connects `unit` to its file (connect_input_unit) and gives it its read
// buffer. Returns 0, or the message number, with `unit` holding what the
// diagnostic needs.
int connect_unit(InputUnit& unit, int unit_number);

// The failure `message` of a statement on `unit`: ends the run, reported
// from the frame this is inlined into (a read's system error kept for it).
__attribute__((always_inline)) inline void report_input_failure(
    InputUnit& unit, int message) {
  if (message == kErrorDuringRead)
    unit.saved_error = unit.reader.system_error();
  report_statement_failure(unit, message);
}

}  // namespace collect
