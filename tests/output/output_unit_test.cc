// The output unit on files named by FOR_PRINT, in this process: where the
// lines go, how they end, when they are passed on, and the message of every
// connection and write failure. Standard output is covered end to end.
#include "output/output_unit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "input/record_terminator.h"
#include "input/testing_hooks.h"
#include "output/output_sizes.h"
#include "runtime/io_settings.h"
#include "runtime/unit_table.h"
#include "support/temp_dir.h"

namespace collect {
namespace {

// " 2.50000E+00" and " 3.50000E+00", the lines of the two-row example.
constexpr double kFirst = 2.5;
constexpr double kSecond = 3.5;
// Both texts are 12 characters long, 13 with a line feed, which is what the record length and
// buffer cases below count with.
const std::string kFirstText = " 2.50000E+00";
const std::string kSecondText = " 3.50000E+00";

using support::read_file;
using support::write_file;

// Gives each test a unit, a temporary directory and settings read from an environment cleared of
// the variables concerned. Settings are taken in by read_startup_settings and not by a write, so a
// test must change them through set_env before it writes.
class OutputUnitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A value inherited from the calling shell could change file name, sizes, buffering or line
    // ends. The clearing has to come before the settings are read below.
    for (const char* name :
         {"FOR_PRINT", "FORT_FMT_RECL", "FORT_BLOCKSIZE", "FORT_BUFFERCOUNT",
          "FORT_BUFFERED", "FORT_BUFFER_STDOUT", "FOR_FMT_TERMINATOR"}) {
      ::unsetenv(name);
    }
    // The terminator setting is kept apart from the start-up settings and needs a reset of its
    // own.
    reset_terminator_setting_for_testing();
    read_startup_settings();
  }

  // Runs before the fixture's members are destroyed, so unit_ and the directory still exist when
  // the file is closed. The umask belongs to the whole process and goes back to 022 for the tests
  // that follow.
  void TearDown() override {
    // Closes what the unit opened and writes out what it still holds.
    end_of_run_closing();
    ::umask(022);
  }

  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // Sets the environment of the case, then reads it as start-up does.
  void set_env(const char* name, const std::string& value) {
    ::setenv(name, value.c_str(), 1);
    read_startup_settings();
  }

  // Must stay declared before dir_, whose initializer calls tmp_.path(): members are built in the
  // order of their declaration.
  support::TempDir tmp_{"output-unit"};
  const std::string dir_ = tmp_.path();
  OutputUnit unit_;
};

TEST_F(OutputUnitTest, StartsUnconnectedAsUnitMinusOne) {
  EXPECT_EQ(unit_.number, -1);
  EXPECT_FALSE(unit_.connected());
  EXPECT_FALSE(unit_.has_name());
}

TEST_F(OutputUnitTest, NewFileHoldsExactlyTheLinesWithModeLessUmask) {
  struct Case {
    mode_t umask_value;
    mode_t expected_mode;
  };
  const std::string both_lines = kFirstText + "\n" + kSecondText + "\n";
  // A new file gets mode 0666 less the bits of the umask: 0666 & ~022 is 0644 and 0666 & ~077 is
  // 0600.
  for (const Case& c : std::vector<Case>{{022, 0644}, {077, 0600}, {0, 0666}}) {
    SCOPED_TRACE(c.umask_value);
    OutputUnit unit;
    // The umask in decimal gives the names out-18, out-63 and out-0. Each round needs a file of
    // its own, as an existing one would keep its old mode.
    std::string file = path("out-" + std::to_string(c.umask_value));
    ::umask(c.umask_value);
    set_env("FOR_PRINT", file);
    ASSERT_EQ(unit.write_line(kFirst), 0);
    ASSERT_EQ(unit.write_line(kSecond), 0);
    // Read before the closing, so both lines must have been passed on by the writes themselves.
    EXPECT_EQ(read_file(file), both_lines);
    EXPECT_STREQ(unit.name, file.c_str());
    struct stat status;
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, c.expected_mode);
    // The unit is local to this round, so the closing has to come before it goes out of scope;
    // TearDown would run too late.
    end_of_run_closing();
  }
}

