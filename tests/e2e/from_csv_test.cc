// examples/from-csv: collect-table turns the example's table into the
// committed control and data files byte for byte, its check finds nothing
// to report on them, and collect reads them to the means of the table.
#include <string>

#include "e2e/command.h"
#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

const std::string kExample = std::string(COLLECT_SOURCE_DIR) + "/examples/from-csv";

TEST(FromCsv, ExampleTableGivesTheCommittedFilesAndItsMeans) {
  TempDir dir;
  dir.write("table.csv", TempDir::read_file(kExample + "/table.csv"));
  CommandResult result =
      run_command({COLLECT_TABLE_BINARY, "convert", "table.csv"}, dir.path());
  ASSERT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(dir.read("fort.333"), TempDir::read_file(kExample + "/fort.333"));
  EXPECT_EQ(dir.read("fort.1000"), TempDir::read_file(kExample + "/fort.1000"));

  CommandResult check = run_command({COLLECT_TABLE_BINARY, "check"}, dir.path());
  EXPECT_TRUE(check.succeeded()) << check.out << check.err;
  EXPECT_EQ(check.out,
            "fort.1000: 4 rows of 1 + 1 + 3 values, as collect will read them\n");
  EXPECT_EQ(check.err, "");

  RunResult run = run_collect(dir);
  EXPECT_EQ(run.how_it_ended(), "status 0") << run.err;
  EXPECT_EQ(run.out, TempDir::read_file(kExample + "/expected.stdout"));
  EXPECT_EQ(run.err, "");
}

// The example's README says what the tool writes and what its check says.
TEST(FromCsv, ReadmeShowsTheCommandsThatMakeTheFiles) {
  const std::string readme = TempDir::read_file(kExample + "/README");
  EXPECT_NE(readme.find("`collect-table convert table.csv`"), std::string::npos);
  EXPECT_NE(readme.find("\"fort.1000: 4 rows of 1 + 1 + 3 values, as collect "
                        "will read them\""),
            std::string::npos);
}

}  // namespace
}  // namespace collect::e2e
