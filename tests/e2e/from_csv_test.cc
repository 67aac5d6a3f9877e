// examples/from-csv/csv-to-fort: a table of one row per line becomes the
// control and data files byte for byte, collect reads them to the means of
// the table, and a table it cannot convert faithfully stops it with a
// message naming the line, leaving the files that were there untouched.
#include <string>
#include <vector>

#include "e2e/command.h"
#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

const std::string kExample = std::string(COLLECT_SOURCE_DIR) + "/examples/from-csv";
const std::string kConverter = kExample + "/csv-to-fort";

CommandResult convert(const TempDir& dir, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"sh", kConverter});
  return run_command(arguments, dir.path());
}

TEST(FromCsv, ExampleTableGivesTheCommittedFilesAndItsMeans) {
  TempDir dir;
  dir.write("table.csv", TempDir::read_file(kExample + "/table.csv"));
  CommandResult result = convert(dir, {"--header", "table.csv"});
  ASSERT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(dir.read("fort.333"), TempDir::read_file(kExample + "/fort.333"));
  EXPECT_EQ(dir.read("fort.1000"), TempDir::read_file(kExample + "/fort.1000"));

  RunResult run = run_collect(dir);
  EXPECT_EQ(run.how_it_ended(), "status 0") << run.err;
  EXPECT_EQ(run.out, TempDir::read_file(kExample + "/expected.stdout"));
  EXPECT_EQ(run.err, "");
}

struct ConversionCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string table;
  std::string control;  // fort.333 afterwards
  std::string data;     // fort.1000 afterwards
  int status;
  std::string error;    // standard error
  std::string means;    // what collect prints for the files; "" for no run
};

const char* const kOld = "old\n";  // a file there before a failing run

const ConversionCase kConversions[] = {
    {"RowsOfValues", {"t.csv"},
     "101,0.5,1.0,2.0\n102,1.5,3.0,4.0\n",
     "2 2 0\n", "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n", 0, "",
     " 2.50000E+00\n 3.50000E+00\n"},
    {"HeaderLineLeftOut", {"--header", "t.csv"},
     "id,weight,a\n7,2,-1.5e3\n",
     "1 1 0\n", "7\n2\n-1.5e3\n", 0, "", "-1.50000E+03\n"},
    {"CrLfBlankLinesBlanksAndNoFinalLineEnd", {"t.csv"},
     "\r\n101 , 0.5,\t1.0\r\n  \r\n\n102,1.5 ,3.0",
     "2 1 0\n", "101\n0.5\n1.0\n102\n1.5\n3.0\n", 0, "",
     " 2.50000E+00\n"},
    {"HeaderWithoutOption", {"t.csv"},
     "id,weight,a\n7,2,1\n", kOld, kOld, 1,
     "t.csv:1: the identifier id is not an integer (a line of column names "
     "needs --header)\n", ""},
    {"RowWithMoreValues", {"t.csv"},
     "1,1,1,2\n2,1,1,2\n3,1,1,2,3\n", kOld, kOld, 1,
     "t.csv:3: 3 values, but the first row has 2\n", ""},
    {"RowWithFewerValues", {"--header", "t.csv"},
     "id,w,a,b\n1,1,1,2\n\n2,1,1\n", kOld, kOld, 1,
     "t.csv:4: 1 value, but the first row has 2\n", ""},
    {"TrailingComma", {"t.csv"},
     "1,1,1,\n", kOld, kOld, 1, "t.csv:1: field 4 is empty\n", ""},
    {"EmptyField", {"t.csv"},
     "1,1,1\n2,,1\n", kOld, kOld, 1, "t.csv:2: field 2 is empty\n", ""},
    {"TwoValuesInOneField", {"t.csv"},
     "1,1,1 2\n", kOld, kOld, 1, "t.csv:1: field 3 (1 2) is not one value\n",
     ""},
    {"QuotedField", {"t.csv"},
     "1,1,\"1\"\n", kOld, kOld, 1,
     "t.csv:1: field 3 (\"1\") is not one value\n", ""},
    {"RepeatCount", {"t.csv"},
     "1,1,2*3\n", kOld, kOld, 1, "t.csv:1: field 3 (2*3) is not one value\n",
     ""},
    {"IdentifierNotInteger", {"t.csv"},
     "1,1,1\n2.5,1,1\n", kOld, kOld, 1,
     "t.csv:2: the identifier 2.5 is not an integer\n", ""},
    {"NoValue", {"t.csv"},
     "1,1\n", kOld, kOld, 1,
     "t.csv:1: 2 fields; a row needs an identifier, a weight and at least "
     "one value\n", ""},
    {"OnlyHeader", {"--header", "t.csv"},
     "id,w,a\n", kOld, kOld, 1, "t.csv: no rows\n", ""},
    {"EmptyTable", {"t.csv"}, "", kOld, kOld, 1, "t.csv: no rows\n", ""},
    {"MissingTable", {"absent.csv"}, "", kOld, kOld, 1,
     "csv-to-fort: cannot read absent.csv\n", ""},
    {"NoArguments", {}, "", kOld, kOld, 2,
     "usage: csv-to-fort [--header] TABLE [DIRECTORY]\n", ""},
};

class Conversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(Conversion, WritesTheFilesOrLeavesThemAlone) {
  const ConversionCase& c = GetParam();
  TempDir dir;
  dir.write("t.csv", c.table);
  dir.write("fort.333", kOld);
  dir.write("fort.1000", kOld);
  dir.make_directory("out");
  CommandResult result = convert(dir, c.arguments);

  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_EQ(result.err, c.error);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(dir.read("fort.333"), c.control);
  EXPECT_EQ(dir.read("fort.1000"), c.data);
  // No temporary file is left behind, whatever the outcome.
  for (const char* name : {".fort.333.", ".fort.1000."}) {
    CommandResult left = run_command(
        {"sh", "-c", "ls -a . out | grep -F -e \"$0\"", name}, dir.path());
    EXPECT_EQ(left.out, "") << name;
  }
  if (!c.means.empty()) {
    RunResult run = run_collect(dir);
    EXPECT_EQ(run.how_it_ended(), "status 0") << run.err;
    EXPECT_EQ(run.out, c.means);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Conversion, ::testing::ValuesIn(kConversions),
    [](const ::testing::TestParamInfo<ConversionCase>& info) {
      return std::string(info.param.name);
    });

TEST(FromCsv, AnotherDirectoryGetsTheFiles) {
  TempDir dir;
  dir.write("t.csv", "1,2,3\n");
  dir.make_directory("out");
  CommandResult result = convert(dir, {"t.csv", "out"});
  ASSERT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(dir.read("out/fort.333"), "1 1 0\n");
  EXPECT_EQ(dir.read("out/fort.1000"), "1\n2\n3\n");
}

}  // namespace
}  // namespace collect::e2e
