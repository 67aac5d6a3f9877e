// Numbered diagnostics: the one place where failures are reported and where
// the run ends after a severe one.
#pragma once

#include "runtime/unit.h"

namespace collect {

// Issues message `number` with `count` printf arguments (0 when its text has
// no conversions). Returns for severities 0 to 3, unless a core-dump switch
// is on; never returns for severity 4.
int report_diagnostic(int number, int count, ...);

// The failure of a read or write statement on `unit`: the system-error line
// when the unit saved an error number, then the diagnostic with the unit
// number and the file part. Does not return for a severe message; otherwise
// returns `number`.
int report_statement_failure(Unit& unit, int number);

// On when the variable is set, not empty, at most 260 characters long, and
// begins with t, T, y or Y or is all decimal digits with a value other than 0.
bool switch_is_on(const char* name);
bool switch_value_is_on(const char* value);

// Ends the process with `status` through the normal exit path. A test or
// fuzz harness may install a hook that is called instead; the hook must not
// return (it may longjmp back into the harness).
[[noreturn]] void end_process(int status);
using ProcessEndHook = void (*)(int status);
void set_process_end_hook(ProcessEndHook hook);

}  // namespace collect
