// A run of collect that blocks reading its data file, a named pipe, until
// the test sends it a signal from outside.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"
#include "support/process_wait.h"

namespace collect::e2e {

using support::first_line;
using support::open_fifo_writer;
using support::wait_until_blocked_in_read;

// Two rows of two columns; the data file is a named pipe.
inline void prepare_blocking_run(const TempDir& dir) {
  dir.write("fort.333", "2 1 1\n");
  ASSERT_EQ(::mkfifo(dir.file("fort.1000").c_str(), 0600), 0);
}

// Sends `signal_number` once collect blocks in its first read of the data
// file; `data`, when not empty, is written to the pipe afterwards (for a
// signal that is ignored), and the pipe is closed when the run has ended.
inline RunResult run_until_signal(const TempDir& dir, int signal_number,
                                  RunOptions options = {},
                                  const std::string& data = "") {
  options.limits.emplace_back(RLIMIT_CORE, 0);  // aborts are expected
  int writer = -1;
  bool blocked = false;
  options.on_start = [&](pid_t pid, int) {
    writer = open_fifo_writer(dir.file("fort.1000"), pid);
    if (writer < 0) return;
    blocked = wait_until_blocked_in_read(pid);
    if (!blocked) return;
    ::kill(pid, signal_number);
    if (!data.empty()) {
      ssize_t written = ::write(writer, data.data(), data.size());
      EXPECT_EQ(written, static_cast<ssize_t>(data.size()));
      ::close(writer);
      writer = -1;
    }
  };
  RunResult result = run_collect(dir, options);
  if (writer >= 0) ::close(writer);
  EXPECT_TRUE(blocked) << "collect never blocked in its read";
  return result;
}

// The same in a fresh directory of its own, with the environment `env`.
inline RunResult run_until_signal(int signal_number,
                                  const support::Environment& env) {
  TempDir dir;
  prepare_blocking_run(dir);
  RunOptions options;
  options.env = env;
  return run_until_signal(dir, signal_number, options);
}

}  // namespace collect::e2e
