// Runs a piece of a test in a child process, which a failing statement ends,
// and hands back its exit status and what it wrote.
#pragma once

#include <functional>
#include <string>

#include "support/child_run.h"
#include "support/temp_dir.h"

namespace collect {

// exit_status is -1 when the child did not exit normally.
using ChildOutcome = support::ChildResult;
using support::read_file;

// `body` runs in the child with the test's environment, the stack listing
// off, and standard output and standard error sent to files in `directory`
// (regular files, as a user's redirection would give); the child exits 0
// when `body` returns.
inline ChildOutcome run_in_child(const std::string& directory,
                                 const std::function<void()>& body) {
  support::ChildOptions options;
  options.body = body;
  options.inherit_environment = true;
  options.env = {{"FOR_DISABLE_STACK_TRACE", "1"}};
  options.stdout_sink = {support::Sink::kFile, directory + "/child.out"};
  options.stderr_sink = {support::Sink::kFile, directory + "/child.err"};
  return support::run_child(options);
}

}  // namespace collect
