// Runs at the edges of the machine: little memory, missing standard
// descriptors, odd and over-long file names, a working directory too deep
// to be named, huge inputs and counts that claim far more than the files
// hold. The program ends cleanly with its message in every case, within
// bounded memory and time, and leaves the input files alone.
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

using Env = std::vector<std::pair<std::string, std::string>>;

const char kControl[] = "2 1 1\n";
const char kData[] = "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n";
const char kLines[] = " 2.50000E+00\n 3.50000E+00\n";

// A data file of `size` bytes whose first record holds `head` and then a
// hole (read as zero bytes) up to the line end at `size` - `tail`.size(),
// followed by `tail`. It takes almost no disk.
void write_sparse(const std::string& path, const std::string& head, off_t size,
                  const std::string& tail) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0),
            static_cast<ssize_t>(head.size()));
  const off_t at = size - static_cast<off_t>(tail.size());
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), at),
            static_cast<ssize_t>(tail.size()));
  ::close(fd);
}

// Size, mode and times of a file too large to be compared by content: a
// write or a truncation would change them.
struct StatSnapshot {
  off_t size = -1;
  mode_t mode = 0;
  struct timespec modified = {}, changed = {};

  static StatSnapshot of(const std::string& path) {
    StatSnapshot snapshot;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) return snapshot;
    snapshot.size = status.st_size;
    snapshot.mode = status.st_mode;
    snapshot.modified = status.st_mtim;
    snapshot.changed = status.st_ctim;
    return snapshot;
  }
  bool operator==(const StatSnapshot& other) const {
    return size == other.size && mode == other.mode &&
           modified.tv_sec == other.modified.tv_sec &&
           modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec &&
           changed.tv_nsec == other.changed.tv_nsec;
  }
};

// ---------------------------------------------------------------- memory

// A record that outgrows what the address space allows: the read buffer
// cannot be doubled, and the run ends with message 98, not a crash.
struct LongRecordCase {
  const char* name;
  int unit;
  const char* file;

