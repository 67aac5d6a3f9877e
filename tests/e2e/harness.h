// Runs the built collect binary as a user would: in a fresh temporary
// working directory of its own, with a controlled environment, standard
// input from /dev/null, and its exit status, standard output and standard
// error captured byte for byte. Header-only, so that every end-to-end test
// program can use it without linking anything of the program itself.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#ifndef COLLECT_BINARY
#error "COLLECT_BINARY must name the collect program under test"
#endif

namespace collect::e2e {

// A temporary directory that is removed with everything in it when the
// object goes away.
class TempDir {
 public:
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && *base ? base : "/tmp") + "/collect-e2e-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path_ = buffer.data();
  }
  ~TempDir() { remove_tree(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

  // Creates or replaces `name` (relative to the directory) with `content`.
  void write(const std::string& name, const std::string& content,
             mode_t mode = 0644) const {
    std::string full = file(name);
    int fd =
        ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
      std::perror(full.c_str());
      std::abort();
    }
    size_t done = 0;
    while (done < content.size()) {
      ssize_t n = ::write(fd, content.data() + done, content.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) std::abort();
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    ::chmod(full.c_str(), mode);  // not reduced by the umask
  }

  void make_directory(const std::string& name, mode_t mode = 0755) const {
    ::mkdir(file(name).c_str(), mode);
  }

  bool exists(const std::string& name) const {
    struct stat status;
    return ::lstat(file(name).c_str(), &status) == 0;
  }

  std::string read(const std::string& name) const {
    return read_file(file(name));
  }

  static std::string read_file(const std::string& path) {
    std::string content;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return content;
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return content;
  }

 private:
  static void remove_tree(const std::string& path) {
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0) return;
    if (S_ISDIR(status.st_mode)) {
      ::chmod(path.c_str(), 0700);  // a test may have made it unsearchable
      if (DIR* dir = ::opendir(path.c_str())) {
        while (struct dirent* entry = ::readdir(dir)) {
          std::string name = entry->d_name;
          if (name == "." || name == "..") continue;
          remove_tree(path + "/" + name);
        }
        ::closedir(dir);
      }
      ::rmdir(path.c_str());
    } else {
      ::unlink(path.c_str());
    }
  }

  std::string path_;
};

// The content, mode and modification time of a file, to show that a run
// left it exactly as it was.
struct FileSnapshot {
  bool exists = false;
  std::string content;
  mode_t mode = 0;
  struct timespec modified = {};

  static FileSnapshot of(const std::string& path) {
    FileSnapshot snapshot;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return snapshot;
    snapshot.exists = true;
    snapshot.mode = status.st_mode;
    snapshot.modified = status.st_mtim;
    snapshot.content = TempDir::read_file(path);
    return snapshot;
  }

  bool operator==(const FileSnapshot& other) const {
    return exists == other.exists && content == other.content &&
           mode == other.mode && modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec;
  }
};

// Where the program's standard output goes.
enum class StdoutKind {
  kCapture,     // a pipe read by the harness into RunResult::out
  kPath,        // the file `stdout_path`, opened with `stdout_flags`
  kDescriptor,  // the caller's open descriptor `stdout_fd`
  kClosedPipe,  // a pipe whose reading end is closed before the run
};

struct RunOptions {
  // The whole environment of the run: nothing of the test's own is passed,
  // except the sanitizer settings when the test itself has them.
  std::vector<std::pair<std::string, std::string>> env;
  // Working directory; empty means the temporary directory of the run.
  std::string working_directory;
  StdoutKind stdout_kind = StdoutKind::kCapture;
  std::string stdout_path;
  int stdout_flags = O_WRONLY;
  int stdout_fd = -1;
  // Signals that the program is started with set to "ignore".
  std::vector<int> ignored_signals;
  mode_t umask_value = 022;
  std::vector<std::string> arguments;
  // Called in the test process right after the program has been started,
  // while its output is not read yet (keep what it waits for short).
  std::function<void(pid_t)> on_start;
  // The program is killed (SIGKILL) when it runs longer than this.
  int timeout_seconds = 60;
  // Run as the unprivileged user 65534 when the test runs as the superuser,
  // so that permission bits hold; the directory is then opened to everyone.
  bool unprivileged = false;
  // Resource limits (setrlimit resource, soft and hard value) set in the
  // program's process before it starts.
  std::vector<std::pair<int, rlim_t>> limits;
  // Descriptors (of 0, 1 and 2) that the program is started without.
  std::vector<int> closed_descriptors;
  // When not -1, an open directory that becomes the working directory
  // (fchdir), for directories whose path is too long to be named; it takes
  // the place of `working_directory`.
  int working_directory_fd = -1;
  // The program to run instead of collect (a test helper program).
  std::string program;
};

inline constexpr uid_t kUnprivilegedId = 65534;

