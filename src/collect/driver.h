// The program's own statement sequence.
#pragma once

#include <cstdint>

namespace collect {

// Reads the counts, the rows, computes the column means and writes one
// result line per column. Returns only after a run without failure. The
// counts start at 0, so a count that the control file leaves unassigned (a
// null value or a slash) is 0.
void collect_main();

// The number of columns: nn + np as a 32-bit sum that wraps around.
int32_t column_count(int32_t nn, int32_t np);

}  // namespace collect