  friend void PrintTo(const LongRecordCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class MemoryLimitTest : public ::testing::TestWithParam<LongRecordCase> {};

TEST_P(MemoryLimitTest, LongRecordGivesMessage98) {
  if (kAddressSanitizer || under_valgrind()) {
    GTEST_SKIP() << "the sanitizer and valgrind cannot run in a small "
                    "address space";
  }
  const LongRecordCase& c = GetParam();
  TempDir dir;
  const std::string tail = "\n0.5\n1.0\n";
  if (c.unit == 333) {
    write_sparse(dir.file("fort.333"), "1 ", off_t{512} << 20, " 1 0\n");
  } else {
    dir.write("fort.333", "1 1 0\n");
    write_sparse(dir.file("fort.1000"), "101 ", off_t{512} << 20, tail);
  }
  const StatSnapshot data = StatSnapshot::of(dir.file(c.file));
  RunOptions options;
  options.limits = {{RLIMIT_AS, rlim_t{256} << 20}};
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status 98");
  expect_diagnostic(result, dir.path(),
                    {"forrtl: severe (98): cannot allocate memory for the "
                     "file buffer - out of memory, unit " +
                     std::to_string(c.unit) + ", file {dir}/" + c.file});
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(StatSnapshot::of(dir.file(c.file)) == data);
}

// Input that never ends its record: the read buffer doubles until the
// address space is used up, and the run ends with 98 at once rather than
// being ended by the system.
TEST(EndlessInputTest, DevZeroGivesMessage98InBoundedTimeAndMemory) {
  if (kAddressSanitizer || under_valgrind()) {
    GTEST_SKIP() << "the sanitizer and valgrind cannot run in a small "
                    "address space";
  }
  TempDir dir;
  dir.write("fort.333", "1 1 0\n");
  RunOptions options;
  options.env = {{"FORT1000", "/dev/zero"}};
  constexpr rlim_t kAddressSpace = rlim_t{256} << 20;
  options.limits = {{RLIMIT_AS, kAddressSpace}};
  options.timeout_seconds = 20;
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status 98");
  expect_diagnostic(result, dir.path(),
                    {"forrtl: severe (98): cannot allocate memory for the "
                     "file buffer - out of memory, unit 1000, file "
                     "/dev/zero"});
  EXPECT_EQ(result.out, "");
  EXPECT_LT(result.peak_rss_kb, static_cast<long>(kAddressSpace >> 10));
}

INSTANTIATE_TEST_SUITE_P(
    Files, MemoryLimitTest,
    ::testing::Values(LongRecordCase{"ControlFile", 333, "fort.333"},
                      LongRecordCase{"DataFile", 1000, "fort.1000"}),
    [](const auto& info) { return info.param.name; });

// No heap memory at all once the driver runs: every buffer fails, the
// diagnostic buffer too, so each diagnostic is the fixed text of message
// 503, and the run ends or goes on as the diagnostic's own severity says.
struct StarvedCase {
  const char* name;
  bool control_present;
  Env env;
  int status;
  std::vector<std::string> err_lines;  // all of standard error

  friend void PrintTo(const StarvedCase& c, std::ostream* os) { *os << c.name; }
};

std::string no_buffer(int number) {
  char text[128];
  std::snprintf(text, sizeof text,
                "not enough memory for the message buffer of message number "
                "%d (0x%08x)",
                number, static_cast<unsigned>(number));
  return text;
}

class MemoryStarvedTest : public ::testing::TestWithParam<StarvedCase> {};

TEST_P(MemoryStarvedTest, EveryDiagnosticIsMessage503) {
  const StarvedCase& c = GetParam();
  TempDir dir;
  if (c.control_present) dir.write("fort.333", kControl);
  dir.write("fort.1000", kData);
  RunOptions options;
  options.program = std::string(TEST_HELPER_DIR) + "/memory_starved_run";
  options.env = c.env;
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status " + std::to_string(c.status));
  EXPECT_EQ(result.err, lines_of(c.err_lines, dir.path(), result.pid));
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, MemoryStarvedTest,
    ::testing::Values(
        // The open fails before any buffer is asked for.
        StarvedCase{"MissingControlFile",
                    false,
                    {},
                    29,
                    {"forrtl: No such file or directory", no_buffer(29)}},
        // The read buffer of the control file cannot be had.
        StarvedCase{
            "ReadBufferOfTheControlFile", true, {}, 98, {no_buffer(98)}},
        // A warning goes on to the next failure.
        StarvedCase{"WarningThenTheReadBuffer",
                    true,
                    {{"FOR_FMT_TERMINATOR", "XX"}},
                    98,
                    {no_buffer(96), no_buffer(98)}}),
    [](const auto& info) { return info.param.name; });

// ------------------------------------------------------ other limits

// Too few descriptors for the data file, and a file size limit that the
// output file reaches: real system refusals, reported as such.
struct SystemLimitCase {
  const char* name;
  std::vector<std::pair<int, rlim_t>> limits;
  Env env;
  std::vector<int> ignored_signals;
  int status;
  std::vector<std::string> err_lines;

  friend void PrintTo(const SystemLimitCase& c, std::ostream* os) {
    *os << c.name;
  }
};

class SystemLimitTest : public ::testing::TestWithParam<SystemLimitCase> {};

TEST_P(SystemLimitTest, RefusalIsReported) {
  if (kAddressSanitizer || under_valgrind()) {
    GTEST_SKIP() << "the sanitizer and valgrind need descriptors and files "
                    "of their own";
  }
  const SystemLimitCase& c = GetParam();
  TempDir dir;
  dir.write("fort.333", "0 100 0\n");
  RunOptions options;
  options.limits = c.limits;
  options.ignored_signals = c.ignored_signals;
  for (const auto& [name, value] : c.env)
    options.env.push_back({name, expand(value, dir.path(), 0)});
  dir.write("fort.1000", kData);
  const FileSnapshot control = FileSnapshot::of(dir.file("fort.333"));
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status " + std::to_string(c.status));
  expect_diagnostic(result, dir.path(), c.err_lines);
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.333")) == control);
}

INSTANTIATE_TEST_SUITE_P(
    Limits, SystemLimitTest,
    ::testing::Values(
        // Descriptors 0 to 2 and the control file: the output file finds
        // none left.
        SystemLimitCase{"NoDescriptorForTheOutputFile",
                        {{RLIMIT_NOFILE, 4}},
                        {{"FOR_PRINT", "{dir}/print.txt"}},
                        {},
                        603 & 0xFF,
                        {"forrtl: Too many open files",
                         "forrtl: severe (603): too many open files"}},
        // 100 lines of 13 bytes do not fit in 1024 bytes; with the signal
        // of the limit ignored, the write fails instead.
        SystemLimitCase{"OutputFileReachesTheSizeLimit",
                        {{RLIMIT_FSIZE, 1024}},
                        {{"FOR_PRINT", "{dir}/print.txt"}},
                        {SIGXFSZ},
                        38,
                        {"forrtl: File too large",
                         "forrtl: severe (38): error during write, unit -1, "
                         "file {dir}/print.txt"}}),
    [](const auto& info) { return info.param.name; });

// ------------------------------------------------------------ file names

// A path of exactly `length` characters in `dir` that does not exist.
std::string path_of_length(const std::string& dir, size_t length) {
  std::string path = dir + "/missing";
  while (path.size() < length) {
    const size_t room = length - path.size() - 1;
    path.push_back('/');
    path.append(std::min<size_t>(room, 200), 'n');
  }
  path.resize(length);
  if (path.back() == '/') path.back() = 'x';
  return path;
}

struct NameCase {
  const char* name;
  Env env;           // "{dir}" is the run's directory
  const char* file;  // the control file's name in the run's directory
  int status;
  std::vector<std::string> err_lines;  // leading lines; none: a clean run

  friend void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }
};

std::vector<NameCase> name_cases() {
  const std::string too_long = "forrtl: File name too long";
  const std::string unknown =
      "forrtl: severe (43): file name specification error, unit 333, file "
      "\"Unknown\"";
  return {
      {"SpacesInside",
       {{"FORT333", "  my control file  "}},
       "my control file",
       0,
       {}},
      {"NewlineInside", {{"FORT333", "control\nfile"}}, "control\nfile", 0, {}},
      {"NonAsciiBytes",
       {{"FORT333", "contr\xc3\xb4le-\xff\xfe"}},
       "contr\xc3\xb4le-\xff\xfe",
       0,
       {}},
      {"MissingWithNewlineAndNonAscii",
       {{"FORT333", "no\nsuch-\xe9"}},
       "fort.333",
       29,
       {"forrtl: No such file or directory",
        "forrtl: severe (29): file not found, unit 333, file {dir}/no",
        "such-\xe9"}},
      {"HomeUnset",
       {{"FORT333", "~/collect-no-such-control"}},
       "fort.333",
       29,
       {"forrtl: No such file or directory",
        "forrtl: severe (29): file not found, unit 333, file "
        "/collect-no-such-control"}},
      {"HomeSet", {{"FORT333", "~/ctl"}, {"HOME", "{dir}"}}, "ctl", 0, {}},
      {"FullNameOf4095Characters",
       {{"FORT333", "{4095}"}},
       "fort.333",
       29,
       {"forrtl: No such file or directory",
        "forrtl: severe (29): file not found, unit 333, file {4095}"}},
      {"FullNameOf4096Characters",
       {{"FORT333", "{4096}"}},
       "fort.333",
       43,
       {too_long,
        "forrtl: severe (43): file name specification error, unit 333, file "
        "{4096}"}},
      {"FullNameOf4097Characters",
       {{"FORT333", "{4097}"}},
       "fort.333",
       43,
       {unknown}},
      {"RelativeNameLongerThan4096WithTheDirectory",
       {{"FORT333", std::string(4090, 'r')}},
       "fort.333",
       43,
       {unknown}},
  };
}

std::string expand_lengths(std::string text, const std::string& dir) {
  for (size_t length : {4095, 4096, 4097}) {
    const std::string key = "{" + std::to_string(length) + "}";
    for (size_t at = text.find(key); at != std::string::npos;
         at = text.find(key)) {
      text.replace(at, key.size(), path_of_length(dir, length));
    }
  }
  return text;
}

class FileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameTest, RunsOrNamesTheFileExactly) {
  const NameCase& c = GetParam();
  TempDir dir;
  dir.write(c.file, kControl);
  dir.write("fort.1000", kData);
  const FileSnapshot control = FileSnapshot::of(dir.file(c.file));
  RunOptions options;
  for (const auto& [name, value] : c.env) {
    options.env.push_back(
        {name, expand(expand_lengths(value, dir.path()), dir.path(), 0)});
  }
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status " + std::to_string(c.status));
  if (c.err_lines.empty()) {
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, kLines);
  } else {
    std::vector<std::string> lines;
    for (const std::string& line : c.err_lines)
      lines.push_back(expand_lengths(line, dir.path()));
    expect_diagnostic(result, dir.path(), lines);
    EXPECT_EQ(result.out, "");
  }
  EXPECT_TRUE(FileSnapshot::of(dir.file(c.file)) == control);
}

