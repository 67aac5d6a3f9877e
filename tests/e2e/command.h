// Runs an arbitrary program (a tool such as groff or cpack, or an installed
// copy of collect) and captures its status, standard output and standard
// error. For end-to-end tests.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"

namespace collect::e2e {

struct CommandResult : support::ChildResult {
  bool succeeded() const { return exited && exit_status == 0; }
};

// Runs `argv` (argv[0] searched in PATH when it has no "/") in `cwd`, with
// the test's own environment and umask plus `extra_env` (NAME=VALUE entries
// override inherited ones), standard input from /dev/null. Output goes
// through files, so that what a tool leaves running in the background
// cannot hold the run open; a tool gets ten minutes.
inline CommandResult run_command(
    const std::vector<std::string>& argv, const std::string& cwd = ".",
    const std::vector<std::pair<std::string, std::string>>& extra_env = {}) {
  TempDir capture;
  support::ChildOptions options;
  options.program = argv.at(0);
  options.arguments.assign(argv.begin() + 1, argv.end());
  options.search_path = true;
  options.inherit_environment = true;
  options.env = extra_env;
  options.working_directory = cwd;
  options.stdout_sink = {support::Sink::kFile, capture.file("out")};
  options.stderr_sink = {support::Sink::kFile, capture.file("err")};
  options.umask_value = std::nullopt;
  options.timeout_seconds = 600;
  return {support::run_child(options)};
}

// True when `program` is found in PATH.
inline bool program_available(const std::string& program) {
  return run_command({"sh", "-c", "command -v " + program}).succeeded();
}

}  // namespace collect::e2e