TEST_F(OutputUnitTest, ExistingLongerFileIsCutBehindTheNewLines) {
  std::string file = path("out.txt");
  write_file(file, std::string(1000, 'x') + "\n", 0644);
  set_env("FOR_PRINT", file);
  ASSERT_EQ(unit_.write_line(kFirst), 0);
  // The 1001 old bytes must be gone after the first line already, not just at the closing.
  EXPECT_EQ(read_file(file), kFirstText + "\n");
  ASSERT_EQ(unit_.write_line(kSecond), 0);
  EXPECT_EQ(read_file(file), kFirstText + "\n" + kSecondText + "\n");
}

TEST_F(OutputUnitTest, RelativeNameIsTakenFromTheWorkingDirectory) {
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  // The blanks around the name are not part of it: the file expected below is out.txt.
  set_env("FOR_PRINT", "  out.txt ");
  // The result is kept and checked after the directory has been changed back. An ASSERT that
  // failed here would leave the test at once, with the process still in the temporary directory.
  int message = unit_.write_line(kFirst);
  ASSERT_EQ(::chdir(saved), 0);
  ASSERT_EQ(message, 0);
  // The unit stores the full path, so the name still identifies the file after the working
  // directory has changed.
  EXPECT_STREQ(unit_.name, path("out.txt").c_str());
  EXPECT_EQ(read_file(path("out.txt")), kFirstText + "\n");
}

TEST_F(OutputUnitTest, NamedFileTakesTheDefaultTerminator) {
  struct Case {
    const char* setting;
    std::string ending;
  };
  const std::vector<Case> cases = {
      {"CRLF", "\r\n"},
      {"CR", "\r"},
      {"LF", "\n"},
      {"CRLF;LF:333", "\r\n"},  // the list never names the output unit
      {"CR:1", "\n"},           // only the units of the list get CR
      {"XX", "\n"},             // malformed: warning 96, LF
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    OutputUnit unit;
    std::string file = path("terminated");
    ::unlink(file.c_str());
    // The setting is parsed once and then kept, so without this each round would use the ending of
    // the first.
    reset_terminator_setting_for_testing();
    set_env("FOR_FMT_TERMINATOR", c.setting);
    set_env("FOR_PRINT", file);
    ASSERT_EQ(unit.write_line(kFirst), 0);
    ASSERT_EQ(unit.write_line(kSecond), 0);
    std::string expected = kFirstText;
    // The ending follows the last line too, as it closes a record and does not merely separate
    // two.
    expected.append(c.ending).append(kSecondText).append(c.ending);
    EXPECT_EQ(read_file(file), expected);
    end_of_run_closing();
  }
}

