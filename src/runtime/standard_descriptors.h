// The three standard descriptors, made safe before any file is opened.
#pragma once

namespace collect {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open, so
// that a file the run opens later never gets one of them: result lines
// then never land in an input file, nor diagnostics in a data file. A
// missing standard output gives silence, a missing standard error no
// diagnostic text. Returns false when a closed descriptor could not be
// filled (the run then goes on as it is). Async-signal-safe; no allocation.
bool open_missing_standard_descriptors();

}  // namespace collect