INSTANTIATE_TEST_SUITE_P(Names, FileNameTest, ::testing::ValuesIn(name_cases()),
                         [](const auto& info) { return info.param.name; });

// ------------------------------------------------- deep working directory

// A directory chain whose path is longer than the 4096 bytes that the
// working directory may take: getcwd fails, and the file names fall back to
// "./". Made and removed through descriptors, since the path cannot be
// named.
class DeepDirectory {
 public:
  explicit DeepDirectory(const std::string& base) {
    base_fd_ = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int current = ::dup(base_fd_);
    const std::string component(250, 'd');
    for (int level = 0; level < 20 && current >= 0; ++level) {
      ::mkdirat(current, component.c_str(), 0755);
      int next = ::openat(current, component.c_str(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ::close(current);
      current = next;
    }
    fd_ = current;
  }
  ~DeepDirectory() {
    if (fd_ >= 0) ::close(fd_);
    remove_at(base_fd_, std::string(250, 'd'));
    ::close(base_fd_);
  }
  DeepDirectory(const DeepDirectory&) = delete;
  DeepDirectory& operator=(const DeepDirectory&) = delete;

  int fd() const { return fd_; }

  void write(const std::string& name, const std::string& content) const {
    int file = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, content.data(), content.size()),
              static_cast<ssize_t>(content.size()));
    ::close(file);
  }

