/*
 * Exercises connect_input_unit, which finds the file of a unit from its variable or the default
 * name, opens it and fills a UnitConnection, or returns a message number. The fixture gives each
 * case a fresh directory and cleared variables; the case then sets its own, connects and compares
 * fields, error numbers and free descriptors. Changes of user, limits and closing happen in child
 * processes, and failing system calls come from an injector preloaded into a helper program.
 * Connections that may succeed come from new_connection, because the unit table goes on referring
 * to them.
 */
#include "input/connection.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "input/record_terminator.h"
#include "input/testing_hooks.h"
#include "runtime/io_settings.h"
#include "runtime/unit_table.h"
#include "support/child_run.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace collect {
namespace {

using support::ScopedEnv;

// A successful connection enters the unit table and must outlive it, as in
// a run: every connection of these tests stays alive (and open) to the end.
UnitConnection& new_connection() {
  // A deque does not move its elements when it grows at the end, so references handed out earlier,
  // and those the unit table holds, stay valid; a vector would reallocate.
  static std::deque<UnitConnection> connections;
  return connections.emplace_back();
}

int lowest_free_descriptor() {
  // dup gives the lowest free number, so equal results before and after a call show that it left
  // no descriptor open. Descriptor 0 must be open; otherwise, or when no number is free, the
  // result is -1.
  const int descriptor = dup(0);
  if (descriptor >= 0) close(descriptor);
  return descriptor;
}

using support::read_file;
using support::write_file;

bool exists(const std::string& path) {
  struct stat status;
  return lstat(path.c_str(), &status) == 0;
}

// Every case runs in a fresh directory that other users may enter, with the
// variables of the connection cleared and the start-up settings read again.
class ConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(previous_.entered());
    // The child processes may run as another user, who must be able to search this directory to
    // reach the files in it.
    ASSERT_EQ(chmod(directory_.c_str(), 0755), 0);
    // Unset is not the same as empty here: an empty FORT333 gives message 43, whereas the test of
    // the default name relies on FORT1000 being unset.
    for (const char* name :
         {"FORT333", "FORT1000", "FORT_FMT_RECL", "FORT_BLOCKSIZE",
          "FORT_BUFFERCOUNT", "FORT_BUFFERED", "FORT_BUFFERING_THRESHOLD",
          "FOR_FMT_TERMINATOR"}) {
      cleared_.emplace_back(std::make_unique<ScopedEnv>(name, nullptr));
    }
    read_startup_settings();
    reset_terminator_setting_for_testing();
  }

  void TearDown() override {
    cleared_.clear();
    read_startup_settings();
    reset_terminator_setting_for_testing();
  }

  std::string path(const std::string& name) const {
    return directory_ + "/" + name;
  }

  // Sets a variable for the rest of the case.
  void set(const char* name, const char* value) {
    set_.emplace_back(std::make_unique<ScopedEnv>(name, value));
  }

  support::TempDir dir_{"conn_unit"};
  // The order of these members matters: this one is initialised from dir_, and members are
  // destroyed in reverse, so previous_ goes before dir_ does.
  const std::string directory_ = dir_.path();
  support::WorkingDirectory previous_;  // cases may move into directory_
  std::vector<std::unique_ptr<ScopedEnv>> cleared_;
  std::vector<std::unique_ptr<ScopedEnv>> set_;
};

