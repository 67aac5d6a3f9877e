// Runs one of the probe programs of tests/runtime/helpers with a controlled
// environment and captures its status, standard output and standard error.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace collect::testing {

struct ProbeOptions {
  std::vector<std::string> arguments;
  // The whole environment of the probe (besides the sanitizer settings).
  std::vector<std::pair<std::string, std::string>> env;
  // Signals the probe is started with set to "ignore".
  std::vector<int> ignored_signals;
  // Called with the probe's pid and the writing end of its standard input
  // (a pipe) once it runs; the pipe is closed after the call.
  std::function<void(pid_t, int)> on_start;
};

struct ProbeResult {
  bool exited = false;
  int exit_status = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

inline std::string probe_path(const char* name) {
  return std::string(TEST_HELPER_DIR) + "/" + name;
}

inline ProbeResult run_probe(const char* name, const ProbeOptions& options);

// The common case: arguments and environment only.
inline ProbeResult run_probe(
    const char* name, std::vector<std::string> arguments,
    std::vector<std::pair<std::string, std::string>> env = {}) {
  ProbeOptions options;
  options.arguments = std::move(arguments);
  options.env = std::move(env);
  return run_probe(name, options);
}

inline ProbeResult run_probe(const char* name, const ProbeOptions& options) {
  std::string program = probe_path(name);
  std::vector<std::string> arguments = {program};
  arguments.insert(arguments.end(), options.arguments.begin(),
                   options.arguments.end());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (const auto& [name_, value] : options.env)
    environment.push_back(name_ + "=" + value);
  for (const char* sanitizer : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    bool set_by_case = false;
    for (const auto& entry : options.env)
      set_by_case = set_by_case || entry.first == sanitizer;
    const char* value = std::getenv(sanitizer);
    if (value != nullptr && !set_by_case)
      environment.push_back(std::string(sanitizer) + "=" + value);
  }
  std::vector<char*> envp;
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) || pipe2(out_pipe, O_CLOEXEC) ||
      pipe2(err_pipe, O_CLOEXEC))
    std::abort();
  pid_t pid = fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    }
    for (int sig : options.ignored_signals) signal(sig, SIG_IGN);
    // Aborts are expected; they must leave no core files behind.
    struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (options.on_start) options.on_start(pid, in_pipe[1]);
  close(in_pipe[1]);

  ProbeResult result;
  int fds[2] = {out_pipe[0], err_pipe[0]};
  char buffer[65536];
  while (fds[0] >= 0 || fds[1] >= 0) {
    struct pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (poll(polled, 2, 60000) <= 0) {
      if (errno == EINTR) continue;
      kill(pid, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || polled[i].revents == 0) continue;
      ssize_t n = read(fds[i], buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, size_t(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i]);
        fds[i] = -1;
      }
    }
  }
  for (int fd : fds) {
    if (fd >= 0) close(fd);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace collect::testing
