// Runs a piece of a test in a child process, which a failing statement ends,
// and hands back its exit status and what it wrote.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace collect {

struct ChildOutcome {
  int exit_status = -1;  // -1 when the child did not exit normally
  std::string out;
  std::string err;
};

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// `body` runs in the child with standard output and standard error sent to
// files in `directory` and the stack listing off; the child exits 0 when
// `body` returns.
inline ChildOutcome run_in_child(const std::string& directory,
                                 const std::function<void()>& body) {
  const std::string out_path = directory + "/child.out";
  const std::string err_path = directory + "/child.err";
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    setenv("FOR_DISABLE_STACK_TRACE", "1", 1);
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  ChildOutcome outcome;
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return outcome;
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  outcome.out = file_text(out_path);
  outcome.err = file_text(err_path);
  return outcome;
}

}  // namespace collect
