// Numbered diagnostics: the one place where failures are reported and where
// the run ends after a severe one.
#pragma once

#include <cstddef>

#include "runtime/switches.h"
#include "runtime/unit.h"

namespace collect {

// The buffer of one diagnostic: its line and the stack listing after it.
inline constexpr size_t kDiagnosticBufferSize = 16384;

// The file part of a unit that has no stored name.
inline constexpr const char* kUnknownFilePart = "\"Unknown\"";

// Issues message `number` with `count` printf arguments (0 when its text has
// no conversions). Returns `number` for severities 0 to 3, unless a core-dump
// switch is on; never returns for severity 4. The stack listing, when due,
// starts at the caller of this function.
int report_diagnostic(int number, int count, ...);

// The failure of a read or write statement on `unit`: the system-error line
// when the unit saved an error number (which is then cleared), then the
// diagnostic with the unit number and the file part. Does not return for a
// severe message; otherwise returns `number`.
int report_statement_failure(Unit& unit, int number);

// While on, the buffer of a diagnostic comes from a static area instead of
// the heap: a caught signal may have interrupted the allocator. The signal
// handler turns it on before it reports.
void use_static_diagnostic_buffer(bool on);

}  // namespace collect
