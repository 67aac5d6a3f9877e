// Runs an arbitrary program (a tool such as groff or cpack, or an installed
// copy of collect) and captures its status, standard output and standard
// error. Header-only, for end-to-end tests.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"

namespace collect::e2e {

struct CommandResult {
  bool exited = false;
  int exit_status = -1;  // valid when exited
  int signal = 0;        // the terminating signal when !exited
  std::string out;
  std::string err;

  bool succeeded() const { return exited && exit_status == 0; }
};

// Runs `argv` (argv[0] searched in PATH when it has no "/") in `cwd`, with
// the test's own environment plus `extra_env` (NAME=VALUE entries override
// inherited ones), standard input from /dev/null. Output goes through
// files, so that a chatty program cannot block on a full pipe.
inline CommandResult run_command(
    const std::vector<std::string>& argv, const std::string& cwd = ".",
    const std::vector<std::pair<std::string, std::string>>& extra_env = {}) {
  TempDir capture;
  const std::string out_path = capture.file("out");
  const std::string err_path = capture.file("err");
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (std::string& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    for (const auto& [name, value] : extra_env)
      ::setenv(name.c_str(), value.c_str(), 1);
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 ||
        ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0)
      ::_exit(126);
    ::execvp(arg_pointers[0], arg_pointers.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  CommandResult result;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  result.out = capture.read("out");
  result.err = capture.read("err");
  return result;
}

// True when `program` is found in PATH.
inline bool program_available(const std::string& program) {
  return run_command({"sh", "-c", "command -v " + program}).succeeded();
}

}  // namespace collect::e2e