  std::string read(const std::string& name) const {
    std::string content;
    int file = ::openat(fd_, name.c_str(), O_RDONLY);
    if (file < 0) return content;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(file, buffer, sizeof buffer)) > 0)
      content.append(buffer, n);
    ::close(file);
    return content;
  }

 private:
  static void remove_at(int parent, const std::string& name) {
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      DIR* dir = ::fdopendir(fd);
      std::vector<std::string> entries;
      while (struct dirent* entry = ::readdir(dir)) {
        std::string entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..")
          entries.push_back(entry_name);
      }
      for (const std::string& entry : entries) {
        if (::unlinkat(fd, entry.c_str(), 0) != 0) remove_at(fd, entry);
      }
      ::closedir(dir);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
  }

  int base_fd_ = -1;
  int fd_ = -1;
};

TEST(DeepDirectoryTest, WorkingDirectoryFallsBackToDotSlash) {
  TempDir dir;
  DeepDirectory deep(dir.path());
  ASSERT_GE(deep.fd(), 0);
  deep.write("fort.333", kControl);
  deep.write("fort.1000", kData);
  RunOptions options;
  options.working_directory_fd = deep.fd();
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status 0");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, kLines);
  EXPECT_EQ(deep.read("fort.333"), kControl);
}

TEST(DeepDirectoryTest, DiagnosticNamesTheFileUnderDotSlash) {
  TempDir dir;
  DeepDirectory deep(dir.path());
  ASSERT_GE(deep.fd(), 0);
  deep.write("fort.333", "1 1 0\n");
  RunOptions options;
  options.working_directory_fd = deep.fd();
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status 29");
  expect_diagnostic(result, dir.path(),
                    {"forrtl: No such file or directory",
                     "forrtl: severe (29): file not found, unit 1000, file "
                     "./fort.1000"});
}

// ------------------------------------------------------------ huge inputs