TEST_F(ConnectionTest, ConnectsAnExistingFileWithoutChangingIt) {
  write_file(path("ctl"), "3 1 1\n");
  struct stat before;
  ASSERT_EQ(stat(path("ctl").c_str(), &before), 0);
  set("FORT333", path("ctl").c_str());

  UnitConnection& connection = new_connection();
  ASSERT_EQ(connect_input_unit(333, connection), 0);
  EXPECT_EQ(connection.number, 333);
  EXPECT_EQ(connection.name, path("ctl"));
  EXPECT_EQ(connection.saved_error, 0);
  EXPECT_FALSE(connection.read_only);
  EXPECT_EQ(connection.terminator, RecordTerminator::kLF);
  EXPECT_EQ(connection.record_length, 132);
  EXPECT_EQ(connection.buffer_size, 8192u);
  const int flags = fcntl(connection.descriptor, F_GETFL);
  ASSERT_GE(flags, 0);
  EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
  EXPECT_EQ(lseek(connection.descriptor, 0, SEEK_CUR), 0);

  struct stat after;
  ASSERT_EQ(stat(path("ctl").c_str(), &after), 0);
  EXPECT_EQ(read_file(path("ctl")), "3 1 1\n");
  EXPECT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(ConnectionTest, DefaultNameIsInTheWorkingDirectory) {
  write_file(path("fort.1000"), "1\n");
  ASSERT_EQ(chdir(directory_.c_str()), 0);
  UnitConnection& connection = new_connection();
  ASSERT_EQ(connect_input_unit(1000, connection), 0);
  EXPECT_EQ(connection.name, path("fort.1000"));
}

TEST_F(ConnectionTest, RelativeNameIsTakenFromTheDirectoryAtConnection) {
  ASSERT_EQ(mkdir(path("later").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(path("later/rows").c_str(), 0755), 0);
  // The file exists only below later, so the connection succeeds only if the relative name is
  // resolved after the second chdir. The blanks round the value in FORT1000 are not part of the
  // name that comes back.
  write_file(path("later/rows/data.txt"), "1\n");
  set("FORT1000", " rows/data.txt ");
  ASSERT_EQ(chdir(directory_.c_str()), 0);
  char early[kMaxFileName + 1];
  ASSERT_NE(getcwd(early, sizeof early), nullptr);

  ASSERT_EQ(chdir(path("later").c_str()), 0);
  UnitConnection& connection = new_connection();
  ASSERT_EQ(connect_input_unit(1000, connection), 0);
  EXPECT_EQ(connection.name, path("later/rows/data.txt"));
}

struct FailureCase {
  const char* what;
  // Builds the case in the directory and gives the value of FORT333.
  std::function<std::string(const std::string& directory)> prepare;
  int message;
  int saved_error;
  bool named;  // whether the connection has a name afterwards
};

std::string make_socket(const std::string& file) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The field has 108 bytes on Linux, the final zero included; a longer path would be cut and the
  // socket bound under another name.
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", file.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "bind " << file << ": " << std::strerror(errno);
  }
  close(fd);
  return file;
}

TEST_F(ConnectionTest, OpenFailuresGiveTheirMessageAndSaveTheErrorNumber) {
  // The cases share one directory, so each uses its own file names. A component of 300 characters
  // is over the usual limit of 255 for one name; the loop is a link that points at itself. The
  // directory case gives EISDIR because the open asks for write access too.
  const FailureCase cases[] = {
      {"missing file", [](auto d) { return d + "/none"; }, 29, ENOENT, true},
      {"missing directory", [](auto d) { return d + "/no/ctl"; }, 29, ENOENT,
       true},
      {"directory", [](auto d) { return d; }, 30, EISDIR, true},
      {"file as directory",
       [](auto d) {
         write_file(d + "/plain", "x");
         return d + "/plain/ctl";
       },
       43, ENOTDIR, true},
      {"component too long",
       [](auto d) { return d + "/" + std::string(300, 'c'); }, 43, ENAMETOOLONG,
       true},
      {"symbolic link loop",
       [](auto d) {
         EXPECT_EQ(symlink((d + "/loop").c_str(), (d + "/loop").c_str()), 0);
         return d + "/loop";
       },
       30, ELOOP, true},
      {"socket", [](auto d) { return make_socket(d + "/sock"); }, 42, ENXIO,
       true},
      {"empty name", [](auto) { return std::string(); }, 43, 0, false},
      {"only spaces", [](auto) { return std::string("   "); }, 43, 0, false},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = c.prepare(directory_);
    ScopedEnv fort("FORT333", name.c_str());
    const int free_before = lowest_free_descriptor();
    UnitConnection connection;
    EXPECT_EQ(connect_input_unit(333, connection), c.message);
    EXPECT_EQ(connection.number, 333);
    EXPECT_EQ(connection.saved_error, c.saved_error)
        << std::strerror(connection.saved_error);
    EXPECT_EQ(connection.descriptor, -1);
    EXPECT_EQ(lowest_free_descriptor(), free_before);
    EXPECT_EQ(connection.has_name(), c.named);
    if (c.named) {
      EXPECT_EQ(connection.name, name);
    }
  }
  EXPECT_FALSE(exists(path("none"))) << "a missing file was created";
}

