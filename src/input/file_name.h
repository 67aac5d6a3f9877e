// The file a unit stands for: the name rule shared by the input units and
// the FOR_PRINT file of the output unit.
#pragma once

#include "runtime/unit.h"

namespace collect {

// Turns `value` (the text of a variable that names a file) into the full
// file name in `out`: leading and trailing spaces are removed; a leading
// "~/" has its "~" replaced by HOME (dropped when HOME is unset or empty);
// a name not beginning with "/" is put behind the current working directory
// ("./" when it cannot be had) with one "/" between them unless the
// directory ends in one. Returns 0, or 43 when nothing is left after
// trimming or the full name is longer than kMaxFileName; `out` is then the
// empty string.
int form_full_file_name(const char* value, char out[kMaxFileName + 1]);

// The full file name of unit `unit`: the value of "FORT<unit>" when that is
// set, else "fort.<unit>", through form_full_file_name. Returns 0 or 43.
int unit_file_name(int unit, char out[kMaxFileName + 1]);

}  // namespace collect
