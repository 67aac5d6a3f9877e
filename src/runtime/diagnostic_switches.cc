/*
 * Turns environment switches into decisions: report_diagnostic reads one DiagnosticSwitches at its
 * start and uses it up to the end of the run, while the core-dump switches are read separately,
 * after the output.
 */
#include "runtime/diagnostic_switches.h"

#include "runtime/messages.h"
#include "runtime/switches.h"

namespace collect {

DiagnosticSwitches read_diagnostic_switches() {
  DiagnosticSwitches switches;
  switches.debugger = switch_is_on("FOR__IS_DEBUGGER_PRESENT") ||
                      switch_is_on("FOR_DEBUGGER_IS_PRESENT");
  switches.disable_listing = switch_is_on("FOR_DISABLE_STACK_TRACE");
  switches.force_listing = switch_is_on("FOR_FORCE_STACK_TRACE");
  return switches;
}

bool stack_listing_due(int severity, const DiagnosticSwitches& switches) {
  // Tested first, so forcing wins over a low severity and over both switches below.
  if (switches.force_listing) return true;
  if (severity != kSeverityError && severity != kSeveritySevere) return false;
  return !switches.disable_listing && !switches.debugger;
}

bool core_dump_requested() {
  return switch_is_on("FOR_DUMP_CORE_FILE") || switch_is_on("x52_dump_flag") ||
         switch_is_on("morvale_dump_flag");
}

}  // namespace collect