// What a connection made in a child process gives back to the test.
struct ChildOutcome {
  // The object reaches the parent as raw bytes, so its members must stay plain numbers without
  // pointers. -1 means that the child reported nothing for that member.
  int message = -1;
  int saved_error = -1;
  int read_only = -1;
  int leaked = -1;
};

// Runs `body` in a child process; when the test runs as root, the child
// first becomes the unprivileged user 65534, for whom file permissions hold.
// The outcome comes back through the child's standard output.
ChildOutcome in_child(const std::function<ChildOutcome()>& body) {
  support::ChildOptions options;
  options.inherit_environment = true;
  options.unprivileged = true;
  options.body = [&] {
    // The body must print nothing to standard output itself: extra bytes would change the size and
    // the parent would reject the result.
    const ChildOutcome outcome = body();
    (void)!write(1, &outcome, sizeof outcome);
  };
  const support::ChildResult result = support::run_child(options);
  ChildOutcome outcome;
  // A child that crashes or exits early also ends up here; the outcome then keeps its -1 values,
  // which the checks of the callers do not accept.
  if (result.out.size() != sizeof outcome) {
    ADD_FAILURE() << "the child told nothing: " << result.how_it_ended() << " "
                  << result.err;
  } else {
    std::memcpy(&outcome, result.out.data(), sizeof outcome);
  }
  return outcome;
}

ChildOutcome connect_unit_333() {
  ChildOutcome outcome;
  const int free_before = lowest_free_descriptor();
  UnitConnection& connection = new_connection();
  outcome.message = connect_input_unit(333, connection);
  outcome.saved_error = connection.saved_error;
  outcome.read_only = connection.read_only;
  // A successful connection rightly holds a descriptor, so the comparison counts only after a
  // failure.
  outcome.leaked =
      outcome.message != 0 && lowest_free_descriptor() != free_before;
  return outcome;
}

struct PermissionCase {
  const char* what;
  mode_t file_mode;
  mode_t directory_mode;
  int message;
  int saved_error;
  int read_only;
};

TEST_F(ConnectionTest, PermissionsDecideReadOnlyOrMessage9) {
  // The modes treat the owner and other users alike in what matters, so the cases hold whether the
  // child is the file's owner or user 65534. With 0444 the read-write open is refused and the
  // read-only one works; with 0222 both fail; 0644 on the directory lacks the search bit, so the
  // file's own 0644 does not help.
  const PermissionCase cases[] = {
      {"read-only file", 0444, 0755, 0, 0, 1},
      {"no permission at all", 0000, 0755, 9, EACCES, 0},
      {"write permission only", 0222, 0755, 9, EACCES, 0},
      {"directory not searchable", 0644, 0644, 9, EACCES, 0},
  };
  int index = 0;
  for (const PermissionCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string sub = path("p" + std::to_string(index++));
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
    write_file(sub + "/ctl", "3 1 1\n", c.file_mode);
    // Comes after the file is written, since a directory without the search bit would keep an
    // ordinary user from creating it.
    ASSERT_EQ(chmod(sub.c_str(), c.directory_mode), 0);
    ScopedEnv fort("FORT333", (sub + "/ctl").c_str());

    const ChildOutcome outcome = in_child(connect_unit_333);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.saved_error, c.saved_error);
    EXPECT_EQ(outcome.read_only, c.read_only);
    EXPECT_EQ(outcome.leaked, 0);
    ASSERT_EQ(chmod(sub.c_str(), 0755), 0);
    ASSERT_EQ(chmod((sub + "/ctl").c_str(), 0644), 0);
    EXPECT_EQ(read_file(sub + "/ctl"), "3 1 1\n");
  }
}

