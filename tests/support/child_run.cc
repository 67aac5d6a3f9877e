#include "support/child_run.h"

#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "support/temp_dir.h"

extern char** environ;

namespace collect::support {

std::string ChildResult::how_it_ended() const {
  if (timed_out) return "timed out";
  if (exited) return "status " + std::to_string(exit_status);
  return "signal " + std::to_string(signal);
}

const char* valgrind_log_directory() {
  const char* directory = std::getenv("COLLECT_VALGRIND");
  return directory != nullptr && *directory != '\0' ? directory : nullptr;
}

bool under_valgrind() { return valgrind_log_directory() != nullptr; }

namespace {

constexpr const char* kSanitizerVariables[] = {"ASAN_OPTIONS", "UBSAN_OPTIONS",
                                               "LSAN_OPTIONS"};

bool sets(const Environment& env, const std::string& name) {
  for (const auto& entry : env) {
    if (entry.first == name) return true;
  }
  return false;
}

std::string assignment(const std::string& name, const std::string& value) {
  std::string text = name;
  text += '=';
  text += value;
  return text;
}

// NAME=VALUE strings of the child's whole environment.
std::vector<std::string> environment_of(const ChildOptions& options) {
  std::vector<std::string> strings;
  if (options.inherit_environment) {
    for (char** entry = environ; *entry != nullptr; ++entry) {
      std::string text = *entry;
      if (!sets(options.env, text.substr(0, text.find('='))))
        strings.push_back(text);
    }
  }
  for (const auto& [name, value] : options.env)
    strings.push_back(assignment(name, value));
  if (options.inherit_environment) return strings;
  for (const char* name : kSanitizerVariables) {
    const char* value = std::getenv(name);
    if (value != nullptr && !sets(options.env, name))
      strings.push_back(assignment(name, value));
  }
  return strings;
}

// The command line of `program`: its own, or valgrind's around it.
std::vector<std::string> command_of(const ChildOptions& options,
                                    const std::string& program) {
  std::vector<std::string> words = {program};
  if (options.valgrind && under_valgrind() &&
      !sets(options.env, "LD_PRELOAD")) {
    const char* valgrind = std::getenv("COLLECT_VALGRIND_PROGRAM");
    std::string name = program.substr(program.rfind('/') + 1);
    words = {valgrind != nullptr ? valgrind : "/usr/bin/valgrind",
             "--quiet",
             "--error-exitcode=99",
             "--leak-check=full",
             "--show-leak-kinds=definite",
             "--errors-for-leak-kinds=definite",
             std::string("--log-file=") + valgrind_log_directory() + "/" +
                 name + ".%p.log",
             program};
  }
  words.insert(words.end(), options.arguments.begin(), options.arguments.end());
  return words;
}

std::vector<char*> pointers_to(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (std::string& text : strings) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

void make_pipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    std::perror("pipe2");
    std::abort();
  }
}

int open_or_abort(const std::string& path, int flags, mode_t mode) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  return fd;
}

// One of standard output and error: what the child gets as the descriptor,
// and what the test process reads (-1 for none).
struct Channel {
  int child_end = -1;
  int read_end = -1;
  // child_end is closed in the test process once the child has started.
  bool owned = false;
};

