// Installing and packaging: `cmake --install` puts the two programs
// (collect and collect-table), their gzipped manual pages and the copyright
// file under the prefix; the Debian package made by cpack holds the same,
// stripped and with directories of mode 0755 whatever the umask, declares
// its run-time libraries and passes lintian; the programs taken from either
// run the two-row example, collect-table checking its files first.
#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "e2e/command.h"
#include "e2e/elf_symbols.h"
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

// The installed collect-table beside `collect` checks the two-row files.
void expect_table_tool_beside(const std::string& collect) {
  const std::string tool = collect.substr(0, collect.rfind('/')) + "/collect-table";
  EXPECT_TRUE(is_executable_file(tool)) << tool;
  TempDir dir;
  for (const char* name : {"fort.333", "fort.1000"})
    dir.write(name, TempDir::read_file(kExample + "/" + name));
  CommandResult result = run_command({tool, "check"}, dir.path());
  EXPECT_TRUE(result.succeeded()) << result.out << result.err;
  EXPECT_EQ(result.out,
            "fort.1000: 2 rows of 1 + 1 + 2 values, as collect will read them\n");
}

std::string gunzip(const std::string& path) {
  CommandResult result = run_command({"gzip", "-dc", path});
  EXPECT_TRUE(result.succeeded()) << path << ": " << result.err;
  return result.out;
}

// The manual pages (gzipped) and the copyright file under `root`, a prefix
// or the unpacked package's usr/.
void expect_documents_installed(const std::string& root) {
  for (const char* page : {"collect.1", "collect-table.1"})
    EXPECT_EQ(gunzip(root + "/share/man/man1/" + page + ".gz"),
              TempDir::read_file(kSource + "/doc/" + page));
  EXPECT_EQ(TempDir::read_file(root + "/share/doc/collect/copyright"),
            TempDir::read_file(kSource + "/packaging/copyright"));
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
  expect_documents_installed(prefix.path());
  expect_two_rows_result(program);
  expect_table_tool_beside(program);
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
        found = support::path_in(dir, name);
    }
    ::closedir(handle);
  }
  return found;
}

// Makes the package in `output` under the umask 0002, which gives new
// directories group write permission unless packing sets their mode.
std::string pack_deb(const TempDir& output) {
  const std::string build = build_directory();
  EXPECT_FALSE(build.empty()) << "no build tree above " << COLLECT_BINARY;
  CommandResult pack = run_command(
      {"sh", "-c", "umask 0002 && exec cpack -G DEB --config \"$0\" -B \"$1\"",
       build + "/CPackConfig.cmake", output.path()});
  EXPECT_TRUE(pack.succeeded()) << pack.out << pack.err;
  std::string deb = find_deb(output.path());
  EXPECT_FALSE(deb.empty()) << pack.out;
  return deb;
}

// Path (as "./usr/...") to permissions and owner, from `dpkg-deb -c`.
std::map<std::string, std::string> package_entries(const std::string& deb) {
  CommandResult contents = run_command({"dpkg-deb", "-c", deb});
  EXPECT_TRUE(contents.succeeded()) << contents.err;
  std::map<std::string, std::string> entries;
  for (size_t start = 0; start < contents.out.size();) {
    size_t end = contents.out.find('\n', start);
    if (end == std::string::npos) end = contents.out.size();
    const std::string line = contents.out.substr(start, end - start);
    start = end + 1;
    const size_t owner_end = line.find(' ', line.find(' ') + 1);
    const size_t path_start = line.rfind(' ') + 1;
    entries[line.substr(path_start)] = line.substr(0, owner_end);
  }
  return entries;
}

