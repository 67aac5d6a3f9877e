// collect-table convert as a user runs it: one table in each form real
// programs write, converted and then read by collect, whose result lines
// must be the means computed here from the table's numbers; refusals leave
// the files that were there untouched and no temporary file behind.
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/command.h"
#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

const std::string kTool = COLLECT_TABLE_BINARY;

// Weights add up to 4 and every value is a multiple of 1/8, so each term
// and each mean is exact in binary64 and has at most six digits.
struct Row {
  int id;
  double weight;
  // Must have the same length in each row: expected_means takes the number of columns from the
  // first row and indexes the others with it.
  std::vector<double> values;
};
const std::vector<Row> kRows = {
    {1000, 0.5, {1.25, -2.5, 10.0}},
    {1001, 1.5, {0.125, 4.0, -3.75}},
    {1002, 2.0, {2.5, 0.0, 7.5}},
};

// The result lines of collect for the weighted means of `rows`: each in
// the 12 characters " d.dddddE+dd" (a minus sign in place of the blank).
std::string expected_means(const std::vector<Row>& rows) {
  double total = 0;
  for (const Row& row : rows) total += row.weight;
  std::string lines;
  for (size_t j = 0; j < rows[0].values.size(); ++j) {
    double sum = 0;
    // For the second column this is 0.5 * -2.5 + 1.5 * 4.0 + 2.0 * 0.0 = 4.75; divided by the
    // total 4 it gives 1.1875, printed as " 1.18750E+00".
    for (const Row& row : rows) sum += row.weight * row.values[j];
    char line[32];
    std::snprintf(line, sizeof line, "% .5E\n", sum / total);
    lines += line;
  }
  return lines;
}

// The pattern must take exactly one double. Text beyond 63 characters would be cut off, which the
// patterns used here do not reach: "%.18e" needs about 25.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// The table in one text form: `number` writes each number, cells are
// joined by `separator` and lines ended by `line_end`.
std::string table_text(const std::string& header, const std::string& separator,
                       const std::string& line_end, const char* pattern,
                       bool quoted, bool with_id = true) {
  auto cell = [&](double value) {
    std::string text = format(pattern, value);
    return quoted ? "\"" + text + "\"" : text;
  };
  std::string text = header.empty() ? "" : header + line_end;
  for (const Row& row : kRows) {
    // The identifier goes through the same pattern as the other numbers, so it takes their form:
    // "%.3f" writes 1000.000 and "%.18e" writes 1.000000000000000000e+03, which the converter
    // still has to accept as an integer. Its separator belongs to it, so that a line without
    // identifiers starts with the weight.
    if (with_id) text += cell(row.id) + separator;
    text += cell(row.weight);
    for (double value : row.values) text += separator + cell(value);
    text += line_end;
  }
  return text;
}

struct FormCase {
  const char* name;
  std::string table;
  std::vector<std::string> options;
};

// table_text reads kRows while this array is initialised, so kRows has to stay above it. The
// spreadsheet form starts with a byte order mark and ends with an extra empty line; in the last
// form the header consists of numbers and looks like a row, which is why the case passes --header.
const FormCase kForms[] = {
    {"CsvWithHeaderShortestValues",
     table_text("station,weight,a,b,c", ",", "\n", "%.17g", false), {}},
    {"ArrayLibraryDefaultText", table_text("", " ", "\n", "%.18e", false), {}},
    {"SpreadsheetExport",
     "\xEF\xBB\xBF" + table_text("\"id\",\"w\",\"a\",\"b\",\"c\"", ",", "\r\n",
                                 "%.17g", true) +
         "\r\n",
     {}},
    {"TabSeparated", table_text("id\tw\ta\tb\tc", "\t", "\n", "%g", false), {}},
    {"SemicolonSeparated", table_text("id;w;a;b;c", ";", "\n", "%.3f", false), {}},
    {"BlankSeparatedWithoutIdentifiers",
     table_text("", "   ", "\n", "%.6e", false, false), {"--id", "none"}},
    {"SeparatorAndHeaderGiven", table_text("1,2,3,4,5", ",", "\n", "%g", false),
     {"--separator", ",", "--header"}},
};

class TableForm : public ::testing::TestWithParam<FormCase> {};

void PrintTo(const FormCase& c, std::ostream* out) { *out << c.name; }