Channel open_channel(const SinkOptions& sink) {
  Channel channel;
  int ends[2] = {-1, -1};
  switch (sink.kind) {
    case Sink::kPipe:
    case Sink::kClosedPipe:
      make_pipe(ends);
      channel.child_end = ends[1];
      channel.read_end = ends[0];
      if (sink.kind == Sink::kClosedPipe) {
        ::close(ends[0]);
        channel.read_end = -1;
      }
      channel.owned = true;
      break;
    case Sink::kFile:
      channel.child_end =
          open_or_abort(sink.path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      channel.owned = true;
      break;
    case Sink::kPath:
      channel.child_end = open_or_abort(sink.path, sink.flags, 0644);
      channel.owned = true;
      break;
    case Sink::kDescriptor:
      channel.child_end = sink.fd;
      break;
  }
  return channel;
}

// Between fork and exec only async-signal-safe calls.
[[noreturn]] void child_fail(const char* what) {
  ::write(2, what, std::strlen(what));
  ::_exit(127);
}

void enter_working_directory(const ChildOptions& options) {
  if (options.working_directory_fd >= 0) {
    if (::fchdir(options.working_directory_fd) != 0)
      child_fail("child: fchdir\n");
  } else if (!options.working_directory.empty()) {
    if (::chdir(options.working_directory.c_str()) != 0)
      child_fail("child: chdir\n");
  }
}

void connect_standard_descriptors(int in_read_end, const Channel& out,
                                  const Channel& err) {
  int in = in_read_end >= 0 ? in_read_end : ::open("/dev/null", O_RDONLY);
  if (in < 0 || ::dup2(in, 0) < 0) child_fail("child: stdin\n");
  if (::dup2(out.child_end, 1) < 0) child_fail("child: stdout\n");
  if (::dup2(err.child_end, 2) < 0) child_fail("child: stderr\n");
  // The originals go, so that a function run holds them once only.
  for (int original : {in, out.child_end, err.child_end}) {
    if (original > 2) ::close(original);
  }
  // Nothing else the test process holds reaches the child: an inherited
  // descriptor would change which descriptor its files get and how many a
  // descriptor limit leaves. Marked rather than closed, so that a function
  // run without exec keeps what it may share with the test process.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
    child_fail("child: close_range\n");
}

// Default dispositions and an empty mask, whatever the test framework did,
// then the ignored signals the case asks for.
void reset_signals(const std::vector<int>& ignored) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    ::signal(sig, SIG_DFL);
  }
  for (int sig : ignored) ::signal(sig, SIG_IGN);
}

void apply_credentials_and_limits(const ChildOptions& options,
                                  bool drop_privileges) {
  if (options.umask_value) ::umask(*options.umask_value);
  if (drop_privileges &&
      (::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0)) {
    child_fail("child: cannot drop privileges\n");
  }
  for (const auto& [resource, value] : options.limits) {
    struct rlimit limit = {value, value};
    if (::setrlimit(resource, &limit) != 0) child_fail("child: setrlimit\n");
  }
  for (int fd : options.closed_descriptors) ::close(fd);
}

// A function run gets its environment through the C library, which it may
// read through getenv.
void replace_environment(std::vector<std::string>& strings) {
  ::clearenv();
  for (std::string& entry : strings) ::putenv(entry.data());
}

struct Launch {
  std::vector<std::string> env_strings;
  std::vector<std::string> words;
  std::vector<char*> envp;
  std::vector<char*> argv;
};

[[noreturn]] void start_child(const ChildOptions& options, Launch& launch,
                              int in_read_end, const Channel& out,
                              const Channel& err, bool drop_privileges) {
  connect_standard_descriptors(in_read_end, out, err);
  enter_working_directory(options);
  reset_signals(options.ignored_signals);
  apply_credentials_and_limits(options, drop_privileges);
  if (options.body) {
    replace_environment(launch.env_strings);
    options.body();
    std::fflush(nullptr);
    ::_exit(0);
  }
  if (options.search_path) {
    ::execvpe(launch.argv[0], launch.argv.data(), launch.envp.data());
  } else {
    ::execve(launch.argv[0], launch.argv.data(), launch.envp.data());
  }
  child_fail("child: exec failed\n");
}

long milliseconds_left(const struct timespec& deadline) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (deadline.tv_sec - now.tv_sec) * 1000 +
         (deadline.tv_nsec - now.tv_nsec) / 1000000;
}

