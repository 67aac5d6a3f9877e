// Every directory under examples/ is run as its README says: in a fresh copy
// of the directory, with the environment of its file "environment", and the
// results are compared byte for byte with its expected.* files:
//   expected.stdout, expected.stderr, expected.status  what the run gives;
//                                    "@CWD@" in expected.stderr stands for
//                                    the working directory of the run
//   expected.listing                 "brief": standard error goes on after
//                                    expected.stderr with a stack listing,
//                                    whose layout is checked (its addresses
//                                    vary from run to run)
//   expected-files/NAME              the file NAME that the run leaves in
//                                    the working directory
// The input files must be left as they were and no other file may appear.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

const std::string kExamples = std::string(COLLECT_SOURCE_DIR) + "/examples";

// The regular files of a directory (not its subdirectories), sorted.
std::vector<std::string> regular_files(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* handle = ::opendir(dir.c_str())) {
    while (struct dirent* entry = ::readdir(handle)) {
      struct stat status;
      std::string name = entry->d_name;
      if (::stat(support::path_in(dir, name).c_str(), &status) == 0 &&
          S_ISREG(status.st_mode))
        names.push_back(name);
    }
    ::closedir(handle);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> example_names() {
  std::vector<std::string> names;
  if (DIR* handle = ::opendir(kExamples.c_str())) {
    while (struct dirent* entry = ::readdir(handle)) {
      std::string name = entry->d_name;
      struct stat status;
      if (name[0] != '.' &&
          ::stat(support::path_in(kExamples, name).c_str(), &status) == 0 &&
          S_ISDIR(status.st_mode))
        names.push_back(name);
    }
    ::closedir(handle);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The files that describe an example rather than feed its run.
bool is_description(const std::string& name) {
  return name == "README" || name == "environment" || name[0] == '.' ||
         name.rfind("expected", 0) == 0;
}

// NAME=VALUE lines; a missing file is an empty environment.
std::vector<std::pair<std::string, std::string>> read_environment(
    const std::string& path) {
  std::vector<std::pair<std::string, std::string>> env;
  std::string text = TempDir::read_file(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    size_t equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << "not NAME=VALUE: " << line;
    if (equals == std::string::npos) continue;
    env.emplace_back(line.substr(0, equals), line.substr(equals + 1));
  }
  return env;
}

// A brief stack listing: the heading, then rows of image, address and the
// three "Unknown" columns, at least one of them in the collect executable.
void expect_listing_into_collect(const std::string& listing) {
  std::vector<support::ListingRow> rows =
      support::expect_brief_listing(listing);
  EXPECT_GE(rows.size(), 1u);
  bool in_collect = false;
  for (const support::ListingRow& row : rows)
    in_collect = in_collect || row.image == "collect";
  EXPECT_TRUE(in_collect) << listing;
}

class ExampleTest : public testing::TestWithParam<std::string> {};

TEST_P(ExampleTest, RunsAsItsReadmeSays) {
  const std::string source = kExamples + "/" + GetParam();
  ASSERT_FALSE(TempDir::read_file(source + "/README").empty())
      << "every example says in its README what it shows";

  TempDir dir;
  std::map<std::string, std::string> inputs;
  for (const std::string& name : regular_files(source)) {
    if (is_description(name)) continue;
    inputs[name] = TempDir::read_file(support::path_in(source, name));
    dir.write(name, inputs[name]);
  }
  RunOptions options;
  options.env = read_environment(source + "/environment");
  RunResult result = run_collect(dir, options);

  const std::string expected_status =
      TempDir::read_file(source + "/expected.status");
  ASSERT_FALSE(expected_status.empty()) << "expected.status is missing";
  ASSERT_TRUE(result.exited) << result.how_it_ended();
  EXPECT_EQ(result.exit_status, std::stoi(expected_status)) << result.err;
  EXPECT_EQ(result.out, TempDir::read_file(source + "/expected.stdout"));

  const std::string expected_err =
      support::replace_all(TempDir::read_file(source + "/expected.stderr"),
                           "@CWD@", support::canonical_path(dir.path()));
  const std::string listing_kind =
      TempDir::read_file(source + "/expected.listing");
  if (listing_kind.empty()) {
    EXPECT_EQ(result.err, expected_err);
  } else {
    ASSERT_EQ(listing_kind, "brief\n");
    ASSERT_EQ(result.err.substr(0, expected_err.size()), expected_err)
        << result.err;
    expect_listing_into_collect(result.err.substr(expected_err.size()));
  }

  // The inputs are untouched, and exactly the expected files appeared.
  std::set<std::string> expected_names;
  for (const auto& [name, content] : inputs) expected_names.insert(name);
  const std::string produced = source + "/expected-files";
  for (const std::string& name : regular_files(produced)) {
    expected_names.insert(name);
    EXPECT_EQ(dir.read(name),
              TempDir::read_file(support::path_in(produced, name)))
        << name;
  }
  for (const auto& [name, content] : inputs)
    EXPECT_EQ(dir.read(name), content) << name << " was changed";
  const std::vector<std::string> left = regular_files(dir.path());
  EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), expected_names);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleTest,
                         testing::ValuesIn(example_names()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(Examples, ThereAreExamples) {
  const std::vector<std::string> names = example_names();
  for (const char* name : {"two-rows", "for-print-crlf", "failing"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

}  // namespace
}  // namespace collect::e2e
