// tools/install-prerequisites, run against stand-ins for dpkg-query,
// apt-get, id and sudo that know a chosen set of installed packages and
// write down every apt-get call (failing the one a case names): it installs
// exactly the missing packages of the set its argument names, through sudo
// when not the superuser, and says clearly when it cannot.
#include <string>
#include <vector>

#include "e2e/command.h"
#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

const std::string kScript =
    std::string(COLLECT_SOURCE_DIR) + "/tools/install-prerequisites";

// Both lists serve as installed sets in the cases. The test list repeats the build packages
// because --tests covers them too: FailingInstallIsReported, with only cmake and make present,
// expects g++ and zlib1g-dev in the same install call as the test packages.
const char* const kBuildPackages = "cmake g++ make zlib1g-dev";
const char* const kTestPackages =
    "cmake g++ make zlib1g-dev libgtest-dev libbenchmark-dev groff-base man-db "
    "dpkg-dev lintian";

struct PrerequisitesCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string installed;  // packages the stand-in dpkg-query knows
  const char* user_id;
  const char* apt_fails;  // the apt-get command that fails; "" for none
  bool has_sudo;
  int status;
  std::string apt_calls;      // what the stand-in apt-get wrote down
  std::string error_contains;  // a part of standard error; "" for none

  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of a
  // dump of its bytes.
  friend void PrintTo(const PrerequisitesCase& c, std::ostream* os) {
    *os << c.name;
  }
};

// Expected package names stand in the order the script lists them, because the log is compared as
// exact text. In MissingTestPackagesThroughSudo, seven of the ten test packages are installed,
// which leaves libgtest-dev, dpkg-dev and lintian, and user 1000 puts "sudo " before both calls.
const PrerequisitesCase kCases[] = {
    {"NothingMissingInstallsNothing", {"--ci"},
     std::string(kTestPackages) + " clang libclang-rt-14-dev clang-tidy valgrind",
     "0", "", false, 0, "", ""},
    {"TestPackagesNotWantedWithoutArgument", {}, kBuildPackages, "0", "",
     false, 0, "", ""},
    {"MissingBuildPackageAsSuperuser", {}, "cmake make", "0", "", false, 0,
     "apt-get update\n"
     "apt-get install -y g++ zlib1g-dev (DEBIAN_FRONTEND=noninteractive)\n",
     ""},
    {"MissingTestPackagesThroughSudo", {"--tests"},
     "cmake g++ make zlib1g-dev libbenchmark-dev groff-base man-db", "1000", "",
     true, 0,
     "sudo apt-get update\n"
     "sudo apt-get install -y libgtest-dev dpkg-dev lintian "
     "(DEBIAN_FRONTEND=noninteractive)\n",
     ""},
    {"AllTestPackagesPresent", {"--tests"}, kTestPackages, "1000", "", false,
     0, "", ""},
    {"CiAddsItsTools", {"--ci"}, kTestPackages, "0", "", false, 0,
     "apt-get update\n"
     "apt-get install -y clang libclang-rt-14-dev clang-tidy valgrind "
     "(DEBIAN_FRONTEND=noninteractive)\n",
     ""},
    {"NeitherSuperuserNorSudo", {"--tests"}, kBuildPackages, "1000", "",
     false, 1, "",
     "missing Debian packages: libgtest-dev libbenchmark-dev groff-base "
     "man-db dpkg-dev lintian; run this as root, or install sudo, to install "
     "them\n"},
    {"FailingUpdateIsReported", {}, "", "0", "update", false, 1,
     "apt-get update\n",
     "apt-get update failed; install by hand: cmake g++ make zlib1g-dev\n"},
    {"FailingInstallIsReported", {"--tests"}, "cmake make", "0", "install",
     false, 1,
     "apt-get update\n"
     "apt-get install -y g++ zlib1g-dev libgtest-dev libbenchmark-dev "
     "groff-base man-db dpkg-dev lintian (DEBIAN_FRONTEND=noninteractive)\n",
     "apt-get install failed; install by hand: g++ zlib1g-dev libgtest-dev "
     "libbenchmark-dev groff-base man-db dpkg-dev lintian\n"},
    {"UnknownArgument", {"--test"}, "", "0", "", false, 2, "",
     "usage: install-prerequisites [--tests | --ci]\n"},
    {"TwoArguments", {"--tests", "--ci"}, "", "0", "", false, 2, "",
     "usage:"},
};

