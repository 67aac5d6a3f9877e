// The three standard descriptors, made safe before any file is opened.
#pragma once

namespace collect {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open, so
// that a file the run opens later never gets one of them: result lines
// then never land in an input file, nor diagnostics in a data file. A
// missing standard output is filled for reading only, so the first result
// line fails with a write error; a missing standard error takes the
// diagnostic text away, while the exit status still tells. Returns false when a closed descriptor could not be
// filled (the run then goes on as it is). Async-signal-safe; no allocation.
bool open_missing_standard_descriptors();

}  // namespace collect
