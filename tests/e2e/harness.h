// Runs the built collect binary as a user would: in a fresh temporary
// working directory of its own, with a controlled environment, standard
// input from /dev/null, and its exit status, standard output and standard
// error captured byte for byte (see support/child_run.h). The end-to-end
// tests link nothing of the program itself.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "support/checks.h"
#include "support/child_run.h"
#include "support/listing.h"
#include "support/temp_dir.h"
#include "support/text.h"

#ifndef COLLECT_BINARY
#error "COLLECT_BINARY must name the collect program under test"
#endif

namespace collect::e2e {

using support::expand;
using support::expect_diagnostic;
using support::FileSnapshot;
using support::is_empty_or_listing;
using support::kUnprivilegedId;
using support::lines_of;
using support::split_after_lines;
using support::TempDir;
using support::under_valgrind;
using RunOptions = support::ChildOptions;
using RunResult = support::ChildResult;
using StdoutKind = support::Sink;

// Path of the program under test.
inline const char* collect_binary() { return COLLECT_BINARY; }

// Runs collect (or options.program, a test helper program) in `dir` (or
// options.working_directory), under valgrind when COLLECT_VALGRIND asks
// for it, and waits for it.
inline RunResult run_collect(const TempDir& dir,
                             const RunOptions& options = {}) {
  RunOptions run = options;
  if (run.program.empty()) run.program = collect_binary();
  if (run.working_directory.empty()) run.working_directory = dir.path();
  run.valgrind = true;
  return support::run_child(run);
}

#ifdef FAULT_INTERPOSER
// The environment that makes call number `nth` of `call` misbehave in the
// program (see fault/interposer.c). A sanitized program is told not to
// insist on being first in the library list.
inline std::vector<std::pair<std::string, std::string>> fault_env(
    const std::string& call, const std::string& mode, int nth = 1,
    int error = EIO, int count = 1) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string asan_options = asan && *asan ? std::string(asan) + ":" : "";
  asan_options += "verify_asan_link_order=0";
  return {{"LD_PRELOAD", FAULT_INTERPOSER},
          {"ASAN_OPTIONS", asan_options},
          {"FAULT_CALL", call},
          {"FAULT_MODE", mode},
          {"FAULT_NTH", std::to_string(nth)},
          {"FAULT_ERRNO", std::to_string(error)},
          {"FAULT_COUNT", std::to_string(count)}};
}
#endif

}  // namespace collect::e2e