class Prerequisites : public ::testing::TestWithParam<PrerequisitesCase> {};

// The stand-ins, in `dir`, the only directory on the PATH of the run.
void write_stand_ins(const TempDir& dir, bool has_sudo) {
  // The eval picks the last argument, whatever options come before it: with three arguments it
  // runs package=${3}. Only shell builtins are used, as no other tools are on the PATH.
  dir.write("dpkg-query",
            "#!/bin/sh\n"
            "eval package=\\${$#}\n"
            "for known in $INSTALLED; do\n"
            "  [ \"$known\" = \"$package\" ] && { printf installed; exit 0; }\n"
            "done\n"
            "echo \"dpkg-query: no packages found matching $package\" >&2\n"
            "exit 1\n",
            0755);
  // The call is logged before the final test sets the exit status, so a failing call is recorded
  // too. With APT_FAILS=update, "apt-get update" is written down and then returns 1; an empty
  // APT_FAILS matches no subcommand.
  dir.write("apt-get",
            "#!/bin/sh\n"
            "echo \"${THROUGH_SUDO:+sudo }apt-get $*"
            "${DEBIAN_FRONTEND:+ (DEBIAN_FRONTEND=$DEBIAN_FRONTEND)}\" "
            ">> \"$APT_LOG\"\n"
            "[ \"$APT_FAILS\" != \"$1\" ]\n",
            0755);
  dir.write("id", "#!/bin/sh\necho \"$USER_ID\"\n", 0755);
  dir.write("env", "#!/bin/sh\nexec /usr/bin/env \"$@\"\n", 0755);
  // Without this file a lookup of sudo fails, as on a machine that lacks it. With it, THROUGH_SUDO
  // passes through the environment to apt-get, which adds the "sudo " prefix to its log line.
  if (has_sudo)
    dir.write("sudo", "#!/bin/sh\nTHROUGH_SUDO=1 exec \"$@\"\n", 0755);
}

TEST_P(Prerequisites, InstallsWhatIsMissing) {
  const PrerequisitesCase& c = GetParam();
  TempDir stand_ins;
  write_stand_ins(stand_ins, c.has_sudo);
  TempDir work;
  const std::string log = work.file("apt-calls");
  // Because -i drops the caller's environment, a DEBIAN_FRONTEND set outside cannot slip into the
  // log. The shell needs its absolute path, as it is not on the PATH given here.
  std::vector<std::string> argv = {"/usr/bin/env",
                                   "-i",
                                   "PATH=" + stand_ins.path(),
                                   "INSTALLED=" + c.installed,
                                   "USER_ID=" + std::string(c.user_id),
                                   "APT_LOG=" + log,
                                   std::string("APT_FAILS=") + c.apt_fails,
                                   "/bin/sh",
                                   kScript};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  CommandResult result = run_command(argv, work.path());

  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, c.status) << result.err;
  // Exact equality also catches extra, repeated or reordered calls.
  EXPECT_EQ(work.read("apt-calls"), c.apt_calls);
  // An empty expectation is a strict one: standard error must then be silent, not merely
  // unchecked.
  if (c.error_contains.empty()) {
    EXPECT_EQ(result.err, "");
  } else {
    EXPECT_NE(result.err.find(c.error_contains), std::string::npos)
        << result.err;
  }
  // Whatever it installs, it says so first.
  if (!c.apt_calls.empty())
    EXPECT_EQ(result.out.rfind("install-prerequisites: installing ", 0), 0u)
        << result.out;
  else
    EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Prerequisites, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<PrerequisitesCase>& info) {
      // These become parts of test names, so they must be unique and hold only letters, digits and
      // underscores.
      return std::string(info.param.name);
    });

TEST(PrerequisitesScript, NotDebianIsSaidPlainly) {
  TempDir empty_path;
  CommandResult result = run_command(
      {"/usr/bin/env", "-i", "PATH=" + empty_path.path(), "/bin/sh", kScript});
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_NE(result.err.find("this is not a Debian system"), std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace collect::e2e
