// Installing and packaging: `cmake --install` puts the program and its
// manual page under the prefix, the Debian package made by cpack holds both
// and declares its run-time libraries, and the program taken from either
// runs the two-row example.
#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "e2e/command.h"
#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

const std::string kSource = COLLECT_SOURCE_DIR;
const std::string kExample = kSource + "/examples/two-rows";

// The build tree that made the binary under test: the nearest directory
// above it that holds a CMakeCache.txt.
std::string build_directory() {
  std::string dir = COLLECT_BINARY;
  for (;;) {
    size_t slash = dir.rfind('/');
    if (slash == std::string::npos || slash == 0) return "";
    dir.resize(slash);
    struct stat status;
    if (::stat((dir + "/CMakeCache.txt").c_str(), &status) == 0) return dir;
  }
}

bool is_executable_file(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         (status.st_mode & S_IXUSR) != 0;
}

// Runs `program` in a fresh copy of the two-row example with an environment
// that holds nothing but PATH and the sanitizer settings of the test.
CommandResult run_two_rows(const std::string& program) {
  TempDir dir;
  for (const char* name : {"fort.333", "fort.1000"})
    dir.write(name, TempDir::read_file(kExample + "/" + name));
  std::vector<std::string> argv = {"env", "-i", "PATH=/usr/bin:/bin"};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name))
      argv.push_back(std::string(name) + "=" + value);
  argv.push_back(program);
  return run_command(argv, dir.path());
}

void expect_two_rows_result(const std::string& program) {
  CommandResult result = run_two_rows(program);
  EXPECT_TRUE(result.succeeded()) << program << ": " << result.err;
  EXPECT_EQ(result.out, TempDir::read_file(kExample + "/expected.stdout"));
  EXPECT_EQ(result.err, "");
}

TEST(Package, InstallPutsProgramAndManualUnderThePrefix) {
  const std::string build = build_directory();
  ASSERT_FALSE(build.empty()) << "no build tree above " << COLLECT_BINARY;
  TempDir prefix;
  CommandResult install =
      run_command({"cmake", "--install", build, "--prefix", prefix.path()});
  ASSERT_TRUE(install.succeeded()) << install.out << install.err;

  const std::string program = prefix.file("bin/collect");
  EXPECT_TRUE(is_executable_file(program)) << program;
  EXPECT_EQ(prefix.read("share/man/man1/collect.1"),
            TempDir::read_file(kSource + "/doc/collect.1"));
  expect_two_rows_result(program);
}

// Control field `field` of the package, without its line end.
std::string control_field(const std::string& deb, const std::string& field) {
  CommandResult result = run_command({"dpkg-deb", "-f", deb, field});
  EXPECT_TRUE(result.succeeded()) << result.err;
  std::string value = result.out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

std::string find_deb(const std::string& dir) {
  std::string found;
  if (DIR* handle = ::opendir(dir.c_str())) {
    while (struct dirent* entry = ::readdir(handle)) {
      std::string name = entry->d_name;
      if (name.size() > 4 && name.substr(name.size() - 4) == ".deb")
        found = dir + "/" + name;
    }
    ::closedir(handle);
  }
  return found;
}

TEST(Package, DebianPackageHoldsProgramManualAndDependencies) {
  for (const char* tool : {"cpack", "dpkg-deb"})
    if (!program_available(tool)) GTEST_SKIP() << tool << " is not installed";
  const std::string build = build_directory();
  ASSERT_FALSE(build.empty()) << "no build tree above " << COLLECT_BINARY;
  TempDir output;
  CommandResult pack =
      run_command({"cpack", "-G", "DEB", "--config",
                   build + "/CPackConfig.cmake", "-B", output.path()});
  ASSERT_TRUE(pack.succeeded()) << pack.out << pack.err;
  const std::string deb = find_deb(output.path());
  ASSERT_FALSE(deb.empty()) << pack.out;

  CommandResult contents = run_command({"dpkg-deb", "-c", deb});
  ASSERT_TRUE(contents.succeeded()) << contents.err;
  for (const char* path :
       {" ./usr/bin/collect\n", " ./usr/share/man/man1/collect.1\n"})
    EXPECT_NE(contents.out.find(path), std::string::npos)
        << path << " missing from\n"
        << contents.out;

  EXPECT_EQ(control_field(deb, "Package"), "collect");
  EXPECT_EQ(control_field(deb, "Architecture"), "amd64");
  EXPECT_NE(control_field(deb, "Maintainer"), "");
  EXPECT_NE(control_field(deb, "Description"), "");
  // The binary links the C and C++ run-time libraries; without them in
  // Depends the package would install a program that cannot start.
  const std::string depends = control_field(deb, "Depends");
  for (const char* library : {"libc6", "libstdc++6", "libgcc-s1"})
    EXPECT_NE(depends.find(library), std::string::npos)
        << library << " not in Depends: " << depends;

  TempDir root;
  CommandResult unpack = run_command({"dpkg-deb", "-x", deb, root.path()});
  ASSERT_TRUE(unpack.succeeded()) << unpack.err;
  EXPECT_EQ(root.read("usr/share/man/man1/collect.1"),
            TempDir::read_file(kSource + "/doc/collect.1"));
  expect_two_rows_result(root.file("usr/bin/collect"));
}

}  // namespace
}  // namespace collect::e2e