struct RunResult {
  bool exited = false;   // ended by exit or a return from main
  int exit_status = -1;  // valid when exited
  int signal = 0;        // the terminating signal when !exited
  bool timed_out = false;
  std::string out;       // standard output (StdoutKind::kCapture only)
  std::string err;       // standard error
  long peak_rss_kb = 0;  // the program's peak resident memory
  pid_t pid = 0;         // the process id the program ran with

  // "status 29", "signal 6" or "timed out": readable in test failures.
  std::string how_it_ended() const {
    if (timed_out) return "timed out";
    if (exited) return "status " + std::to_string(exit_status);
    return "signal " + std::to_string(signal);
  }
};

// Path of the program under test.
inline const char* collect_binary() { return COLLECT_BINARY; }

// With COLLECT_VALGRIND set to a directory, every run goes through
// valgrind's memcheck, whose report (empty when it found nothing) goes to a
// file of that directory, so that standard error stays the program's own; a
// memory error or a definite leak makes the exit status 99. Runs that load
// the fault injector run as they are: the injector would act on valgrind's
// own launcher too.
inline const char* valgrind_log_directory() {
  const char* directory = std::getenv("COLLECT_VALGRIND");
  return directory != nullptr && *directory != '\0' ? directory : nullptr;
}
inline bool under_valgrind() { return valgrind_log_directory() != nullptr; }

namespace detail {

inline void child_fail(const char* what) {
  // Only async-signal-safe calls between fork and exec.
  ::write(2, what, std::strlen(what));
  ::_exit(127);
}

inline bool is_sanitizer_variable(const std::string& name) {
  return name == "ASAN_OPTIONS" || name == "UBSAN_OPTIONS" ||
         name == "LSAN_OPTIONS";
}

// Drains both pipes (-1 when not used) until both reach their end, or the
// deadline passes; true when they ended.
inline bool drain(int out_fd, int err_fd, std::string& out, std::string& err,
                  int timeout_seconds) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  char buffer[65536];
  while (out_fd >= 0 || err_fd >= 0) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsed_ms = (now.tv_sec - start.tv_sec) * 1000 +
                      (now.tv_nsec - start.tv_nsec) / 1000000;
    long left_ms = timeout_seconds * 1000L - elapsed_ms;
    if (left_ms <= 0) return false;
    struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int ready = ::poll(fds, 2, static_cast<int>(left_ms));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        (i == 0 ? out_fd : err_fd) = -1;
      }
    }
  }
  return true;
}

// Copies the executable `program` into `dir` under its own base name and
// opens both to every user; returns the path of the copy.
inline std::string copy_program(const std::string& program,
                                const TempDir& dir) {
  const std::string copy = dir.file(program.substr(program.rfind('/') + 1));
  dir.write(copy.substr(dir.path().size() + 1), TempDir::read_file(program),
            0755);
  ::chmod(dir.path().c_str(), 0755);
  return copy;
}

}  // namespace detail