TEST_F(ConnectionTest, TooManyOpenFilesIsMessage603) {
  write_file(path("ctl"), "1\n");
  set("FORT333", path("ctl").c_str());
  const ChildOutcome outcome = in_child([] {
    // The sanitizer checks the type of an object through a pipe the first
    // time it meets that type: a connection made while descriptors are free
    // lets it do so before the limit leaves none.
    UnitConnection& first = new_connection();
    if (connect_input_unit(333, first) == 0) close(first.descriptor);
    // Every descriptor the limit allows is in use.
    const rlim_t in_use = static_cast<rlim_t>(lowest_free_descriptor());
    struct rlimit limit;
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = in_use;
    setrlimit(RLIMIT_NOFILE, &limit);
    UnitConnection& connection = new_connection();
    ChildOutcome result;
    result.message = connect_input_unit(333, connection);
    result.saved_error = connection.saved_error;
    return result;
  });
  EXPECT_EQ(outcome.message, 603);
  EXPECT_EQ(outcome.saved_error, EMFILE);
}

TEST_F(ConnectionTest, SuccessfulConnectionIsClosedByTheEndOfRun) {
  write_file(path("ctl"), "1\n");
  set("FORT333", path("ctl").c_str());
  const ChildOutcome outcome = in_child([] {
    UnitConnection& connection = new_connection();
    ChildOutcome result;
    result.message = connect_input_unit(333, connection);
    const int descriptor = connection.descriptor;
    const bool open_before = fcntl(descriptor, F_GETFD) >= 0;
    // Called in the child because the unit table of the test process may also hold connections of
    // earlier cases, which are to stay open there.
    end_of_run_closing();
    // "leaked" here: still open after the closing walk.
    result.leaked = !open_before || fcntl(descriptor, F_GETFD) >= 0;
    return result;
  });
  EXPECT_EQ(outcome.message, 0);
  EXPECT_EQ(outcome.leaked, 0);
}

// Opening a FIFO for reading waits for a writer and opening it for writing waits for a reader, so
// the writer needs a process of its own. The connection has to be read-only: on Linux a read-write
// descriptor would itself count as a writer, and the end of the data would never show.
TEST_F(ConnectionTest, FifoShowsItsEndOnceTheWriterCloses) {
  ASSERT_EQ(mkfifo(path("pipe").c_str(), 0644), 0);
  set("FORT1000", path("pipe").c_str());
  const std::string sent = "1\n2.5\n";
  const pid_t writer = fork();
  if (writer == 0) {
    alarm(20);  // never outlive a failed test
    const int fd = open(path("pipe").c_str(), O_WRONLY);
    if (fd < 0) _exit(1);
    (void)!write(fd, sent.data(), sent.size());
    close(fd);
    _exit(0);
  }
  UnitConnection& connection = new_connection();
  const int message = connect_input_unit(1000, connection);
  std::string received;
  bool ended = false;
  if (message == 0) {
    EXPECT_TRUE(connection.read_only);
    for (;;) {
      pollfd watch{connection.descriptor, POLLIN, 0};
      // A closed writer also wakes poll, through POLLHUP, which is reported without being asked
      // for; the read then gives 0. The time limit turns a missing end into a failure instead of a
      // hang.
      if (poll(&watch, 1, 5000) <= 0) break;  // no end within 5 s
      char buffer[64];
      const ssize_t got = read(connection.descriptor, buffer, sizeof buffer);
      if (got <= 0) {
        ended = got == 0;
        break;
      }
      received.append(buffer, static_cast<size_t>(got));
    }
  } else {
    // Without a reader the writer could still be waiting in open, and waitpid would wait with it
    // until the alarm.
    kill(writer, SIGKILL);
  }
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_EQ(message, 0);
  EXPECT_EQ(received, sent);
  EXPECT_TRUE(ended) << "the reader never saw the end of the pipe";
}

using Variables = std::vector<std::pair<const char*, const char*>>;

struct SettingsCase {
  const char* what;
  Variables variables;
  // With false, a message other than 29 shows that the setting was refused before the open was
  // tried.
  bool file_exists;
  int message;
  int32_t record_length;  // when message is 0
  size_t buffer_size;     // when message is 0
};

