// The child runner: what reaches the child, and how its end and its output
// come back.
#include "support/child_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"
#include "support/temp_dir.h"

namespace collect::support {
namespace {

// `arguments` leaves out the program's own name, which run_child puts in front. The other options
// keep their defaults: an environment that is not inherited, /dev/null as input, and pipes for
// output and error.
ChildOptions program(const std::string& path,
                     const std::vector<std::string>& arguments) {
  ChildOptions options;
  options.program = path;
  options.arguments = arguments;
  return options;
}

// The body runs in a forked copy of the test process, so what it assigns to captured variables is
// lost to the test. It has to report through its output or its exit status.
ChildOptions function(std::function<void()> body) {
  ChildOptions options;
  options.body = std::move(body);
  return options;
}

// A descriptor of the test process without close-on-exec, as a test (or
// the framework) may leave one.
class InheritableDescriptor {
 public:
  InheritableDescriptor() {
    int null = ::open("/dev/null", O_RDONLY);
    // F_DUPFD picks the lowest free descriptor from 40 up and leaves close-on-exec off, which is
    // the state the tests need.
    fd_ = ::fcntl(null, F_DUPFD, 40);
    ::close(null);
  }
  ~InheritableDescriptor() { ::close(fd_); }
  InheritableDescriptor(const InheritableDescriptor&) = delete;
  InheritableDescriptor& operator=(const InheritableDescriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

TEST(ChildRunTest, DescriptorsOfTheTestProcessDoNotReachAProgram) {
  InheritableDescriptor open;
  ASSERT_GE(open.fd(), 40);
  // Were the flag set already, exec would close the descriptor by itself and the test would prove
  // nothing about run_child.
  ASSERT_EQ(::fcntl(open.fd(), F_GETFD) & FD_CLOEXEC, 0);
  std::string fd = std::to_string(open.fd());
  ChildResult result = run_child(program(
      "/bin/sh", {"-c", "if [ -e /proc/self/fd/" + fd +
                            " ]; then echo open; else echo closed; fi"}));
  EXPECT_EQ(result.how_it_ended(), "status 0") << result.err;
  EXPECT_EQ(result.out, "closed\n");
}

// A function run may share what the test process holds, but a program it
// starts does not get it.
TEST(ChildRunTest, AFunctionKeepsTheDescriptorsMarkedCloseOnExec) {
  InheritableDescriptor open;
  ASSERT_GE(open.fd(), 40);
  ChildResult result = run_child(function([&] {
    int flags = ::fcntl(open.fd(), F_GETFD);
    // The failure has to be tested first: -1 has every bit set, so it would otherwise pass for
    // close-on-exec.
    std::printf("%s", flags < 0                   ? "closed"
                      : (flags & FD_CLOEXEC) != 0 ? "close-on-exec"
                                                  : "inherited");
  }));
  EXPECT_EQ(result.how_it_ended(), "status 0") << result.err;
  EXPECT_EQ(result.out, "close-on-exec");
}

struct EndCase {
  const char* name;
  std::function<void()> body;
  const char* how_it_ended;
};

class ChildEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(ChildEndTest, IsReportedAsItHappened) {
  ChildOptions options = function(GetParam().body);
  // Only the "Hang" case reaches this limit; the default of 60 seconds would make it wait a
  // minute.
  options.timeout_seconds = 2;
  EXPECT_EQ(run_child(options).how_it_ended(), GetParam().how_it_ended);
}

// "Return" gives status 0 because the child calls _exit(0) after the body. "Signal" relies on the
// child's reset to default actions: with SIGTERM ignored, raise would return and the case would
// end with status 0.
INSTANTIATE_TEST_SUITE_P(
    Table, ChildEndTest,
    ::testing::Values(EndCase{"Return", [] {}, "status 0"},
                      EndCase{"Exit", [] { ::_exit(29); }, "status 29"},
                      EndCase{"Signal", [] { ::raise(SIGTERM); }, "signal 15"},
                      EndCase{"Hang", [] { ::pause(); }, "timed out"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildRunTest, AProgramThatRunsTooLongIsKilled) {
  ChildOptions options = program("/bin/sleep", {"30"});
  options.timeout_seconds = 1;
  ChildResult result = run_child(options);
  // A timed-out child is still reaped, so the killing signal is recorded beside the timeout.
  // how_it_ended() looks at the timeout first and would hide it, hence the separate fields here.
  EXPECT_TRUE(result.timed_out);
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.signal, SIGKILL);
}

// The pipes are read while the child runs: more than a pipe holds on both
// at once must not block it.
TEST(ChildRunTest, OutputAndErrorComeBackByteForByte) {
  std::string out(300000, 'o');
  // The length is given because the text starts with a NUL byte, at which a plain literal would
  // end and add nothing.
  out += std::string("\0\r\n", 3);
  std::string err(200000, 'e');
  ChildResult result = run_child(function([&] {
    // The two streams take turns in pieces of 4096 bytes, so both pipes fill together. Error is
    // done after the piece at 196608, which holds its last 3392 bytes; output goes on alone to the
    // piece at 299008, with 995 bytes.
    for (size_t at = 0; at < out.size() || at < err.size(); at += 4096) {
      if (at < out.size())
        ::write(1, out.data() + at, std::min<size_t>(4096, out.size() - at));
      if (at < err.size())
        ::write(2, err.data() + at, std::min<size_t>(4096, err.size() - at));
    }
  }));
  EXPECT_EQ(result.how_it_ended(), "status 0");
  // Compared inside EXPECT_TRUE so that a failure prints the sizes, not hundreds of thousands of
  // characters.
  EXPECT_TRUE(result.out == out) << result.out.size() << " bytes";
  EXPECT_TRUE(result.err == err) << result.err.size() << " bytes";
}

TEST(ChildRunTest, FileSinksAreReadBack) {
  TempDir dir;
  ChildOptions options =
      program("/bin/sh", {"-c", "printf 'a\\nb'; printf c >&2"});
  // The 0 and -1 fill the flags and descriptor, which this kind of sink does not use: run_child
  // creates or truncates the file with flags of its own.
  options.stdout_sink = {Sink::kFile, dir.file("out"), 0, -1};
  options.stderr_sink = {Sink::kFile, dir.file("err"), 0, -1};
  ChildResult result = run_child(options);
  EXPECT_EQ(result.how_it_ended(), "status 0");
  EXPECT_EQ(result.out, "a\nb");
  EXPECT_EQ(result.err, "c");
  EXPECT_EQ(dir.read("out"), "a\nb");
}

TEST(ChildRunTest, APathSinkIsOpenedWithTheFlagsGivenAndNotReadBack) {
  TempDir dir;
  dir.write("out", "kept ");
  ChildOptions options = program("/bin/sh", {"-c", "printf more"});
  // Without O_TRUNC the earlier text survives, and O_APPEND puts the new text behind it.
  options.stdout_sink = {Sink::kPath, dir.file("out"), O_WRONLY | O_APPEND, -1};
  ChildResult result = run_child(options);
  EXPECT_EQ(result.how_it_ended(), "status 0");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(dir.read("out"), "kept more");
}

TEST(ChildRunTest, AClosedPipeMakesWritesFail) {
  ChildOptions options = function([] {
    ::signal(SIGPIPE, SIG_IGN);
    // The body ignores SIGPIPE itself because run_child has just reset it to its default, which
    // would kill the child before write could return EPIPE.
    bool failed = ::write(1, "x", 1) < 0 && errno == EPIPE;
    ::_exit(failed ? 0 : 1);
  });
  EXPECT_EQ(run_child(options).how_it_ended(), "status 1");  // an open pipe
  options.stdout_sink.kind = Sink::kClosedPipe;
  EXPECT_EQ(run_child(options).how_it_ended(), "status 0");
}

TEST(ChildRunTest, StandardInputIsEmptyOrWhatTheTestWrites) {
  ChildResult empty = run_child(program("/bin/cat", {}));
  EXPECT_EQ(empty.how_it_ended(), "status 0");
  EXPECT_EQ(empty.out, "");
  ChildOptions options = program("/bin/cat", {});
  options.stdin_source = Source::kPipe;
  // run_child closes the writer once this returns, and that gives cat its end of input. Four bytes
  // fit in the pipe, so the write does not wait for the child to read.
  options.on_start = [](pid_t, int writer) {
    ASSERT_EQ(::write(writer, "fed\n", 4), 4);
  };
  ChildResult fed = run_child(options);
  EXPECT_EQ(fed.how_it_ended(), "status 0");
  EXPECT_EQ(fed.out, "fed\n");
}

TEST(ChildRunTest, OnStartSeesTheChildsPid) {
  pid_t seen = 0;
  // `$$` is the shell's own pid. Exec keeps the pid that fork gave, so the three values must
  // agree.
  ChildOptions options = program("/bin/sh", {"-c", "echo $$"});
  options.on_start = [&](pid_t pid, int writer) {
    seen = pid;
    EXPECT_EQ(writer, -1);
  };
  ChildResult result = run_child(options);
  EXPECT_EQ(result.pid, seen);
  EXPECT_EQ(result.out, std::to_string(seen) + "\n");
}

// The sanitizer settings of the test pass unless the case sets them.
std::string sanitizer_lines() {
  std::string lines;
  // The same order in which run_child appends these variables; the expected text depends on it.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      lines += std::string(name) + "=" + value + "\n";
  }
  return lines;
}

TEST(ChildRunTest, TheEnvironmentIsTheCasesOwn) {
  ::setenv("CHILD_RUN_TEST_LEAK", "1", 1);
  ChildOptions options = program("/usr/bin/env", {});
  // B checks that an empty value arrives as "B=" and is not dropped.
  options.env = {{"A", "1"}, {"B", ""}};
  ChildResult result = run_child(options);
  ::unsetenv("CHILD_RUN_TEST_LEAK");
  EXPECT_EQ(result.out, "A=1\nB=\n" + sanitizer_lines());
}

TEST(ChildRunTest, AnInheritedEnvironmentTakesTheCasesEntriesOnTop) {
  ::setenv("CHILD_RUN_TEST_KEPT", "kept", 1);
  ::setenv("CHILD_RUN_TEST_SET", "old", 1);
  ChildOptions options = function([] {
    std::printf("%s %s", std::getenv("CHILD_RUN_TEST_KEPT"),
                std::getenv("CHILD_RUN_TEST_SET"));
  });
  options.inherit_environment = true;
  // The inherited "old" entry is left out when the environment is built, so the name occurs once
  // and getenv cannot find the old value.
  options.env = {{"CHILD_RUN_TEST_SET", "new"}};
  ChildResult result = run_child(options);
  ::unsetenv("CHILD_RUN_TEST_KEPT");
  ::unsetenv("CHILD_RUN_TEST_SET");
  EXPECT_EQ(result.out, "kept new");
}

TEST(ChildRunTest, AProgramIsFoundInPathWhenAsked) {
  ChildOptions options = program("sh", {"-c", "echo found"});
  // The lookup uses the PATH of the forked child, which at that point still has the test process's
  // environment.
  options.search_path = true;
  options.inherit_environment = true;
  EXPECT_EQ(run_child(options).out, "found\n");
}

// Blocked and ignored signals of the test process do not reach the child;
// the ones the case names are ignored.
TEST(ChildRunTest, SignalsStartFromTheirDefaults) {
  sigset_t usr1, previous_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // A blocked signal and an ignored one both survive fork, so the child sees them unless run_child
  // resets them.
  ASSERT_EQ(sigprocmask(SIG_BLOCK, &usr1, &previous_mask), 0);
  auto previous_term = ::signal(SIGTERM, SIG_IGN);
  ChildOptions options = function([] {
    sigset_t mask;
    // With no new set given, this only reads the current mask.
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    struct sigaction term, interrupt;
    sigaction(SIGTERM, nullptr, &term);
    sigaction(SIGINT, nullptr, &interrupt);
    std::printf("%d %d %d", sigismember(&mask, SIGUSR1),
                term.sa_handler == SIG_DFL, interrupt.sa_handler == SIG_IGN);
  });
  options.ignored_signals = {SIGINT};
  ChildResult result = run_child(options);
  ::signal(SIGTERM, previous_term);
  sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
  EXPECT_EQ(result.out, "0 1 1");
}

TEST(ChildRunTest, UmaskLimitsAndClosedDescriptorsAreSet) {
  ChildOptions options = function([] {
    // The mask can be read only by setting it; umask returns the previous value.
    mode_t mask = ::umask(0);
    struct rlimit files;
    getrlimit(RLIMIT_NOFILE, &files);
    std::printf("%03o %ld %ld %d", static_cast<unsigned>(mask),
                static_cast<long>(files.rlim_cur),
                static_cast<long>(files.rlim_max), ::fcntl(0, F_GETFD));
  });
  // Differs from the default of 022, so the output shows that the option was applied. The single
  // 17 must come back twice, as soft and as hard limit, and the final -1 means that descriptor 0
  // is closed.
  options.umask_value = 027;
  options.limits = {{RLIMIT_NOFILE, 17}};
  options.closed_descriptors = {0};
  EXPECT_EQ(run_child(options).out, "027 17 17 -1");
}

TEST(ChildRunTest, RunsInTheWorkingDirectoryGiven) {
  TempDir dir;
  ChildOptions options = program("/bin/sh", {"-c", "pwd -P"});
  options.working_directory = dir.path();
  char resolved[PATH_MAX];
  // `pwd -P` prints the path with symbolic links resolved, so the expected path is resolved too.
  ASSERT_NE(::realpath(dir.path().c_str(), resolved), nullptr);
  EXPECT_EQ(run_child(options).out, std::string(resolved) + "\n");
}

TEST(ChildRunTest, AFailedSetUpEndsTheChildWithStatus127) {
  ChildOptions options = program("/bin/true", {});
  options.working_directory = "/nonexistent/directory";
  ChildResult result = run_child(options);
  EXPECT_EQ(result.how_it_ended(), "status 127");
  // The message can be captured because the child connects its standard descriptors before it
  // changes directory.
  EXPECT_EQ(result.err, "child: chdir\n");
  ChildResult no_program = run_child(program("/nonexistent/program", {}));
  EXPECT_EQ(no_program.how_it_ended(), "status 127");
  EXPECT_EQ(no_program.err, "child: exec failed\n");
}

TEST(ChildRunTest, AnUnprivilegedRunCannotWriteWhatOnlyTheOwnerMay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser";
  TempDir dir;
  dir.write("owned", "", 0600);
  // run_child opens the working directory to everyone, so it is the file's mode 0600 that makes
  // the open fail. The 0 printed after the user id stands for that failure.
  ChildOptions options = function([&] {
    std::printf("%d %d", static_cast<int>(::geteuid()),
                ::open(dir.file("owned").c_str(), O_WRONLY) >= 0);
  });
  options.unprivileged = true;
  options.working_directory = dir.path();
  EXPECT_EQ(run_child(options).out, std::to_string(kUnprivilegedId) + " 0");
}

// The build tree may lie where only the superuser can search.
TEST(ChildRunTest, AnUnprivilegedRunReachesAProgramHiddenFromItsUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser";
  TempDir hidden;
  ASSERT_EQ(::chmod(hidden.path().c_str(), 0700), 0);
  hidden.write("sh", read_file("/bin/sh"), 0755);
  // The path contains a slash, so run_child starts a copy from a directory that everyone may
  // search. Run from the 0700 directory, the program could not be reached by user 65534.
  ChildOptions options = program(hidden.file("sh"), {"-c", "id -u"});
  options.unprivileged = true;
  options.inherit_environment = true;
  ChildResult result = run_child(options);
  EXPECT_EQ(result.how_it_ended(), "status 0") << result.err;
  EXPECT_EQ(result.out, std::to_string(kUnprivilegedId) + "\n");
}

}  // namespace
}  // namespace collect::support
