// The table of connected units and the one closing walk over it.
#pragma once

#include "runtime/unit.h"

namespace collect {

// Enters a newly connected unit into the table and sets the units-in-use
// flag. The unit must stay alive until end_of_run_closing has visited it.
void register_unit(Unit* unit);

// Every way out of a run ends here. When the units-in-use flag is set it is
// cleared, then every connected unit writes out what it holds and has its
// descriptor closed (descriptors 0 to 2 are left open). A failing close is
// message 28 and ends the run. Runs at most once per run.
void end_of_run_closing();

}  // namespace collect
