// The program's own statement sequence.
#pragma once

namespace collect {

// Reads the counts, the rows, computes the column means and writes one
// result line per column. Returns only after a run without failure.
void collect_main();

}  // namespace collect