// Reads both pipes (-1 when not used) until both reach their end; false
// when the deadline passes first. The pipes are closed either way.
bool drain(int out_fd, int err_fd, ChildResult& result,
           const struct timespec& deadline) {
  int fds[2] = {out_fd, err_fd};
  std::string* texts[2] = {&result.out, &result.err};
  char buffer[65536];
  bool ended = true;
  while (fds[0] >= 0 || fds[1] >= 0) {
    long left_ms = milliseconds_left(deadline);
    struct pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    int ready = left_ms > 0 ? ::poll(polled, 2, static_cast<int>(left_ms)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      ended = false;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || polled[i].revents == 0) continue;
      ssize_t n = ::read(fds[i], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        texts[i]->append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fds[i]);
        fds[i] = -1;
      }
    }
  }
  for (int fd : fds) {
    if (fd >= 0) ::close(fd);
  }
  return ended;
}

// True once `pid` has ended (not yet reaped), false when the deadline
// passes first.
bool wait_for_exit(pid_t pid, const struct timespec& deadline) {
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (pidfd < 0) return true;  // no way to wait with a deadline: wait4 blocks
  bool ended = false;
  for (;;) {
    long left_ms = milliseconds_left(deadline);
    if (left_ms <= 0) break;
    struct pollfd polled = {pidfd, POLLIN, 0};
    int ready = ::poll(&polled, 1, static_cast<int>(left_ms));
    if (ready < 0 && errno == EINTR) continue;
    ended = ready > 0;
    break;
  }
  ::close(pidfd);
  return ended;
}

void reap(pid_t pid, ChildResult& result) {
  int status = 0;
  struct rusage usage = {};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  result.peak_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

// A copy of `program` in `dir`, both opened to every user: the build tree
// may lie in a directory that the unprivileged user cannot search (a
// checkout in the superuser's home).
std::string copy_for_everyone(const std::string& program, const TempDir& dir) {
  std::string copy = dir.write(program.substr(program.rfind('/') + 1),
                               read_file(program), 0755);
  ::chmod(dir.path().c_str(), 0755);
  return copy;
}

Launch prepare_launch(const ChildOptions& options, const std::string& program) {
  Launch launch;
  launch.env_strings = environment_of(options);
  launch.envp = pointers_to(launch.env_strings);
  if (!options.body) {
    launch.words = command_of(options, program);
    launch.argv = pointers_to(launch.words);
  }
  return launch;
}

}  // namespace

ChildResult run_child(const ChildOptions& options) {
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_sec += options.timeout_seconds;
  const bool drop_privileges = options.unprivileged && ::geteuid() == 0;
  std::optional<TempDir> program_copy;
  std::string program = options.program;
  if (drop_privileges && !options.body &&
      program.find('/') != std::string::npos) {
    program =
        copy_for_everyone(program, program_copy.emplace("collect-program"));
  }
  Launch launch = prepare_launch(options, program);
  int in_pipe[2] = {-1, -1};
  if (options.stdin_source == Source::kPipe) make_pipe(in_pipe);
  Channel out = open_channel(options.stdout_sink);
  Channel err = open_channel(options.stderr_sink);
  if (drop_privileges && !options.working_directory.empty())
    ::chmod(options.working_directory.c_str(), 0777);

  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0)
    start_child(options, launch, in_pipe[0], out, err, drop_privileges);

  // The test process keeps only the reading ends.
  if (in_pipe[0] >= 0) ::close(in_pipe[0]);
  if (out.owned) ::close(out.child_end);
  if (err.owned) ::close(err.child_end);
  ChildResult result;
  result.pid = pid;
  if (options.on_start) options.on_start(pid, in_pipe[1]);
  if (in_pipe[1] >= 0) ::close(in_pipe[1]);
  bool ended = drain(out.read_end, err.read_end, result, deadline) &&
               wait_for_exit(pid, deadline);
  if (!ended) {
    ::kill(pid, SIGKILL);
    result.timed_out = true;
  }
  reap(pid, result);
  if (options.stdout_sink.kind == Sink::kFile)
    result.out = read_file(options.stdout_sink.path);
  if (options.stderr_sink.kind == Sink::kFile)
    result.err = read_file(options.stderr_sink.path);
  return result;
}

}  // namespace collect::support