SettingsCase fails(const char* what, Variables variables, bool file_exists,
                   int message) {
  return SettingsCase{what, std::move(variables), file_exists, message, 0, 0};
}

SettingsCase connects(const char* what, Variables variables,
                      int32_t record_length, size_t buffer_size) {
  return SettingsCase{what, std::move(variables), true,
                      0,    record_length,        buffer_size};
}

class ConnectionSettings : public ConnectionTest,
                           public ::testing::WithParamInterface<SettingsCase> {
};

TEST_P(ConnectionSettings, CheckedInOrder) {
  const SettingsCase& c = GetParam();
  if (c.file_exists) write_file(path("ctl"), "3 1 1\n");
  set("FORT333", path("ctl").c_str());
  // Follows the default FORT333, so a case can replace it, as "recl and name" does with an empty
  // value.
  for (const auto& [name, value] : c.variables) set(name, value);
  read_startup_settings();

  const int free_before = lowest_free_descriptor();
  UnitConnection& connection = new_connection();
  EXPECT_EQ(connect_input_unit(333, connection), c.message);
  if (c.message == 0) {
    EXPECT_EQ(connection.record_length, c.record_length);
    EXPECT_EQ(connection.buffer_size, c.buffer_size);
  } else {
    // The count and block checks come after the open, so these failures also have to close the
    // file again.
    EXPECT_EQ(connection.descriptor, -1);
    EXPECT_EQ(lowest_free_descriptor(), free_before);
    EXPECT_EQ(connection.saved_error, c.message == 29 ? ENOENT : 0);
  }
  if (!c.file_exists) {
    EXPECT_FALSE(exists(path("ctl"))) << "the file was created";
  }
}

