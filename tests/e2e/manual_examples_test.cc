// The sessions of the EXAMPLES sections of collect's and collect-table's
// manual pages still give the output shown there. Each session (a no-fill block of "$ command" lines and their
// output) is replayed in a fresh directory holding the files it was run
// with; the directory the manual shows and the code addresses of stack
// listings, which differ from run to run, are the only parts not compared
// as they stand.
#include <stdlib.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "e2e/command.h"
#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

const std::string kSource = COLLECT_SOURCE_DIR;
const std::string kManual = kSource + "/doc/collect.1";

struct Step {
  std::string command;
  std::string output;
};
using Session = std::vector<Step>;

// Text of a no-fill line as the reader sees it.
std::string unescape(std::string line) {
  const std::pair<const char*, const char*> escapes[] = {
      {"\\&", ""}, {"\\-", "-"}, {"\\(dq", "\""}, {"\\e", "\\"}};
  for (const auto& [from, to] : escapes) {
    for (size_t at = line.find(from); at != std::string::npos;
         at = line.find(from, at + std::strlen(to)))
      line.replace(at, std::strlen(from), to);
  }
  return line;
}

// The .nf/.fi blocks of the EXAMPLES section of `page`, as sessions.
std::vector<Session> manual_sessions(const std::string& page) {
  const std::string manual = TempDir::read_file(page);
  std::vector<Session> sessions;
  bool in_examples = false;
  bool in_block = false;
  size_t start = 0;
  while (start < manual.size()) {
    size_t end = manual.find('\n', start);
    if (end == std::string::npos) end = manual.size();
    const std::string line = manual.substr(start, end - start);
    start = end + 1;
    if (line.rfind(".SH ", 0) == 0) in_examples = line == ".SH EXAMPLES";
    if (!in_examples) continue;
    if (line == ".nf") {
      in_block = true;
      sessions.emplace_back();
    } else if (line == ".fi") {
      in_block = false;
    } else if (in_block && line.rfind("$ ", 0) == 0) {
      sessions.back().push_back({unescape(line.substr(2)), ""});
    } else if (in_block && !sessions.back().empty()) {
      sessions.back().back().output += unescape(line) + "\n";
    }
  }
  return sessions;
}

std::string example_file(const std::string& example, const std::string& name) {
  return TempDir::read_file(kSource + "/examples/" + example + "/" + name);
}

// What each session of the manual was run with, in the manual's order.
struct SessionFiles {
  std::string shown_directory;  // the working directory the output names
  std::vector<std::pair<std::string, std::string>> files;
};

std::vector<SessionFiles> session_files() {
  const std::string control = example_file("two-rows", "fort.333");
  const std::string data = example_file("two-rows", "fort.1000");
  return {
      {"/tmp/week7", {{"fort.333", control}, {"fort.1000", data}}},
      {"/tmp/week7",
       {{"fort.333", control},
        {"fort.1000", data},
        {"runs/week7.ctl", control},
        {"runs/week7.dat", data}}},
      {"/tmp/week7/z",
       {{"fort.333", "2 4 0\n"},
        {"fort.1000",
         "1\n1.0\n2.0\n3.0\n-3.0\n0\n2\n-1.0\n2.0\n-3.0\n3.0\n0\n"}}},
      {"/tmp/week7", {{"fort.1000", data}}},
      {"/tmp/week7/e",
       {{"fort.333", example_file("failing", "fort.333")},
        {"fort.1000", example_file("failing", "fort.1000")}}},
      {"/tmp/week7", {{"fort.333", control}, {"fort.1000", data}}},
  };
}

// Replays `sessions`, each in a fresh directory with its `runs` files.
void replay(const std::vector<Session>& sessions,
            const std::vector<SessionFiles>& runs) {
  // A session added to the manual needs its files here, and the other way.
  ASSERT_EQ(sessions.size(), runs.size());
  const std::string binary = COLLECT_BINARY;
  for (size_t i = 0; i < sessions.size(); ++i) {
    SCOPED_TRACE("session " + std::to_string(i + 1));
    TempDir dir;
    for (const auto& [name, content] : runs[i].files) {
      if (name.find('/') != std::string::npos)
        dir.make_directory(name.substr(0, name.find('/')));
      dir.write(name, content);
    }
    std::vector<std::string> env = {
        "env", "-i",
        "PATH=" + binary.substr(0, binary.rfind('/')) + ":/usr/bin:/bin"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* value = std::getenv(name))
        env.push_back(std::string(name) + "=" + value);
    for (const Step& step : sessions[i]) {
      std::vector<std::string> argv = env;
      argv.insert(argv.end(), {"bash", "-c", "{ " + step.command + "\n} 2>&1"});
      CommandResult result = run_command(argv, dir.path());
      EXPECT_TRUE(result.exited) << step.command;
      const std::string expected =
          support::replace_all(step.output, runs[i].shown_directory + "/",
                               support::canonical_path(dir.path()) + "/");
      EXPECT_EQ(support::mask_listing_addresses(result.out),
                support::mask_listing_addresses(expected))
          << step.command;
    }
  }
}

TEST(ManualExamples, SessionsGiveTheOutputShown) {
  if (!program_available("bash")) GTEST_SKIP() << "bash is not installed";
  replay(manual_sessions(kManual), session_files());
}

TEST(ManualExamples, TableToolSessionsGiveTheOutputShown) {
  if (!program_available("bash")) GTEST_SKIP() << "bash is not installed";
  const std::vector<SessionFiles> runs = {
      {"/tmp/week7",
       {{"table.csv", example_file("from-csv", "table.csv")}}},
      {"/tmp/week7", {}},
      {"/tmp/week7", {}},
      {"/tmp/week7", {}},
      {"/tmp/week7", {}},
      {"/tmp/week7", {}},
  };
  replay(manual_sessions(kSource + "/doc/collect-table.1"), runs);
}

}  // namespace
}  // namespace collect::e2e
