// Runs started with some of the standard descriptors closed: no input file
// may take the place of standard output or standard error, so the input
// files stay exactly as they were, and a named output file still gets its
// lines.
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

const std::string kTwoRowData = "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n";
const std::string kTwoRowLines = " 2.50000E+00\n 3.50000E+00\n";

struct ClosedCase {
  const char* name;
  std::vector<int> closed;
  std::string control;
  bool data_present;
  bool named_output;  // FOR_PRINT=print.txt
  int status;
  std::optional<std::string> print_after;  // none: print.txt must not exist

  friend void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }
};

const std::vector<ClosedCase>& closed_cases() {
  static const std::vector<ClosedCase> cases = {
      // Lines with nowhere to go are a write failure, not a success.
      {"StandardOutputClosed", {1}, "2 1 1\n", true, false, 38, std::nullopt},
      {"InputAndOutputClosed", {0, 1}, "2 1 1\n", true, false, 38,
       std::nullopt},
      {"OutputClosedLinesToNamedFile",
       {0, 1},
       "2 1 1\n",
       true,
       true,
       0,
       kTwoRowLines},
      // A diagnostic must not land in the data file that took descriptor 2.
      {"ErrorClosedAndTheDataEndsEarly",
       {2},
       "3 1 1\n",
       true,
       false,
       24,
       std::nullopt},
      {"AllClosedAndTheDataFileMissing",
       {0, 1, 2},
       "2 1 1\n",
       false,
       false,
       29,
       std::nullopt},
  };
  return cases;
}

class ClosedDescriptorTest : public ::testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedDescriptorTest, InputFilesStayAsTheyWere) {
  const ClosedCase& c = GetParam();
  if (under_valgrind()) {
    GTEST_SKIP() << "valgrind's log file takes the place of a closed "
                    "standard descriptor";
  }
  TempDir dir;
  dir.write("fort.333", c.control);
  if (c.data_present) dir.write("fort.1000", kTwoRowData);
  const FileSnapshot control = FileSnapshot::of(dir.file("fort.333"));
  const FileSnapshot data = FileSnapshot::of(dir.file("fort.1000"));

  RunOptions options;
  options.closed_descriptors = c.closed;
  if (c.named_output) options.env = {{"FOR_PRINT", "print.txt"}};
  RunResult result = run_collect(dir, options);

  EXPECT_EQ(result.how_it_ended(), "status " + std::to_string(c.status));
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.333")) == control);
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.1000")) == data);
  EXPECT_EQ(dir.exists("print.txt"), c.print_after.has_value());
  if (c.print_after) {
    EXPECT_EQ(dir.read("print.txt"), *c.print_after);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ClosedDescriptorTest,
                         ::testing::ValuesIn(closed_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace collect::e2e
