/*
 * Exercises the temporary directory, working directory and snapshot helpers against the real file
 * system. Effects are checked through direct system calls where the helper's own answer would
 * prove little. Inner blocks end an object's life early, so that what its destructor did can be
 * seen from outside.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "gtest/gtest.h"

namespace collect::support {
namespace {

bool exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

TEST(TempDirTest, GoesAwayWithWhatATestMadeUnreachable) {
  std::string path;
  {
    TempDir dir("temp-dir-test");
    path = dir.path();
    EXPECT_NE(path.find("/temp-dir-test-"), std::string::npos);
    dir.make_directory("locked");
    dir.write("locked/file", "x");
    ::symlink("/nonexistent", dir.file("dangling").c_str());
    // Locked only after the file is inside, since mode 0 would stop an ordinary user from creating
    // it. The destructor must then reopen the directory to empty it.
    ASSERT_EQ(::chmod(dir.file("locked").c_str(), 0), 0);
    EXPECT_TRUE(dir.exists("dangling"));
  }
  EXPECT_FALSE(exists(path));
}

TEST(TempDirTest, WrittenFilesHaveTheModeGiven) {
  TempDir dir;
  // A umask of 077 would cut 0664 to 0600, so the check passes only if the mode is set again after
  // creation. The umask is process-wide and is put back before any assertion can leave the test.
  mode_t previous = ::umask(077);
  dir.write("f", "content\n", 0664);
  ::umask(previous);
  struct stat status;
  ASSERT_EQ(::stat(dir.file("f").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0664u);
  EXPECT_EQ(dir.read("f"), "content\n");
  EXPECT_EQ(dir.read("missing"), "");
}

TEST(TempDirTest, WorkingDirectoryIsEnteredAndLeft) {
  TempDir dir;
  char before[PATH_MAX];
  ASSERT_NE(::getcwd(before, sizeof before), nullptr);
  {
    WorkingDirectory inside(dir.path());
    ASSERT_TRUE(inside.entered());
    char now[PATH_MAX];
    char expected[PATH_MAX];
    ASSERT_NE(::getcwd(now, sizeof now), nullptr);
    // The temporary directory may be reached through a link, while getcwd() gives the resolved
    // path, so the expected path is resolved too.
    ASSERT_NE(::realpath(dir.path().c_str(), expected), nullptr);
    EXPECT_STREQ(now, expected);
  }
  char after[PATH_MAX];
  ASSERT_NE(::getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(after, before);
  WorkingDirectory nowhere("/nonexistent/directory");
  EXPECT_FALSE(nowhere.entered());
}

TEST(FileSnapshotTest, ShowsAChangeOfContentModeOrTime) {
  TempDir dir;
  dir.write("f", "same");
  FileSnapshot before = FileSnapshot::of(dir.file("f"));
  EXPECT_TRUE(before.exists);
  EXPECT_TRUE(before == FileSnapshot::of(dir.file("f")));
  ASSERT_EQ(::chmod(dir.file("f").c_str(), 0600), 0);
  EXPECT_FALSE(before == FileSnapshot::of(dir.file("f")));
  // Puts the mode back so that the next comparison can differ by time alone; chmod() does not
  // touch the modification time.
  ASSERT_EQ(::chmod(dir.file("f").c_str(), 0644), 0);
  // The first entry leaves the access time as it is; the second sets modification to one second
  // after the epoch.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, dir.file("f").c_str(), times, 0), 0);
  EXPECT_FALSE(before == FileSnapshot::of(dir.file("f")));
  EXPECT_FALSE(FileSnapshot::of(dir.file("missing")).exists);
}

}  // namespace
}  // namespace collect::support