// Runs collect in `dir` (or options.working_directory) and waits for it.
inline RunResult run_collect(const TempDir& dir,
                             const RunOptions& options = {}) {
  RunResult result;
  std::vector<std::string> env_strings;
  for (const auto& [name, value] : options.env)
    env_strings.push_back(name + "=" + value);
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* value = std::getenv(name);
    bool set_by_case = false;
    for (const auto& entry : options.env)
      set_by_case = set_by_case || entry.first == name;
    if (value != nullptr && !set_by_case)
      env_strings.push_back(std::string(name) + "=" + value);
  }
  std::vector<char*> envp;
  for (auto& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const bool drop_privileges = options.unprivileged && ::geteuid() == 0;
  std::string program =
      options.program.empty() ? collect_binary() : options.program;
  // The build tree may lie in a directory the unprivileged user cannot
  // search (a checkout in the superuser's home): that user runs a copy.
  std::optional<TempDir> program_copy_dir;
  if (drop_privileges)
    program = detail::copy_program(program, program_copy_dir.emplace());
  std::vector<std::string> arg_strings = {program};
  bool preloads = false;
  for (const auto& entry : options.env)
    preloads = preloads || entry.first == "LD_PRELOAD";
  if (under_valgrind() && !preloads) {
    const char* valgrind = std::getenv("COLLECT_VALGRIND_PROGRAM");
    arg_strings = {valgrind != nullptr ? valgrind : "/usr/bin/valgrind",
                   "--quiet",
                   "--error-exitcode=99",
                   "--leak-check=full",
                   "--show-leak-kinds=definite",
                   "--errors-for-leak-kinds=definite",
                   std::string("--log-file=") + valgrind_log_directory() +
                       "/collect.%p.log",
                   program};
    program = arg_strings[0];
  }
  arg_strings.insert(arg_strings.end(), options.arguments.begin(),
                     options.arguments.end());
  std::vector<char*> argv;
  for (auto& arg : arg_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  std::string cwd = options.working_directory.empty()
                        ? dir.path()
                        : options.working_directory;

  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  int stdout_target = -1;
  switch (options.stdout_kind) {
    case StdoutKind::kCapture:
      if (::pipe2(out_pipe, O_CLOEXEC) != 0) std::abort();
      stdout_target = out_pipe[1];
      break;
    case StdoutKind::kPath:
      stdout_target = ::open(options.stdout_path.c_str(),
                             options.stdout_flags | O_CLOEXEC, 0644);
      if (stdout_target < 0) {
        std::perror(options.stdout_path.c_str());
        std::abort();
      }
      break;
    case StdoutKind::kDescriptor:
      stdout_target = options.stdout_fd;
      break;
    case StdoutKind::kClosedPipe:
      if (::pipe2(out_pipe, O_CLOEXEC) != 0) std::abort();
      ::close(out_pipe[0]);
      out_pipe[0] = -1;
      stdout_target = out_pipe[1];
      break;
  }
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) std::abort();

  if (drop_privileges) ::chmod(cwd.c_str(), 0777);

  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) std::abort();
  if (pid == 0) {
    if (options.working_directory_fd >= 0
            ? ::fchdir(options.working_directory_fd) != 0
            : ::chdir(cwd.c_str()) != 0) {
      detail::child_fail("harness: chdir\n");
    }
    int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0) detail::child_fail("harness: stdin\n");
    if (::dup2(stdout_target, 1) < 0) detail::child_fail("harness: stdout\n");
    if (::dup2(err_pipe[1], 2) < 0) detail::child_fail("harness: stderr\n");
    if (in > 2) ::close(in);
    // Nothing else the test process holds reaches the program: an inherited
    // descriptor would change which descriptor its files get and how many a
    // descriptor limit leaves.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      detail::child_fail("harness: close_range\n");
    }
    // Start from default dispositions and an empty mask, whatever the test
    // framework did, then ignore what the case asks for.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
      if (sig == SIGKILL || sig == SIGSTOP) continue;
      ::signal(sig, SIG_DFL);
    }
    for (int sig : options.ignored_signals) ::signal(sig, SIG_IGN);
    ::umask(options.umask_value);
    if (drop_privileges &&
        (::setgid(kUnprivilegedId) != 0 || ::setuid(kUnprivilegedId) != 0)) {
      detail::child_fail("harness: cannot drop privileges\n");
    }
    for (const auto& [resource, value] : options.limits) {
      struct rlimit limit = {value, value};
      if (::setrlimit(resource, &limit) != 0)
        detail::child_fail("harness: setrlimit\n");
    }
    for (int fd : options.closed_descriptors) ::close(fd);
    ::execve(program.c_str(), argv.data(), envp.data());
    detail::child_fail("harness: execve failed\n");
  }

  // The test process keeps only the reading ends.
  if (options.stdout_kind == StdoutKind::kPath) ::close(stdout_target);
  if (out_pipe[1] >= 0) ::close(out_pipe[1]);
  ::close(err_pipe[1]);

  result.pid = pid;
  if (options.on_start) options.on_start(pid);
  bool ended = detail::drain(out_pipe[0], err_pipe[0], result.out, result.err,
                             options.timeout_seconds);
  if (!ended) {
    ::kill(pid, SIGKILL);
    result.timed_out = true;
    if (out_pipe[0] >= 0) ::close(out_pipe[0]);
    if (err_pipe[0] >= 0) ::close(err_pipe[0]);
  }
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
  return result;
}

// Replaces every "{dir}" in `text` by `dir` and every "{pid}" by `pid`:
// expected diagnostics name the run's directory and its process id.
inline std::string expand(std::string text, const std::string& dir, pid_t pid) {
  const std::pair<std::string, std::string> rules[] = {
      {"{dir}", dir}, {"{pid}", std::to_string(pid)}};
  for (const auto& [key, value] : rules) {
    for (size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size())) {
      text.replace(at, key.size(), value);
    }
  }
  return text;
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

// Splits standard error after its first `lines` lines: what a test compares
// exactly, and the rest, which is either empty or a stack listing.
inline std::pair<std::string, std::string> split_after_lines(
    const std::string& text, int lines) {
  size_t end = 0;
  for (int i = 0; i < lines && end != std::string::npos; ++i) {
    end = text.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  if (end == std::string::npos) return {text, std::string()};
  return {text.substr(0, end), text.substr(end)};
}

// True when `rest` (what follows the diagnostic lines) is empty or is a
// stack listing, whose heading begins with "Image".
inline bool is_empty_or_listing(const std::string& rest) {
  return rest.empty() || rest.rfind("Image", 0) == 0;
}

}  // namespace collect::e2e
