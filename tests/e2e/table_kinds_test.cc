// Tables as three kinds of programs write them, each converted by one
// command line and no hand edit: collect must print for the converted
// files exactly what it prints for the same data written by hand in its
// own layout. The refusals these kinds meet are among convert's refusals
// (table_convert_test.cc).
#include <string>
#include <vector>

#include "e2e/command.h"
#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

const std::string kTool = COLLECT_TABLE_BINARY;

struct KindCase {
  const char* name;
  std::string table;
  std::vector<std::string> options;
  std::string control;  // the same data by hand, in collect's layout
  std::string data;
};

const KindCase kKinds[] = {
    // A statistics language's export: quoted names, NA for missing values.
    {"StatisticsExportWithNA",
     "\"id\",\"w\",\"x\",\"y\"\n1,0.5,1.25,NA\n2,1.5,NA,3\n3,2,-0.5,4.5\n",
     {"--na", "NA", "--empty", "0"}, "3 2 0\n",
     "1\n0.5\n1.25\n0\n2\n1.5\n0\n3\n3\n2\n-0.5\n4.5\n"},
    // A European spreadsheet's export: semicolons, decimal commas, CR LF.
    {"EuropeanSpreadsheet",
     "\xEF\xBB\xBFid;weight;x;y\r\n101;0,5;1,25;-2,5e-3\r\n102;1,5;3;4,75\r\n",
     {"--decimal-comma"}, "2 2 0\n", "101\n0.5\n1.25\n-2.5e-3\n102\n1.5\n3\n4.75\n"},
    // An array writer's text with a commented line of names.
    {"ArrayWriterCommentedNames",
     "# id w x01 x02 x03\n"
     "1.000000000000000000e+00 5.000000000000000000e-01 "
     "1.250000000000000000e+00 2.000000000000000000e+00 -3.000000000000000000e+00\n"
     "2.000000000000000000e+00 1.500000000000000000e+00 "
     "-2.500000000000000000e+00 4.000000000000000000e+00 8.000000000000000000e+00\n",
     {"--values", "x02-x03"}, "2 2 0\n",
     "1\n0.5\n2\n-3\n2\n1.5\n4\n8\n"},
    {"ArrayWriterAllButOne",
     "# id w x01 x02 x03\n1 0.5 1.25 2 -3\n2 1.5 -2.5 4 8\n",
     {"--exclude", "x01"}, "2 2 0\n", "1\n0.5\n2\n-3\n2\n1.5\n4\n8\n"},
};

class TableKind : public ::testing::TestWithParam<KindCase> {};

void PrintTo(const KindCase& c, std::ostream* out) { *out << c.name; }

TEST_P(TableKind, ConvertsToWhatCollectReadsByHand) {
  const KindCase& c = GetParam();
  TempDir converted, by_hand;
  converted.write("t.txt", c.table);
  std::vector<std::string> argv = {kTool, "convert"};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.push_back("t.txt");
  CommandResult result = run_command(argv, converted.path());
  ASSERT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(converted.read("fort.333"), c.control);

  by_hand.write("fort.333", c.control);
  by_hand.write("fort.1000", c.data);
  RunResult expected = run_collect(by_hand);
  ASSERT_EQ(expected.how_it_ended(), "status 0") << expected.err;
  RunResult run = run_collect(converted);
  EXPECT_EQ(run.how_it_ended(), "status 0") << run.err;
  EXPECT_EQ(run.out, expected.out);
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TableKind, ::testing::ValuesIn(kKinds),
    [](const ::testing::TestParamInfo<KindCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace collect::e2e
