// The switches that steer one diagnostic, and the decisions they make.
#pragma once

namespace collect {

struct DiagnosticSwitches {
  bool debugger = false;  // FOR__IS_DEBUGGER_PRESENT, FOR_DEBUGGER_IS_PRESENT
  bool disable_listing = false;  // FOR_DISABLE_STACK_TRACE
  bool force_listing = false;    // FOR_FORCE_STACK_TRACE
};

// Reads the switches above from the environment, afresh.
DiagnosticSwitches read_diagnostic_switches();

// A listing is due when forced; otherwise for severities 3 and 4 unless it is
// switched off or debugger mode is on.
bool stack_listing_due(int severity, const DiagnosticSwitches& switches);

// True when FOR_DUMP_CORE_FILE, x52_dump_flag or morvale_dump_flag is on:
// every diagnostic then ends the run with an abort.
bool core_dump_requested();

}  // namespace collect