TEST(Package, DebianPackageHoldsProgramManualAndDependencies) {
  for (const char* tool : {"cpack", "dpkg-deb", "gzip"})
    if (!program_available(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir output;
  const std::string deb = pack_deb(output);
  ASSERT_FALSE(deb.empty());

  const std::string directory = "drwxr-xr-x root/root";
  const std::string file = "-rw-r--r-- root/root";
  const std::map<std::string, std::string> expected = {
      {"./usr/", directory},
      {"./usr/bin/", directory},
      {"./usr/bin/collect", "-rwxr-xr-x root/root"},
      {"./usr/bin/collect-table", "-rwxr-xr-x root/root"},
      {"./usr/share/", directory},
      {"./usr/share/doc/", directory},
      {"./usr/share/doc/collect/", directory},
      {"./usr/share/doc/collect/changelog.gz", file},
      {"./usr/share/doc/collect/copyright", file},
      {"./usr/share/man/", directory},
      {"./usr/share/man/man1/", directory},
      {"./usr/share/man/man1/collect.1.gz", file},
      {"./usr/share/man/man1/collect-table.1.gz", file},
  };
  EXPECT_EQ(package_entries(deb), expected);

  EXPECT_EQ(control_field(deb, "Package"), "collect");
  EXPECT_EQ(control_field(deb, "Architecture"), "amd64");
  EXPECT_EQ(control_field(deb, "Maintainer").find("@localhost"),
            std::string::npos);
  // A short synopsis line, then an extended description.
  const std::string description = control_field(deb, "Description");
  const size_t synopsis_end = description.find('\n');
  ASSERT_NE(synopsis_end, std::string::npos) << description;
  EXPECT_LE(synopsis_end, 60u) << description;
  // The binary links the C and C++ run-time libraries; without them in
  // Depends the package would install a program that cannot start.
  const std::string depends = control_field(deb, "Depends");
  for (const char* library : {"libc6", "libstdc++6", "libgcc-s1"})
    EXPECT_NE(depends.find(library), std::string::npos)
        << library << " not in Depends: " << depends;
  // collect-table reads gzip tables with zlib, when built with it.
  EXPECT_EQ(depends.find("zlib1g") != std::string::npos, bool{COLLECT_TABLE_GZIP})
      << depends;

  TempDir root;
  CommandResult unpack = run_command({"dpkg-deb", "-x", deb, root.path()});
  ASSERT_TRUE(unpack.succeeded()) << unpack.err;
  expect_documents_installed(root.file("usr"));
  EXPECT_NE(gunzip(root.file("usr/share/doc/collect/changelog.gz")), "");
  ASSERT_FALSE(function_symbols(COLLECT_BINARY).empty())
      << "the built program has no symbol table to strip";
  for (const char* program : {"usr/bin/collect", "usr/bin/collect-table"})
    EXPECT_TRUE(function_symbols(root.file(program)).empty())
        << program << " is not stripped";
  expect_two_rows_result(root.file("usr/bin/collect"));
  expect_table_tool_beside(root.file("usr/bin/collect"));
}

// The shared libraries a program asks for (the NEEDED entries of its
// dynamic section), one a line.
std::string needed_libraries(const std::string& program) {
  CommandResult result = run_command(
      {"sh", "-c", "readelf -d \"$0\" | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p'",
       program});
  EXPECT_TRUE(result.succeeded()) << result.err;
  return result.out;
}

// zlib is collect-table's alone: collect still needs nothing but the C
// library the compiler brings.
TEST(Package, OnlyTheTableToolLinksZlib) {
  if (!program_available("readelf")) GTEST_SKIP() << "readelf is not installed";
  const std::string collect = needed_libraries(COLLECT_BINARY);
  const std::string table = needed_libraries(COLLECT_TABLE_BINARY);
  EXPECT_NE(collect.find("libc.so"), std::string::npos) << collect;
  EXPECT_EQ(collect.find("libz."), std::string::npos) << collect;
  EXPECT_EQ(table.find("libz.so") != std::string::npos, bool{COLLECT_TABLE_GZIP})
      << table;
}

// Debian's own checks of a binary package: no error and no warning (the
// informational tags are not asked for).
TEST(Package, DebianPackagePassesLintian) {
  // A skip says what to install, so that a test run without lintian says
  // why this check was not made.
  if (!program_available("cpack")) GTEST_SKIP() << "cpack is not installed";
  if (!program_available("lintian"))
    GTEST_SKIP() << "lintian is not installed: the Debian package's checks "
                    "were not run (Debian package lintian; "
                    "tools/install-prerequisites --tests installs it)";
  TempDir output;
  const std::string deb = pack_deb(output);
  ASSERT_FALSE(deb.empty());
  CommandResult lint =
      run_command({"lintian", "--fail-on", "error,warning", deb});
  EXPECT_TRUE(lint.succeeded()) << lint.out << lint.err;
  for (const char* tag : {"E: ", "W: "})
    EXPECT_EQ(lint.out.find(tag), std::string::npos) << lint.out;
}

}  // namespace
}  // namespace collect::e2e
