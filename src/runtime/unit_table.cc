#include "runtime/unit_table.h"

#include <csignal>
#include <initializer_list>

#include "runtime/diagnostics.h"
#include "runtime/messages.h"
#include "runtime/posix_io.h"

namespace collect {
namespace {

// A run connects at most three units; the table has room to spare.
constexpr int kTableSize = 16;

Unit* units[kTableSize] = {};
int unit_count = 0;
volatile sig_atomic_t units_in_use = 0;

bool is_standard_descriptor(int descriptor) {
  return descriptor >= 0 && descriptor <= 2;
}

// Held output first, then the descriptor, then the unit's own buffers. A
// failing close is severe and ends the run here.
void close_unit(Unit& unit) {
  unit.write_held_output();
  int descriptor = unit.descriptor;
  if (descriptor >= 0 && !is_standard_descriptor(descriptor)) {
    unit.descriptor = -1;
    SysResult closed = sys_close(descriptor);
    if (!closed.ok()) {
      unit.name[kMaxFileName] = '\0';
      report_diagnostic(kCloseError, 2, unit.number,
                        unit.has_name() ? unit.name : kUnknownFilePart);
    }
  }
  unit.release();
}

}  // namespace

void register_unit(Unit* unit) {
  if (unit == nullptr) return;
  bool known = false;
  for (int i = 0; i < unit_count; ++i) known = known || units[i] == unit;
  if (!known && unit_count < kTableSize) units[unit_count++] = unit;
  units_in_use = 1;
}

void end_of_run_closing() {
  if (!units_in_use) return;
  // Cleared before the walk: a diagnostic issued during it (message 28, a
  // signal) ends the run without walking again.
  units_in_use = 0;
  // Units that hold output go first: a failing close of an input file ends
  // the run, and the result lines still held must not be lost with it.
  for (bool holding_pass : {true, false}) {
    for (int i = 0; i < unit_count; ++i) {
      Unit* unit = units[i];
      if (unit == nullptr || unit->holds_output() != holding_pass) continue;
      units[i] = nullptr;
      close_unit(*unit);
    }
  }
  unit_count = 0;
}

}  // namespace collect
