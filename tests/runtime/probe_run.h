// Runs the diagnostic probe (tests/runtime/helpers/diagnostic_probe.cc) as a
// process of its own, in a fresh directory with a controlled environment, and
// captures its exit, standard output and standard error byte for byte.
#pragma once

#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

#define COLLECT_BINARY TEST_HELPER_DIR "/diagnostic_probe"
#include "e2e/harness.h"

namespace collect::probe {

using e2e::FileSnapshot;
using e2e::RunResult;
using e2e::TempDir;
using Environment = std::vector<std::pair<std::string, std::string>>;

inline RunResult run_probe(const TempDir& dir,
                           const std::vector<std::string>& arguments,
                           const Environment& env = {}) {
  // Aborts are expected; they must not leave core files behind.
  struct rlimit no_core = {0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  e2e::RunOptions options;
  options.arguments = arguments;
  options.env = env;
  return e2e::run_collect(dir, options);
}

// The switch that keeps the (not yet pertinent) stack listing out of a case.
inline const std::pair<std::string, std::string> kNoListing = {
    "FOR_DISABLE_STACK_TRACE", "1"};

}  // namespace collect::probe