TEST_P(TableForm, CollectReadsTheMeansOfTheTable) {
  const FormCase& c = GetParam();
  TempDir dir;
  dir.write("t.txt", c.table);
  std::vector<std::string> argv = {kTool, "convert"};
  argv.insert(argv.end(), c.options.begin(), c.options.end());
  argv.push_back("t.txt");
  CommandResult converted = run_command(argv, dir.path());
  ASSERT_TRUE(converted.succeeded()) << converted.err;
  EXPECT_EQ(converted.out, "");
  EXPECT_EQ(converted.err, "");
  // The forms with and without identifiers must give the same control line. Its last two numbers
  // are 3 and 0 here, as there is no --split; the next test splits two columns with --split 1 and
  // gets 1 and 1.
  EXPECT_EQ(dir.read("fort.333"), "3 3 0\n");

  RunResult run = run_collect(dir);
  EXPECT_EQ(run.how_it_ended(), "status 0") << run.err;
  EXPECT_EQ(run.out, expected_means(kRows));
  EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TableForm, ::testing::ValuesIn(kForms),
    [](const ::testing::TestParamInfo<FormCase>& info) {
      return std::string(info.param.name);
    });

// Text columns beside the numbers: a tab-separated table whose text holds
// blanks (and whose first row, without names, is a row), and a
// spreadsheet's CSV whose quoted notes run over lines and hold quotes.
TEST(TableConvert, TextCellsWithBlanksLineEndsAndQuotes) {
  const char* cities[] = {"Sao Paulo", "Rio de Janeiro", "Belo Horizonte"};
  std::string tabs, csv = "\xEF\xBB\xBF\"id\",\"note\",\"w\",\"a\",\"b\",\"c\"\r\n";
  for (size_t k = 0; k < kRows.size(); ++k) {
    const Row& row = kRows[k];
    std::string numbers;
    for (double value : row.values) numbers += "," + format("%.17g", value);
    tabs += std::to_string(row.id) + "\t" + format("%g", row.weight) + "\t" +
            cities[k];
    for (double value : row.values) tabs += "\t" + format("%g", value);
    tabs += "\n";
    csv += std::to_string(row.id) + ",\"" + cities[k] +
           ",\r\nsaid \"\"hi\"\"\r\n\"," + format("%.17g", row.weight) + numbers +
           "\r\n";
  }
  const struct {
    std::string table;
    std::vector<std::string> options;
  } cases[] = {
      {tabs, {"--values", "4-6"}},
      {csv, {"--weight", "3", "--values", "4-6"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("t.txt", c.table);
    std::vector<std::string> argv = {kTool, "convert"};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.push_back("t.txt");
    CommandResult converted = run_command(argv, dir.path());
    ASSERT_TRUE(converted.succeeded()) << converted.err << c.table;
    EXPECT_EQ(converted.err, "");
    EXPECT_EQ(dir.read("fort.333"), "3 3 0\n");
    RunResult run = run_collect(dir);
    EXPECT_EQ(run.how_it_ended(), "status 0") << run.err;
    EXPECT_EQ(run.out, expected_means(kRows)) << c.table;
  }
}

TEST(TableConvert, EmptyCellGivenColumnsChosenAndSplit) {
  TempDir dir;
  dir.write("t.csv",
            "note,w,id,x,y\r\n"
            "first,0.5,7,1.25,\r\n"
            "second,3.5,8,-2.5,4\r\n");
  CommandResult converted =
      run_command({kTool, "convert", "--id", "id", "--weight", "2", "--values",
                   "y,x", "--split", "1", "--empty", "0", "t.csv", "out"},
                  dir.path());
  // The directory does not exist yet.
  EXPECT_EQ(converted.exit_status, 1);
  EXPECT_EQ(converted.err, "collect-table: out is not a directory: give one that exists, to "
            "write fort.333 and fort.1000 in\n");
  dir.make_directory("out");
  converted = run_command({kTool, "convert", "--id", "id", "--weight", "2",
                           "--values", "y,x", "--split", "1", "--empty", "0",
                           "t.csv", "out"},
                          dir.path());
  ASSERT_TRUE(converted.succeeded()) << converted.err;
  EXPECT_EQ(dir.read("out/fort.333"), "2 1 1\n");
  EXPECT_EQ(dir.read("out/fort.1000"), "7\n0.5\n0\n1.25\n8\n3.5\n4\n-2.5\n");
  RunOptions options;
  options.working_directory = dir.file("out");
  RunResult run = run_collect(dir, options);
  // y: (0.5 * 0 + 3.5 * 4) / 4; x: (0.5 * 1.25 + 3.5 * -2.5) / 4.
  EXPECT_EQ(run.out, " 3.50000E+00\n-2.03125E+00\n");
}

struct RefusalCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string table;
  int status;
  std::string error;
};

const RefusalCase kRefusals[] = {
    {"DecimalComma", {"t.csv"}, "id;w;t\n1;1;12,5\n", 1,
     "t.csv:2: column 3 (t): \"12,5\" has a decimal comma: collect reads 12; "
     "write 12.5 (the decimal separator is a full stop), or give "
     "--decimal-comma\n"},
    {"EmptyCell", {"t.csv"}, "\"id\",\"w\",\"a\"\r\n\"1\",\"2\",\"\"\r\n", 1,
     "t.csv:2: column 3 (a): the cell is empty; --empty VALUE says what an "
     "empty cell stands for\n"},
    {"IdentifierNotInteger", {"t.csv"}, "1,1,1\n7.5,1,1\n", 1,
     "t.csv:2: column 1: the identifier \"7.5\" is not an integer: collect "
     "would read 7; an identifier must be an integer (or give --id none)\n"},
    {"RowTooShort", {"t.csv"}, "1,1,1\n2,1\n", 1,
     "t.csv:2: 2 cells, but the first line has 3"
     ": every row needs a cell for each column (an empty one for a "
     "missing value); if the separator is not the table's, give "
     "--separator\n"},
    {"NoRows", {"t.csv"}, "", 1,
     "t.csv: no rows: write a row of values under the line of column names, "
     "if there is one\n"},
    {"NamesOnly", {"t.csv"}, "id,w,a\n", 1,
     "t.csv: no rows: write a row of values under the line of column names, "
     "if there is one\n"},
    // The line of names is held to the rows' cells, never shifted.
    {"NamesFewerThanCells", {"t.csv"}, "a,b,c\n1,2,3,4\n", 1,
     "t.csv:2: 4 cells, but the line of column names has 3"
     ": every row needs a cell for each column (an empty one for a "
     "missing value); if the separator is not the table's, give "
     "--separator\n"},
    {"CommentedNamesHeldToTheRows", {"--weight", "w", "t.csv"},
     "# id w a b\n1 2 3\n", 1,
     "t.csv:2: 3 cells, but the line of column names has 4"
     ": every row needs a cell for each column, and blanks cannot "
     "leave one empty: for fixed-width columns give --widths\n"},
    {"ValueNamedBeyondAShortRow", {"--values", "d", "t.csv"},
     "a,b,c,d\n1,2,3\n", 1,
     "t.csv:2: 3 cells, but the line of column names has 4"
     ": every row needs a cell for each column (an empty one for a "
     "missing value); if the separator is not the table's, give "
     "--separator\n"},
    {"RangeBeyondAShortRow", {"--values", "3-4", "t.csv"},
     "x;id;wind;temp\n2;5;50.77\n", 1,
     "t.csv:2: 3 cells, but the line of column names has 4"
     ": every row needs a cell for each column (an empty one for a "
     "missing value); if the separator is not the table's, give "
     "--separator\n"},
    {"QuoteNeverClosed", {"t.csv"}, "id,w,a\n1,1,2\n2,1,3\n3,1,\"4\n5\n", 1,
     "t.csv:4: a quoted cell is never closed: end it with a quote (one "
     "inside a quoted cell is written twice)\n"},
    {"NoValueColumn", {"t.csv"}, "1,2\n3,4\n", 2,
     "collect-table: t.csv: the table has 2 columns; a row needs at least one "
     "value: give --values, or --id none if no column is the identifier\n"},
    {"MissingTable", {"absent.csv"}, "", 1,
     "collect-table: cannot read absent.csv: No such file or directory\n"},
    {"UnknownColumn", {"--values", "9", "t.csv"}, "1,1,1\n", 2,
     "collect-table: t.csv: --values: there is no column 9 (the table has 3)\n"},
    {"UnknownOption", {"--sep", "t.csv"}, "1,1,1\n", 2,
     "collect-table: unknown option --sep for convert; see collect-table "
     "--help\n"},
    {"NoTable", {}, "", 2,
     "collect-table: convert needs a TABLE; see collect-table --help\n"},
    // The refusals of the table kinds' options, each naming what helps.
    {"MissingWithoutEmpty", {"--na", "NA", "t.csv"}, "id,w,x\n1,1,NA\n", 1,
     "t.csv:2: column 3 (x): \"NA\" is a missing value (--na); --empty VALUE "
     "says what a missing value stands for\n"},
    {"MissingNotGiven", {"t.csv"}, "id,w,x\n1,1,2\n2,1,NA\n", 1,
     "t.csv:3: column 3 (x): \"NA\" is not a number: collect cannot read it; "
     "give --na NA if it marks a missing value; if the column holds text, "
     "leave it out with --values or --exclude\n"},
    {"PointWithDecimalComma", {"--decimal-comma", "t.csv"},
     "id;w;x\n1;1;0,5\n2;1;1.5\n", 1,
     "t.csv:3: column 3 (x): \"1.5\" has a point, but with --decimal-comma the "
     "decimal separator is the comma: the table mixes both; write 1,5\n"},
    {"ThousandsWithDecimalComma", {"--decimal-comma", "t.csv"},
     "id;w;x\n1;1;1.234,5\n", 1,
     "t.csv:2: column 3 (x): \"1.234,5\" has a point that groups thousands, "
     "which collect cannot read; write 1234,5\n"},
    {"TextCellWithALineEnd", {"t.csv"}, "id,w,note,x\n1,1,\"two\nlines\",2\n", 1,
     "t.csv:2: column 3 (note): \"two\\nlines\" is not a number: collect cannot "
     "read it; if the column holds text, leave it out with --values or "
     "--exclude\n"},
    {"UnknownNameListsTheNames", {"--values", "x1-x9", "t.csv"},
     "id,w,x1,x2\n1,1,2,3\n", 2,
     "collect-table: t.csv: --values: no column is named x9; the columns are "
     "id, w, "
     "x1, x2\n"},
    {"ValuesAndExclude", {"--values", "3", "--exclude", "4", "t.csv"},
     "1,1,2,3\n", 2,
     "collect-table: --values and --exclude: give one of them; see "
     "collect-table --help\n"},
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

TEST_P(Refusal, LeavesTheFilesAsTheyWere) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  // An empty table text means that no t.csv is made, as for an absent file; NoRows is the
  // exception and needs the file to exist with no bytes. The std::string makes this a comparison
  // of characters, not of pointers.
  if (!c.table.empty() || c.name == std::string("NoRows"))
    dir.write("t.csv", c.table);
  dir.write("fort.333", "old\n");
  dir.write("fort.1000", "old\n");
  const FileSnapshot control = FileSnapshot::of(dir.file("fort.333"));
  const FileSnapshot data = FileSnapshot::of(dir.file("fort.1000"));
  std::vector<std::string> argv = {kTool, "convert"};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  CommandResult result = run_command(argv, dir.path());
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_EQ(result.err, c.error);
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.333")) == control);
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.1000")) == data);
  // Prints each name that is none of the three known ones; -A brings in names that begin with a
  // dot and -x compares whole names, so t.csv.tmp would show up. grep ends with status 1 when
  // nothing is left, which is the good case, so only the output is checked.
  CommandResult left = run_command({"sh", "-c", "ls -A | grep -v -x -e t.csv -e fort.333 -e fort.1000"}, dir.path());
  EXPECT_EQ(left.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal, ::testing::ValuesIn(kRefusals),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
      return std::string(info.param.name);
    });

TEST(TableTool, HelpAndVersionOnStandardOutput) {
  CommandResult help = run_command({kTool, "--help"});
  EXPECT_TRUE(help.succeeded());
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test; the rest of the help text may change freely.
  EXPECT_EQ(help.out.rfind("usage: collect-table convert [options] TABLE "
                           "[DIRECTORY]\n", 0),
            0u)
      << help.out;
  EXPECT_EQ(help.err, "");
  CommandResult version = run_command({kTool, "--version"});
  EXPECT_TRUE(version.succeeded());
  EXPECT_EQ(version.out, "collect-table 1.0.0\n");
  CommandResult none = run_command({kTool});
  EXPECT_EQ(none.exit_status, 2);
  EXPECT_EQ(none.err,
            "collect-table: no verb (convert or check); see collect-table "
            "--help\n");
}

}  // namespace
}  // namespace collect::e2e
