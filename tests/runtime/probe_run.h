// Runs the diagnostic probe (tests/runtime/helpers/diagnostic_probe.cc) as a
// process of its own, in a fresh directory with a controlled environment, and
// captures its exit, standard output and standard error byte for byte.
#pragma once

#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

#include "support/child_run.h"
#include "support/temp_dir.h"

namespace collect::probe {

using support::FileSnapshot;
using support::TempDir;
using RunResult = support::ChildResult;
using support::Environment;

inline RunResult run_diagnostic_probe(const TempDir& dir,
                                      const std::vector<std::string>& arguments,
                                      const Environment& env = {}) {
  support::ChildOptions options;
  options.program = TEST_HELPER_DIR "/diagnostic_probe";
  options.arguments = arguments;
  options.env = env;
  options.working_directory = dir.path();
  options.valgrind = true;
  // Aborts are expected; they must not leave core files behind.
  options.limits.emplace_back(RLIMIT_CORE, 0);
  return support::run_child(options);
}

// The switch that keeps the (not yet pertinent) stack listing out of a case.
inline const std::pair<std::string, std::string> kNoListing = {
    "FOR_DISABLE_STACK_TRACE", "1"};

}  // namespace collect::probe
