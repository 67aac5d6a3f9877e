// Runs a program, or a function of the test, in a child process with a
// controlled start: standard input, output and error where the caller says,
// nothing else of the test process reaching it, default signal handling,
// and its end (status, signal or timeout), output and peak memory reported.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace collect::support {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Where the child's standard output or standard error goes.
enum class Sink {
  kPipe,        // a pipe read into ChildResult::out / err
  kFile,        // the file `path`, created afresh and read back into the result
  kPath,        // the file `path`, opened with `flags`; not read back
  kDescriptor,  // the caller's open descriptor `fd`
  kClosedPipe,  // a pipe whose reading end is closed before the start
};

struct SinkOptions {
  Sink kind = Sink::kPipe;
  std::string path;
  int flags = O_WRONLY;
  int fd = -1;
};

// Where the child's standard input comes from.
enum class Source {
  kNull,  // /dev/null
  kPipe,  // a pipe whose writing end is handed to `on_start`, closed after
};

inline constexpr uid_t kUnprivilegedId = 65534;

struct ChildOptions {
  // Declared, so that a braced list is never taken for a whole set of
  // options (it would be an aggregate otherwise).
  ChildOptions() = default;

  // The program to run, with `arguments` after its own name. Ignored when
  // `body` is set.
  std::string program;
  std::vector<std::string> arguments;
  // The program is looked up in PATH when it names no directory.
  bool search_path = false;
  // Run in a forked child without exec: the child exits 0 when it returns.
  std::function<void()> body;

  // The environment. When not inherited it is the whole environment, but
  // for the sanitizer settings of the test process, which pass unless the
  // case sets them itself; when inherited, these entries are set on top.
  Environment env;
  bool inherit_environment = false;

  // Working directory; empty leaves the test's own. An open directory
  // (fchdir) takes its place when not -1, for paths too long to be named.
  std::string working_directory;
  int working_directory_fd = -1;

  Source stdin_source = Source::kNull;
  SinkOptions stdout_sink;
  SinkOptions stderr_sink;
  // Descriptors (of 0, 1 and 2) that the child is started without.
  std::vector<int> closed_descriptors;

  // Signals started with "ignore"; every other one has its default action
  // and none is blocked.
  std::vector<int> ignored_signals;
  // The file mode creation mask; none leaves the test's own.
  std::optional<mode_t> umask_value = 022;
  // Resource limits (setrlimit resource; soft and hard value alike).
  std::vector<std::pair<int, rlim_t>> limits;
  // Run as the unprivileged user 65534 when the test runs as the superuser,
  // so that permission bits hold; the working directory is then opened to
  // everyone, and a program named by its path runs as a copy that everyone
  // may reach.
  bool unprivileged = false;

  // With COLLECT_VALGRIND naming a directory, the program runs under
  // valgrind's memcheck (see valgrind_log_directory). Not for `body`.
  bool valgrind = false;

  // Called in the test process once the child runs, with its pid and the
  // writing end of its standard input (-1 unless Source::kPipe), while its
  // output is not read yet: keep what it waits for short.
  std::function<void(pid_t, int)> on_start;
  // The child is killed (SIGKILL) when it runs longer than this.
  int timeout_seconds = 60;
};

struct ChildResult {
  bool exited = false;   // ended by exit or a return from main
  int exit_status = -1;  // valid when exited
  int signal = 0;        // the terminating signal when !exited
  bool timed_out = false;
  std::string out;       // standard output (Sink::kPipe and kFile only)
  std::string err;       // standard error (likewise)
  long peak_rss_kb = 0;  // the child's peak resident memory
  pid_t pid = 0;         // the process id the child ran with

  // "status 29", "signal 6" or "timed out": readable in test failures.
  std::string how_it_ended() const;
};

// Starts the child as `options` say and waits for its end. The output
// pipes are drained while it runs, so a chatty child cannot block; the run
// has ended when every pipe is at its end and the child has gone. A set-up
// step that fails in the child ends it with status 127 and a line on its
// standard error.
ChildResult run_child(const ChildOptions& options);

// With COLLECT_VALGRIND set to a directory, runs that ask for it go through
// valgrind's memcheck, whose report (empty when it found nothing) goes to a
// file of that directory, so that standard error stays the program's own; a
// memory error or a definite leak makes the exit status 99. Runs that load a
// library through LD_PRELOAD run as they are: it would act on valgrind's own
// launcher too. COLLECT_VALGRIND_PROGRAM names another valgrind.
const char* valgrind_log_directory();
bool under_valgrind();

}  // namespace collect::support