TEST(HugeInputTest, OneRecordOfOneGigabyte) {
  if (under_valgrind()) GTEST_SKIP() << "takes minutes under valgrind";
  TempDir dir;
  dir.write("fort.333", "1 1 0\n");
  // The identifier, then a gigabyte of zero bytes that the identifier's
  // statement skips as the rest of its record.
  write_sparse(dir.file("fort.1000"), "101 ", off_t{1} << 30, "\n0.5\n3.0\n");
  const StatSnapshot data = StatSnapshot::of(dir.file("fort.1000"));
  RunOptions options;
  options.timeout_seconds = 60;
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status 0");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, " 3.00000E+00\n");
  EXPECT_TRUE(StatSnapshot::of(dir.file("fort.1000")) == data);
}

TEST(HugeInputTest, TenMillionRows) {
  if (under_valgrind()) GTEST_SKIP() << "takes minutes under valgrind";
  TempDir dir;
  constexpr int kRows = 10'000'000;
  dir.write("fort.333", std::to_string(kRows) + " 1 0\n");
  std::string row = "7\n2\n1.5\n";
  std::string data;
  data.reserve(row.size() * kRows);
  for (int i = 0; i < kRows; ++i) data += row;
  dir.write("fort.1000", data);
  data.clear();
  data.shrink_to_fit();
  RunOptions options;
  options.timeout_seconds = 120;
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status 0");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, " 1.50000E+00\n");
  // The tables hold one value per row (eight bytes), not whole rows of
  // the classic capacity.
  const long limit_kb = kAddressSanitizer ? 1024 * 1024 : 384 * 1024;
  EXPECT_LT(result.peak_rss_kb, limit_kb);
}

// Counts that claim the largest 32-bit values against a few records: the
// run reads what there is, ends with message 24, and takes no memory for
// what the counts merely claim.
struct ClaimCase {
  const char* name;
  const char* control;
  const char* data;

  friend void PrintTo(const ClaimCase& c, std::ostream* os) { *os << c.name; }
};

class HugeClaimTest : public ::testing::TestWithParam<ClaimCase> {};

TEST_P(HugeClaimTest, EndsWithEndOfFileInBoundedMemory) {
  const ClaimCase& c = GetParam();
  TempDir dir;
  dir.write("fort.333", c.control);
  dir.write("fort.1000", c.data);
  RunOptions options;
  options.timeout_seconds = 30;
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status 24");
  expect_diagnostic(result, dir.path(),
                    {"forrtl: severe (24): end-of-file during read, unit "
                     "1000, file {dir}/fort.1000"});
  EXPECT_EQ(result.out, "");
  // Valgrind's own memory would hide the program's.
  const long limit_kb = kAddressSanitizer ? 256 * 1024 : 64 * 1024;
  if (!under_valgrind()) {
    EXPECT_LT(result.peak_rss_kb, limit_kb);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, HugeClaimTest,
    ::testing::Values(
        ClaimCase{"RowsAndColumns", "2147483647 2147483647 0\n",
                  "1\n1.0\n1.0\n2.0\n"},
        ClaimCase{"ColumnsSplitOverBothCounts", "1 1073741824 1073741823\n",
                  "1\n1.0\n1.0\n"},
        // The column sum wraps to a negative count: rows of two records.
        ClaimCase{"RowsWithWrappedColumns", "2147483647 2147483647 1\n",
                  "1\n1.0\n2\n2.0\n"}),
    [](const auto& info) { return info.param.name; });

// No rows and the largest column count: the lines of +0.0 stream out in
// bounded memory. The run would take long to finish; it is stopped after a
// while.
TEST(HugeClaimStreamTest, ZeroRowsAndTheLargestColumnCountStreams) {
  if (under_valgrind()) {
    GTEST_SKIP() << "valgrind's own memory hides the program's";
  }
  TempDir dir;
  dir.write("fort.333", "0 2147483647 0\n");
  RunOptions options;
  options.timeout_seconds = 2;
  RunResult result = run_collect(dir, options);
  EXPECT_TRUE(result.timed_out) << result.how_it_ended();
  ASSERT_GE(result.out.size(), 13u);
  const std::string line = " 0.00000E+00\n";
  EXPECT_EQ(result.out.substr(0, 13), line);
  EXPECT_EQ(result.out.size() % 13, 0u);
  EXPECT_EQ(result.err, "");
  const long limit_kb = kAddressSanitizer ? 256 * 1024 : 64 * 1024;
  EXPECT_LT(result.peak_rss_kb, limit_kb);
}

}  // namespace
}  // namespace collect::e2e