// The block size is rounded up to a multiple of 512 and multiplied by the count: 1000 becomes
// 1024, and three of them make 3072. For either, 0 selects the default. A buffer too small for a
// record grows to the record length plus 4, so 10000 raises 8192 to 10004. Blanks in " 10 000" are
// passed over, while a tab is refused. Cases with two faults show the order of the checks: name
// (43), record length (99), threshold (119), open (29), count (107), block size (106).
INSTANTIATE_TEST_SUITE_P(
    Variables, ConnectionSettings,
    ::testing::Values(
        // The record length is checked before the file is opened.
        fails("recl abc", {{"FORT_FMT_RECL", "abc"}}, false, 99),
        fails("recl -5", {{"FORT_FMT_RECL", "-5"}}, false, 99),
        fails("recl 99999999999", {{"FORT_FMT_RECL", "99999999999"}}, false,
              99),
        fails("recl tab", {{"FORT_FMT_RECL", "1\t"}}, false, 99),
        fails("recl and name", {{"FORT_FMT_RECL", "abc"}, {"FORT333", ""}},
              false, 43),
        connects("recl empty", {{"FORT_FMT_RECL", ""}}, 132, 8192),
        connects("recl 0", {{"FORT_FMT_RECL", "0"}}, 132, 8192),
        connects("recl 200", {{"FORT_FMT_RECL", "200"}}, 200, 8192),
        connects("recl 10000", {{"FORT_FMT_RECL", " 10 000"}}, 10000, 10004),
        // The threshold matters only when buffering is asked for.
        fails("threshold 0",
              {{"FORT_BUFFERED", "yes"}, {"FORT_BUFFERING_THRESHOLD", "0"}},
              false, 119),
        fails("threshold abc",
              {{"FORT_BUFFERED", "1"}, {"FORT_BUFFERING_THRESHOLD", "abc"}},
              false, 119),
        fails("threshold empty",
              {{"FORT_BUFFERED", "T"}, {"FORT_BUFFERING_THRESHOLD", ""}}, false,
              119),
        fails("threshold after recl",
              {{"FORT_BUFFERED", "yes"},
               {"FORT_BUFFERING_THRESHOLD", "0"},
               {"FORT_FMT_RECL", "x"}},
              false, 99),
        connects("threshold 1",
                 {{"FORT_BUFFERED", "yes"}, {"FORT_BUFFERING_THRESHOLD", "1"}},
                 132, 8192),
        connects("threshold not set", {{"FORT_BUFFERED", "yes"}}, 132, 8192),
        connects("not buffered",
                 {{"FORT_BUFFERED", "no"}, {"FORT_BUFFERING_THRESHOLD", "abc"}},
                 132, 8192),
        // Buffer settings are checked after the open, count before block.
        fails("count 128", {{"FORT_BUFFERCOUNT", "128"}}, true, 107),
        fails("count -1", {{"FORT_BUFFERCOUNT", "-1"}}, true, 107),
        fails("count x", {{"FORT_BUFFERCOUNT", "x"}}, true, 107),
        fails("count and block",
              {{"FORT_BUFFERCOUNT", "x"}, {"FORT_BLOCKSIZE", "x"}}, true, 107),
        fails("count with missing file", {{"FORT_BUFFERCOUNT", "x"}}, false,
              29),
        fails("block too big", {{"FORT_BLOCKSIZE", "2147467265"}}, true, 106),
        fails("block -1", {{"FORT_BLOCKSIZE", "-1"}}, true, 106),
        fails("block x", {{"FORT_BLOCKSIZE", "1x"}}, true, 106),
        connects("block largest", {{"FORT_BLOCKSIZE", "2147467264"}}, 132,
                 2147467264u),
        connects("block 1000", {{"FORT_BLOCKSIZE", "1000"}}, 132, 1024),
        connects("block 1", {{"FORT_BLOCKSIZE", "1"}}, 132, 512),
        connects("block 0", {{"FORT_BLOCKSIZE", "0"}}, 132, 8192),
        connects("count 0", {{"FORT_BUFFERCOUNT", "0"}}, 132, 8192),
        connects("count 127", {{"FORT_BUFFERCOUNT", "127"}}, 132,
                 size_t{127} * 8192),
        connects("count 3 block 1000",
                 {{"FORT_BUFFERCOUNT", "3"}, {"FORT_BLOCKSIZE", "1000"}}, 132,
                 3072),
        connects("record longer than buffer",
                 {{"FORT_FMT_RECL", "600"}, {"FORT_BLOCKSIZE", "512"}}, 600,
                 604)),
    [](const auto& info) {
      std::string name;
      for (const char* c = info.param.what; *c != '\0'; ++c) {
        // GoogleTest accepts only letters, digits and underscores in these names. Two texts must
        // not turn into the same one: "block 1" gives block_1 and "block -1" gives block__1.
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      }
      return name;
    });

// Runs the connect_probe helper on unit 333 under the system-call fault
// injector steered by `faults`, and gives its line of output.
std::string probe_with_faults(const Variables& faults) {
  const std::string probe = std::string(TEST_HELPER_DIR) + "/connect_probe";
  const std::string injector = FAULT_INTERPOSER;
  // The dynamic loader only warns about a preload library it cannot find and runs the program all
  // the same, so without this check the probe would run with no faults.
  if (!exists(injector)) {
    ADD_FAILURE() << "build the fault_interposer target: " << injector;
    return "";
  }
  // The injector comes before the sanitizer runtime in the load order.
  std::string sanitizer = "verify_asan_link_order=0";
  if (const char* old = std::getenv("ASAN_OPTIONS")) {
    sanitizer = std::string(old) + ":" + sanitizer;
  }
  support::ChildOptions options;
  options.program = probe;
  options.arguments = {"333"};
  options.inherit_environment = true;
  options.env = {{"LD_PRELOAD", injector}, {"ASAN_OPTIONS", sanitizer}};
  for (const auto& [name, value] : faults)
    options.env.emplace_back(name, value);
  const support::ChildResult result = support::run_child(options);
  EXPECT_EQ(result.how_it_ended(), "status 0") << result.out << result.err;
  return result.out;
}

struct FaultCase {
  const char* what;
  Variables faults;
  // message, saved errno, descriptor leaked, read-only
  const char* outcome;
};

