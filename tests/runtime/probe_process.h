// Runs one of the probe programs of tests/runtime/helpers with a controlled
// environment and captures its status, standard output and standard error.
#pragma once

#include <sys/resource.h>

#include <string>
#include <utility>
#include <vector>

#include "support/child_run.h"

namespace collect::testing {

// arguments, env, ignored_signals and on_start (whose descriptor is the
// writing end of the probe's standard input, a pipe closed after the call).
using ProbeOptions = support::ChildOptions;
using ProbeResult = support::ChildResult;

inline std::string probe_path(const char* name) {
  return std::string(TEST_HELPER_DIR) + "/" + name;
}

inline ProbeResult run_probe(const char* name, const ProbeOptions& options) {
  ProbeOptions run = options;
  run.program = probe_path(name);
  run.stdin_source = support::Source::kPipe;
  // Aborts are expected; they must leave no core files behind.
  run.limits.emplace_back(RLIMIT_CORE, 0);
  return support::run_child(run);
}

// The common case: arguments and environment only.
inline ProbeResult run_probe(
    const char* name, std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> env = {}) {
  ProbeOptions options;
  options.arguments = std::move(arguments);
  options.env = std::move(env);
  return run_probe(name, options);
}

}  // namespace collect::testing
