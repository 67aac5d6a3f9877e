// Closed standard descriptors are filled with /dev/null, open ones are left
// alone, and nothing else is opened. Each case runs in a child process,
// whose descriptors it may close freely.
#include "runtime/standard_descriptors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "support/child_run.h"

namespace collect {
namespace {

struct DescriptorCase {
  const char* name;
  std::vector<int> closed;
};

// Exit codes of the child: 0 when every check held, else the number of the
// check that failed.
enum ChildFailure {
  kReported = 1,
  kNotNull,
  kWrongAccess,
  kOpenOneChanged,
  kExtraDescriptor,
  kSetUp,
};

bool is_dev_null(int fd) {
  struct stat status, null_status;
  return ::fstat(fd, &status) == 0 && ::stat("/dev/null", &null_status) == 0 &&
         S_ISCHR(status.st_mode) && status.st_rdev == null_status.st_rdev;
}

int child_checks(const std::vector<int>& closed) {
  // The open standard descriptors point at a pipe of our own, so that a
  // change to them shows.
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return kSetUp;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::dup2(fd == 0 ? pipe_ends[0] : pipe_ends[1], fd) < 0) return kSetUp;
  }
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
  struct stat before;
  if (::fstat(1, &before) != 0) return kSetUp;
  for (int fd : closed) ::close(fd);

  if (!open_missing_standard_descriptors()) return kReported;
  for (int fd = 0; fd <= 2; ++fd) {
    bool was_closed = false;
    for (int c : closed) was_closed = was_closed || c == fd;
    if (was_closed) {
      if (!is_dev_null(fd)) return kNotNull;
      const int access = ::fcntl(fd, F_GETFL) & O_ACCMODE;
      if (access != (fd == 2 ? O_WRONLY : O_RDONLY)) return kWrongAccess;
    } else {
      struct stat now;
      if (::fstat(fd, &now) != 0 || now.st_ino != before.st_ino) {
        return kOpenOneChanged;
      }
    }
  }
  // The next descriptor a file would get is 3: nothing was left open.
  int next = ::open("/dev/null", O_RDONLY);
  if (next != 3) return kExtraDescriptor;
  return 0;
}

class StandardDescriptorsTest
    : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(StandardDescriptorsTest, FillsClosedOnesWithDevNull) {
  const DescriptorCase& c = GetParam();
  support::ChildOptions options;
  options.inherit_environment = true;
  options.body = [&] {
    // Only descriptors 0 to 2 may stay open in the child for the last
    // check; the test framework may hold others.
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    ::_exit(child_checks(c.closed));
  };
  EXPECT_EQ(support::run_child(options).how_it_ended(), "status 0");
}

INSTANTIATE_TEST_SUITE_P(
    Sets, StandardDescriptorsTest,
    ::testing::Values(DescriptorCase{"NoneClosed", {}},
                      DescriptorCase{"InputClosed", {0}},
                      DescriptorCase{"OutputClosed", {1}},
                      DescriptorCase{"ErrorClosed", {2}},
                      DescriptorCase{"InputAndErrorClosed", {0, 2}},
                      DescriptorCase{"AllClosed", {0, 1, 2}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace collect
