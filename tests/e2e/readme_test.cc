// The shell sessions shown in the README's Reference section ("$ command"
// lines, each followed by the output it gives) still give that output: each
// command runs with the built collect on the PATH, in a copy of examples/,
// with HOME set to that copy, and its standard output and standard error
// together must be the lines shown.
#include <dirent.h>
#include <libgen.h>
#include <sys/stat.h>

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

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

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
    std::string source = from + "/" + name;
    if (::stat(source.c_str(), &status) != 0) continue;
    if (S_ISDIR(status.st_mode)) {
      copy_tree(source, to + "/" + name);
    } else if (S_ISREG(status.st_mode)) {
      std::string content = TempDir::read_file(source);
      FILE* out = std::fopen((to + "/" + name).c_str(), "wb");
      ASSERT_NE(out, nullptr);
      std::fwrite(content.data(), 1, content.size(), out);
      std::fclose(out);
    }
  }
  ::closedir(dir);
}

std::string binary_directory() {
  std::string path = COLLECT_BINARY;
  return path.substr(0, path.rfind('/'));
}

TEST(Readme, ReferenceSessionsGiveTheOutputShown) {
  if (!program_available("bash")) GTEST_SKIP() << "bash is not installed";
  const std::vector<ShownCommand> commands = shown_commands(
      TempDir::read_file(kSource + "/README.md"), "## Reference");
  ASSERT_GE(commands.size(), 3u) << "no sessions found in the README";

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

}  // namespace
}  // namespace collect::e2e
