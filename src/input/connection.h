// Connection of an input unit to its file on the unit's first read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/record_terminator.h"
#include "runtime/unit.h"

namespace collect {

struct UnitConnection : Unit {
  bool read_only = false;
  RecordTerminator terminator = RecordTerminator::kLF;
  int32_t record_length = 132;
  size_t buffer_size = 8192;
};

// Connects unit `unit_number` into `connection` (steps: name, record length,
// buffering threshold, open, fstat, buffer settings, terminator). Returns 0,
// and the connection is in the unit table; or a message number, and
// `connection` holds what the diagnostic needs (number, the name when it was
// formed, the saved error number) and is not connected.
int connect_input_unit(int unit_number, UnitConnection& connection);

}  // namespace collect
