// The shell sessions shown in the README's Data files and Reference
// sections ("$ command" lines, each followed by the output it gives) still
// give that output: each command runs with the built collect and
// collect-table on the PATH, in a copy of examples/, with HOME set to that
// copy, and its standard output and standard error together must be the
// lines shown. The two Quick start commands are the
// ones CI runs, the second with the test command that cannot pass without
// tests.
#include <dirent.h>
#include <libgen.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/command.h"
#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

const std::string kSource = COLLECT_SOURCE_DIR;

struct ShownCommand {
  std::string command;
  std::string output;  // every line with its line end
};

using support::split_lines;

// The "$ " sessions in the fenced blocks of the section `heading`.
std::vector<ShownCommand> shown_commands(const std::string& readme,
                                         const std::string& heading) {
  std::vector<ShownCommand> commands;
  bool in_section = false;
  bool in_block = false;
  for (const std::string& line : split_lines(readme)) {
    if (line.rfind("## ", 0) == 0) in_section = line == heading;
    if (!in_section) continue;
    if (line.rfind("```", 0) == 0) {
      in_block = !in_block;
      continue;
    }
    if (!in_block) continue;
    if (line.rfind("$ ", 0) == 0) {
      commands.push_back({line.substr(2), ""});
    } else if (!commands.empty()) {
      commands.back().output += line + "\n";
    }
  }
  return commands;
}

void copy_tree(const std::string& from, const std::string& to) {
  ::mkdir(to.c_str(), 0755);
  DIR* dir = ::opendir(from.c_str());
  ASSERT_NE(dir, nullptr) << from;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat status;
    std::string source = support::path_in(from, name);
    if (::stat(source.c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      copy_tree(source, support::path_in(to, name));
    } else if (S_ISREG(status.st_mode)) {
      // Modes kept as they are, should an example hold a script.
      support::write_file(support::path_in(to, name),
                          TempDir::read_file(source), status.st_mode & 0777);
    }
  }
  ::closedir(dir);
}

std::string binary_directory() {
  std::string path = COLLECT_BINARY;
  return path.substr(0, path.rfind('/'));
}

// Runs the sessions of `heading`, which must hold at least `least`
// commands, in one copy of examples/.
void run_sessions(const std::string& heading, size_t least) {
  const std::vector<ShownCommand> commands =
      shown_commands(TempDir::read_file(kSource + "/README.md"), heading);
  ASSERT_GE(commands.size(), least) << "no sessions found under " << heading;

  TempDir tree;
  copy_tree(kSource + "/examples", tree.file("examples"));
  std::vector<std::string> env = {
      "env", "-i", "PATH=" + binary_directory() + ":/usr/bin:/bin",
      "HOME=" + tree.path()};
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* value = std::getenv(name))
      env.push_back(std::string(name) + "=" + value);

  for (const ShownCommand& shown : commands) {
    std::vector<std::string> argv = env;
    argv.insert(argv.end(), {"bash", "-c", "{ " + shown.command + "\n} 2>&1"});
    CommandResult result = run_command(argv, tree.path());
    EXPECT_TRUE(result.succeeded()) << shown.command << "\n" << result.err;
    EXPECT_EQ(result.out, shown.output) << shown.command;
  }
}

TEST(Readme, ReferenceSessionsGiveTheOutputShown) {
  if (!program_available("bash")) GTEST_SKIP() << "bash is not installed";
  run_sessions("## Reference", 3);
}

// Both verbs of collect-table, and a compressed data file read through a
// pipe.
TEST(Readme, DataFilesSessionsGiveTheOutputShown) {
  for (const char* tool : {"bash", "gzip", "zcat"})
    if (!program_available(tool)) GTEST_SKIP() << tool << " is not installed";
  run_sessions("## Data files", 8);
}

// The lines of the fenced blocks opened by `fence` in the section `heading`.
std::vector<std::string> block_lines(const std::string& readme,
                                     const std::string& heading,
                                     const std::string& fence) {
  std::vector<std::string> lines;
  bool in_section = false;
  bool in_block = false;
  for (const std::string& line : split_lines(readme)) {
    if (line.rfind("## ", 0) == 0) in_section = line == heading;
    if (!in_section) continue;
    if (in_block) {
      in_block = line.rfind("```", 0) != 0;
      if (in_block) lines.push_back(line);
    } else {
      in_block = line == fence;
    }
  }
  return lines;
}

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(Readme, QuickStartCommandsAreTheOnesCiRuns) {
  const std::vector<std::string> commands = block_lines(
      TempDir::read_file(kSource + "/README.md"), "## Quick start", "```sh");
  ASSERT_EQ(commands.size(), 2u) << "the quick start is two commands";
  const std::string& run = commands[0];
  const std::string& test = commands[1];
  EXPECT_EQ(run.rfind("tools/install-prerequisites && ", 0), 0u) << run;
  EXPECT_NE(run.find(" --target collect && "), std::string::npos) << run;
  EXPECT_TRUE(ends_with(run, "(cd examples/two-rows && ../../build/collect)"))
      << run;
  EXPECT_EQ(test.rfind("tools/install-prerequisites --tests && ", 0), 0u)
      << test;
  EXPECT_TRUE(ends_with(test,
                        " && ctest --test-dir build --output-on-failure "
                        "-j \"$(nproc)\" --no-tests=error"))
      << test;

  const std::vector<std::string> ci =
      split_lines(TempDir::read_file(kSource + "/.ci/run"));
  for (const std::string& command : commands)
    EXPECT_NE(std::find(ci.begin(), ci.end(), command), ci.end())
        << "not a line of .ci/run: " << command;
}

}  // namespace
}  // namespace collect::e2e
