// A run as the unprivileged user works wherever the program under test
// lies, also in a directory that only the superuser can search (a build
// tree in the superuser's home), and it is really made without privileges.
#include <string>

#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

struct UnprivilegedCase {
  const char* name;
  mode_t control_mode;
  std::string how_it_ended;
  std::string out;
};

const UnprivilegedCase kCases[] = {
    {"ReadableFiles", 0644, "status 0", " 2.50000E+00\n 3.50000E+00\n"},
    // Only the superuser could read it, so message 9 shows the user.
    {"ControlFileOfTheSuperuserOnly", 0600, "status 9", ""},
};

class UnprivilegedRun : public ::testing::TestWithParam<UnprivilegedCase> {};

TEST_P(UnprivilegedRun, ProgramInADirectoryOnlyTheSuperuserReaches) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser";
  const UnprivilegedCase& c = GetParam();
  TempDir hidden;  // mode 0700, like the superuser's home
  ::chmod(hidden.path().c_str(), 0700);
  hidden.write("collect", TempDir::read_file(collect_binary()), 0755);

  TempDir dir;
  dir.write("fort.333", "2 1 1\n", c.control_mode);
  dir.write("fort.1000", "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n");
  RunOptions options;
  options.program = hidden.file("collect");
  options.unprivileged = true;
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), c.how_it_ended) << result.err;
  EXPECT_EQ(result.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnprivilegedRun, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<UnprivilegedCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace collect::e2e
