/*
 * Checks how a unit number, its FORT variable and HOME become a full file name, or message 43 with
 * an empty name. Each test runs in a temporary working directory, because relative names are
 * completed with the current one. The table goes through unit_file_name, which looks up the
 * variable, while the length tests hand their text straight to form_full_file_name.
 */
#include "input/file_name.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace collect {
namespace {

using support::ScopedEnv;

// Runs each case in a fresh directory of its own, the working directory
// being put back afterwards.
class FileNameTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no name is checked against the
  // wrong directory.
  void SetUp() override { ASSERT_TRUE(inside_.entered()); }

  // The three members depend on one another in this order; destruction runs backwards, so inside_
  // goes while dir_ still exists.
  support::TempDir dir_{"conn_name"};
  const std::string directory_ = dir_.path();
  support::WorkingDirectory inside_{directory_};
};

struct NameCase {
  int unit;
  const char* variable;  // value of FORT<unit>; nullptr: not set
  const char* home;      // nullptr: HOME not set
  const char* expected;  // "@" stands for the working directory
  int message;
};

class UnitFileName : public FileNameTest,
                     public ::testing::WithParamInterface<NameCase> {};

std::string expand(const char* expected, const std::string& directory) {
  std::string result = expected;
  // Replaces the first "@" and leaves a name without one as it is: with /tmp/d, "@/fort.333"
  // becomes "/tmp/d/fort.333".
  if (const size_t at = result.find('@'); at != std::string::npos) {
    result.replace(at, 1, directory);
  }
  return result;
}

TEST_P(UnitFileName, FormsTheFullName) {
  const NameCase& c = GetParam();
  const std::string variable = "FORT" + std::to_string(c.unit);
  ScopedEnv fort(variable.c_str(), c.variable);
  ScopedEnv home("HOME", c.home);
  char name[kMaxFileName + 1];
  // With no zero byte left in the buffer, both the terminator and the empty name of message 43
  // have to come from the call.
  std::fill(name, name + sizeof name, 'x');
  EXPECT_EQ(unit_file_name(c.unit, name), c.message);
  EXPECT_EQ(name, expand(c.expected, directory_));
}

// Spaces are trimmed at both ends but tabs stay. A leading "~/" takes HOME, and the result still
// gets the working directory if it is relative: HOME "rel" gives "@/rel/ctl". A variable that is
// set but blank gives 43 rather than the fort.333 default.
INSTANTIATE_TEST_SUITE_P(
    Rule, UnitFileName,
    ::testing::Values(
        NameCase{333, nullptr, "/home/u", "@/fort.333", 0},
        NameCase{1000, nullptr, "/home/u", "@/fort.1000", 0},
        NameCase{-5, nullptr, "/home/u", "@/fort.-5", 0},
        NameCase{1000, "  rows/week7.txt ", "/home/u", "@/rows/week7.txt", 0},
        NameCase{1000, "~/rows.txt", "/home/u", "/home/u/rows.txt", 0},
        NameCase{333, "/data/ctl", "/home/u", "/data/ctl", 0},
        NameCase{333, "   /data/ctl   ", "/home/u", "/data/ctl", 0},
        NameCase{-5, "minus", "/home/u", "@/minus", 0},
        NameCase{333, "", "/home/u", "", 43},
        NameCase{333, "   ", "/home/u", "", 43},
        NameCase{333, "~/ctl", nullptr, "/ctl", 0},
        NameCase{333, "~/ctl", "", "/ctl", 0},
        NameCase{333, "~/", "/home/u", "/home/u/", 0},
        NameCase{333, "~/ctl", "/home/u/", "/home/u//ctl", 0},
        NameCase{333, "~/ctl", "rel", "@/rel/ctl", 0},
        NameCase{333, "~user/x", "/home/u", "@/~user/x", 0},
        NameCase{333, "~", "/home/u", "@/~", 0},
        NameCase{333, " ~/x", "/home/u", "/home/u/x", 0},
        NameCase{333, "\tctl\t ", "/home/u", "@/\tctl\t", 0},
        NameCase{333, "a b", "/home/u", "@/a b", 0}));

TEST_F(FileNameTest, RootWorkingDirectoryGetsNoSecondSlash) {
  ScopedEnv fort("FORT333", nullptr);
  ASSERT_EQ(chdir("/"), 0);
  char name[kMaxFileName + 1];
  EXPECT_EQ(unit_file_name(333, name), 0);
  EXPECT_STREQ(name, "/fort.333");
}

TEST_F(FileNameTest, VanishedWorkingDirectoryFallsBackToDot) {
  ScopedEnv fort("FORT333", nullptr);
  support::TempDir gone("conn_gone");
  ASSERT_EQ(chdir(gone.path().c_str()), 0);
  // Removing the directory after entering it leaves the process with a working directory that has
  // no path any more.
  ASSERT_EQ(rmdir(gone.path().c_str()), 0);
  char name[kMaxFileName + 1];
  EXPECT_EQ(unit_file_name(333, name), 0);
  EXPECT_STREQ(name, "./fort.333");
}

struct LengthCase {
  const char* what;
  std::string value;
  int message;
};

TEST_F(FileNameTest, FullNameMayHave4096CharactersButNoMore) {
  // Relative names are sized so that the working directory, its "/" and the
  // name together have the length in the case's name.
  const std::string prefix = directory_ + "/";
  // With a 20-character prefix, 4076 letters make 4096 in all. The row with spaces is 4100
  // characters long and fits since its four spaces are trimmed first.
  const LengthCase cases[] = {
      {"absolute 4096", "/" + std::string(4095, 'a'), 0},
      {"absolute 4097", "/" + std::string(4096, 'a'), 43},
      {"relative 4096", std::string(4096 - prefix.size(), 'r'), 0},
      {"relative 4097", std::string(4097 - prefix.size(), 'r'), 43},
      {"spaces do not count", "  /" + std::string(4095, 'a') + "  ", 0},
  };
  for (const LengthCase& c : cases) {
    char name[kMaxFileName + 1];
    std::fill(name, name + sizeof name, 'x');
    const int message = form_full_file_name(c.value.c_str(), name);
    EXPECT_EQ(message, c.message) << c.what;
    EXPECT_EQ(std::string(name).size(), c.message == 0 ? 4096u : 0u) << c.what;
  }
}

TEST_F(FileNameTest, LongHomeCanMakeTheNameTooLong) {
  const std::string long_home = "/" + std::string(4093, 'h');
  ScopedEnv home("HOME", long_home.c_str());
  char name[kMaxFileName + 1];
  EXPECT_EQ(form_full_file_name("~/x", name), 0);  // 4094 + 2 = 4096
  EXPECT_EQ(std::string(name), long_home + "/x");
  // One character more makes 4097, and the name left by the call before must be cleared.
  EXPECT_EQ(form_full_file_name("~/xy", name), 43);
  EXPECT_STREQ(name, "");
}

}  // namespace
}  // namespace collect