TEST_F(OutputUnitTest, ConnectionFailuresGiveTheirMessages) {
  std::string read_only = path("read-only");
  // This file serves two cases: it cannot be opened for writing by an ordinary user, and as a path
  // component in "read-only/out" it is not a directory, which gives ENOTDIR.
  write_file(read_only, "old\n", 0444);
  ASSERT_EQ(::mkdir(path("directory").c_str(), 0755), 0);
  struct Case {
    std::string value;
    int message;
    int saved_error;
    bool named;  // the diagnostic shows the full name, not "Unknown"
  };
  // Blank names and a name that is too long fail with message 43, no system error and no stored
  // name. The last entry has a slash and kMaxFileName more characters, one above kMaxFileName. The
  // others fail on a usable name, which the unit keeps for the diagnostic.
  std::vector<Case> cases = {
      {"", 43, 0, false},
      {"   ", 43, 0, false},
      {path("directory"), 30, EISDIR, true},
      {path("missing/out"), 29, ENOENT, true},
      {path("read-only/out"), 43, ENOTDIR, true},
      {"/" + std::string(kMaxFileName, 'n'), 43, 0, false},
  };
  // Permission bits do not stop the superuser.
  if (::geteuid() != 0) cases.push_back({read_only, 47, 0, true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    OutputUnit unit;
    set_env("FOR_PRINT", c.value);
    EXPECT_EQ(unit.write_line(kFirst), c.message);
    EXPECT_EQ(unit.saved_error, c.saved_error);
    EXPECT_EQ(unit.has_name(), c.named);
    if (c.named) {
      EXPECT_STREQ(unit.name, c.value.c_str());
    }
    end_of_run_closing();
  }
  // A refused connection must not have cut or overwritten the file.
  EXPECT_EQ(read_file(read_only), "old\n");
}

TEST_F(OutputUnitTest, RecordLengthBelowTwelveOverflowsTheRecord) {
  struct Case {
    const char* setting;
    int message;
  };
  // The line needs 12 characters, so a record length of 11 gives message 66 and 12 just fits. "0"
  // and an empty value count as no setting and leave the default in force.
  const std::vector<Case> cases = {{"1", 66}, {"11", 66}, {"12", 0},
                                   {"13", 0}, {"0", 0},   {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    OutputUnit unit;
    std::string file = path("recl");
    ::unlink(file.c_str());
    set_env("FORT_FMT_RECL", c.setting);
    set_env("FOR_PRINT", file);
    EXPECT_EQ(unit.write_line(kFirst), c.message);
    // After message 66 no part of the line may be in the file, not even the characters that would
    // have fitted.
    EXPECT_EQ(read_file(file), c.message == 0 ? kFirstText + "\n" : "");
    end_of_run_closing();
  }
}

TEST_F(OutputUnitTest, BufferedLinesWaitForTheClosing) {
  std::string file = path("buffered");
  write_file(file, std::string(100, 'x'), 0644);
  set_env("FORT_BUFFERED", "yes");
  set_env("FOR_PRINT", file);
  ASSERT_EQ(unit_.write_line(kFirst), 0);
  ASSERT_EQ(unit_.write_line(kSecond), 0);
  EXPECT_TRUE(unit_.buffered());
  // Until the closing the old content stays whole: neither the new lines nor the cut has reached
  // the file. Afterwards 26 bytes have replaced the 100.
  EXPECT_EQ(read_file(file), std::string(100, 'x'));
  end_of_run_closing();
  EXPECT_EQ(read_file(file), kFirstText + "\n" + kSecondText + "\n");
}

TEST_F(OutputUnitTest, SwitchesOfTheOtherDestinationChangeNothing) {
  std::string file = path("unbuffered");
  // This switch concerns standard output, so a file named by FOR_PRINT is still written line by
  // line.
  set_env("FORT_BUFFER_STDOUT", "yes");
  set_env("FOR_PRINT", file);
  ASSERT_EQ(unit_.write_line(kFirst), 0);
  EXPECT_FALSE(unit_.buffered());
  EXPECT_EQ(read_file(file), kFirstText + "\n");
}

// A 512-byte buffer with the default record size holds 18 lines: room after
// the 19th line's 12 characters is 512 - 18 * 13 - 12 = 266, not above 268,
// so the 19th write passes all 19 lines on at once.
TEST_F(OutputUnitTest, FullBufferIsWrittenOutWithTheLineThatFillsIt) {
  std::string file = path("small-buffer");
  set_env("FORT_BLOCKSIZE", "512");
  set_env("FORT_BUFFERED", "1");
  set_env("FOR_PRINT", file);
  std::string expected;
  for (int line = 1; line <= 18; ++line) {
    ASSERT_EQ(unit_.write_line(kFirst), 0);
    expected += kFirstText + "\n";
  }
  // 18 lines are 234 bytes, less than half of the buffer, and none of them may have been passed on
  // yet.
  EXPECT_EQ(read_file(file), "");
  ASSERT_EQ(unit_.write_line(kFirst), 0);
  expected += kFirstText + "\n";
  EXPECT_EQ(read_file(file), expected);
  // The 20th line starts the emptied buffer again, so the file stays as it was until the closing.
  ASSERT_EQ(unit_.write_line(kSecond), 0);
  EXPECT_EQ(read_file(file), expected);
  end_of_run_closing();
  EXPECT_EQ(read_file(file), expected + kSecondText + "\n");
}

TEST(OutputSizesTest, SizesFollowTheSettings) {
  struct Case {
    const char* record_length;
    const char* block_size;
    const char* buffer_count;
    int64_t preferred_block;
    OutputSizes expected;
  };
  // Expected values are record length, record size, buffer capacity and write block. The record
  // size is the length plus one, or 134 without a length. Block sizes round up to a multiple of
  // 512, so 1000 becomes 1024, and the buffer count multiplies them: 3 * 512 = 1536. Without a
  // block size the write block is the larger of 131072 and the preferred block. The last capacity,
  // 272728342528, needs 64 bits.
  const std::vector<Case> cases = {
      {nullptr, nullptr, nullptr, 4096, {0, 134, 8192, 131072}},
      {nullptr, nullptr, nullptr, 1 << 20, {0, 134, 8192, 1 << 20}},
      {"0", "0", "0", 0, {0, 134, 8192, 131072}},
      {"12", nullptr, nullptr, 0, {12, 13, 8192, 131072}},
      {"100000", nullptr, nullptr, 0, {100000, 100001, 100005, 131072}},
      {nullptr, "1000", nullptr, 1 << 20, {0, 134, 1024, 1024}},
      {nullptr, "1", nullptr, 0, {0, 134, 512, 512}},
      {nullptr, "512", "3", 0, {0, 134, 1536, 512}},
      {nullptr, nullptr, "2", 0, {0, 134, 16384, 131072}},
      {nullptr,
       "2147467264",
       "127",
       0,
       {0, 134, int64_t{127} * 2147467264, 2147467264}},
  };
  for (const Case& c : cases) {
    StartupSettings settings;
    settings.record_length = parse_integer_setting(c.record_length);
    settings.block_size = parse_integer_setting(c.block_size);
    settings.buffer_count = parse_integer_setting(c.buffer_count);
    OutputSizes sizes = output_sizes(settings, c.preferred_block);
    SCOPED_TRACE(::testing::Message()
                 << (c.record_length ? c.record_length : "-") << " "
                 << (c.block_size ? c.block_size : "-") << " "
                 << (c.buffer_count ? c.buffer_count : "-"));
    EXPECT_EQ(sizes.record_length, c.expected.record_length);
    EXPECT_EQ(sizes.record_size, c.expected.record_size);
    EXPECT_EQ(sizes.buffer_capacity, c.expected.buffer_capacity);
    EXPECT_EQ(sizes.write_block, c.expected.write_block);
  }
}

TEST(OutputSizesTest, LineStaysWhileRoomExceedsTwiceTheRecordSize) {
  const OutputSizes defaults = {0, 134, 8192, 131072};
  const OutputSizes tight = {12, 13, 8192, 131072};
  struct Case {
    OutputSizes sizes;
    int64_t held;
    bool stays;
  };
  // Room is the capacity less the bytes held and the 12 of the new line. 608 held lines are 7904
  // bytes and leave 276, above 2 * 134 = 268; a 609th leaves 263. The next pairs sit right at the
  // limit: 268 goes out and 269 stays, and with record size 13 the limit is 26. A record size of
  // 100001 needs more room than its buffer has, so even the first line is not held.
  const std::vector<Case> cases = {
      {defaults, 0, true},
      {defaults, int64_t{608} * 13, true},   // room 276
      {defaults, int64_t{609} * 13, false},  // room 263
      {defaults, 8192 - 12 - 268, false},
      {defaults, 8192 - 12 - 269, true},
      {tight, 8192 - 12 - 27, true},
      {tight, 8192 - 12 - 26, false},
      {{100000, 100001, 100005, 131072}, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    EXPECT_EQ(line_stays_held(c.sizes, c.held), c.stays);
  }
}

}  // namespace
}  // namespace collect