TEST_F(ConnectionTest, SystemCallFaults) {
  write_file(path("ctl"), "3 1 1\n");
  set("FORT333", path("ctl").c_str());
  // Apart from the cases with FAULT_COUNT 2, one call fails and a further one goes through. Thus a
  // read-write open refused with EPERM or EROFS is followed by a read-only one that works, giving
  // read-only 1; with a count of 2 that one fails as well, and EPERM gives message 30 but EROFS 9.
  // Error 5 on open is not followed by a successful second try. After the failing fstat the third
  // number is 0: the descriptor must have been closed.
  const FaultCase cases[] = {
      {"fstat fails",
       {{"FAULT_CALL", "fstat"}, {"FAULT_MODE", "fail"}, {"FAULT_ERRNO", "5"}},
       "108 5 0 0"},
      {"fstat not supported",
       {{"FAULT_CALL", "fstat"}, {"FAULT_MODE", "fail"}, {"FAULT_ERRNO", "95"}},
       "0 0 0 0"},
      {"fstat interrupted",
       {{"FAULT_CALL", "fstat"}, {"FAULT_MODE", "eintr"}},
       "0 0 0 0"},
      {"open interrupted",
       {{"FAULT_CALL", "open"}, {"FAULT_MODE", "eintr"}},
       "0 0 0 0"},
      {"read-write refused with EPERM",
       {{"FAULT_CALL", "open"}, {"FAULT_MODE", "fail"}, {"FAULT_ERRNO", "1"}},
       "0 0 0 1"},
      {"read-write refused with EROFS",
       {{"FAULT_CALL", "open"}, {"FAULT_MODE", "fail"}, {"FAULT_ERRNO", "30"}},
       "0 0 0 1"},
      {"both refused with EPERM",
       {{"FAULT_CALL", "open"},
        {"FAULT_MODE", "fail"},
        {"FAULT_ERRNO", "1"},
        {"FAULT_COUNT", "2"}},
       "30 1 0 0"},
      {"both refused with EROFS",
       {{"FAULT_CALL", "open"},
        {"FAULT_MODE", "fail"},
        {"FAULT_ERRNO", "30"},
        {"FAULT_COUNT", "2"}},
       "9 30 0 0"},
      {"read-write fails otherwise",
       {{"FAULT_CALL", "open"}, {"FAULT_MODE", "fail"}, {"FAULT_ERRNO", "5"}},
       "30 5 0 0"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(probe_with_faults(c.faults),
              std::string(c.outcome) + " " + path("ctl") + "\n");
  }
  EXPECT_EQ(read_file(path("ctl")), "3 1 1\n");
}

TEST_F(ConnectionTest, TerminatorComesFromTheSetting) {
  write_file(path("ctl"), "1\n");
  write_file(path("data"), "1\n");
  set("FORT333", path("ctl").c_str());
  set("FORT1000", path("data").c_str());
  set("FOR_FMT_TERMINATOR", "LF;CRLF:1000");
  // The setting gives LF for units in general and CRLF for unit 1000, so one value must lead to
  // two different terminators.
  UnitConnection& control = new_connection();
  UnitConnection& data = new_connection();
  ASSERT_EQ(connect_input_unit(333, control), 0);
  ASSERT_EQ(connect_input_unit(1000, data), 0);
  EXPECT_EQ(control.terminator, RecordTerminator::kLF);
  EXPECT_EQ(data.terminator, RecordTerminator::kCRLF);
}

TEST_F(ConnectionTest, MalformedTerminatorWarnsAndConnects) {
  write_file(path("ctl"), "1\n");
  set("FORT333", path("ctl").c_str());
  set("FOR_FMT_TERMINATOR", "XX");
  UnitConnection& connection = new_connection();
  ::testing::internal::CaptureStderr();
  // Kept in a variable and checked later, because an assertion that returned here would leave
  // standard error captured.
  const int message = connect_input_unit(333, connection);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(message, 0);
  EXPECT_EQ(connection.terminator, RecordTerminator::kLF);
  EXPECT_EQ(errors.rfind("forrtl: warning (96): ", 0), 0u) << errors;
}

}  // namespace
}  // namespace collect
