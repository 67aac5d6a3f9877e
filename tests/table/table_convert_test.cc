// Tables of each form into the data file and the control file's counts,
// and every refusal with the message that names the line, the column, the
// text and what to do.
#include "table/table_convert.h"

#include <ostream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "input/memory_source.h"
#include "table/fixed_width.h"

namespace collect::table {
namespace {

class StringSink final : public TextSink {
 public:
  int write(const char* data, size_t size) override {
    ++writes;
    if (fail_ || writes == fail_at_write) return 28;  // ENOSPC
    text.append(data, size);
    return 0;
  }
  std::string text;
  bool fail_ = false;
  int fail_at_write = 0;  // the write, from 1, that fails; 0 for none
  int writes = 0;
};

// A table and its options, with either the two outputs or the refusal expected from them.
struct ConvertCase {
  const char* name;
  std::string table;
  ConvertOptions options;
  // In the cases below 0 is success, 1 a table that is refused and 2 a choice of columns the table
  // cannot meet.
  int status;
  // With status 1 it begins with the table's name, with status 2 with the program's. It is empty
  // on success and is compared then too.
  std::string message;  // the failure's line
  // Rows, then the values before the split and those after it. Without a split the second count is
  // 0, as in "2 2 0" for two rows of two values.
  std::string control;  // on success
  // One cell to a line, row by row: identifier, weight, then values, whatever the order of the
  // table's columns. Cells keep their spelling, so "1.5e1" stays as it is.
  std::string data;
};

ConvertOptions with_header(HeaderRule rule) {
  ConvertOptions options;
  options.header = rule;
  return options;
}
ConvertOptions with_columns(const char* id, const char* weight,
                            const char* values, int64_t split = -1) {
  ConvertOptions options;
  options.columns = {id, weight, values, ""};
  options.split = split;
  return options;
}
ConvertOptions with_separator(Separator separator) {
  ConvertOptions options;
  options.separator_given = true;
  options.separator = separator;
  return options;
}
ConvertOptions with_empty(const char* value) {
  ConvertOptions options;
  options.empty_given = true;
  options.empty = value;
  return options;
}
// Missing-value texts, and --empty's value when not null.
ConvertOptions with_missing(std::vector<std::string> texts,
                            const char* empty = nullptr) {
  ConvertOptions options = empty ? with_empty(empty) : ConvertOptions{};
  options.missing = std::move(texts);
  return options;
}
// Fixed-width fields of `widths`, and --empty's value when not null.
ConvertOptions with_widths(const char* widths, const char* empty = nullptr) {
  ConvertOptions options = empty ? with_empty(empty) : ConvertOptions{};
  EXPECT_EQ(parse_widths(widths, &options.widths), "");
  return options;
}
ConvertOptions with_decimal_comma(std::vector<std::string> missing = {}) {
  ConvertOptions options = with_missing(std::move(missing), "0");
  options.decimal_comma = true;
  return options;
}

const ConvertCase kCases[] = {
    // The forms tables come in.
    {"CsvWithHeader", "id,w,a,b\n101,0.5,1.0,2.0\n102,1.5,3.0,4.0\n", {}, 0, "",
     "2 2 0\n", "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n"},
    {"CsvWithoutHeader", "7,2,-1.5e3\n", {}, 0, "", "1 1 0\n", "7\n2\n-1.5e3\n"},
    {"ArrayLibraryText",
     "1.000000000000000000e+03 5.000000000000000000e-01 "
     "1.250000000000000000e+00\n"
     "2.000000000000000000e+03 1.500000000000000000e+00 "
     "-2.500000000000000000e+00\n",
     {}, 0, "", "2 1 0\n",
     "1.000000000000000000e+03\n5.000000000000000000e-01\n"
     "1.250000000000000000e+00\n2.000000000000000000e+03\n"
     "1.500000000000000000e+00\n-2.500000000000000000e+00\n"},
    {"SpreadsheetExport",
     "\xEF\xBB\xBF\"id\",\"weight\",\"a\"\r\n\"1000\",\"1.5\",\"2\"\r\n"
     "\"1001\",\"0.5\",\"-4\"\r\n\r\n",
     {}, 0, "", "2 1 0\n", "1000\n1.5\n2\n1001\n0.5\n-4\n"},
    {"TabSeparated", "id\tw\tx\n1\t2\t3\n2\t1\t6\n", {}, 0, "", "2 1 0\n",
     "1\n2\n3\n2\n1\n6\n"},
    {"SemicolonSeparated", "1;0.5;2\n2;1.5;4\n", {}, 0, "", "2 1 0\n",
     "1\n0.5\n2\n2\n1.5\n4\n"},
    {"BlankSeparatedWithRunsAndLeadingBlanks", "  1   0.5\t 2\n 2 1.5 4  \n",
     {}, 0, "", "2 1 0\n", "1\n0.5\n2\n2\n1.5\n4\n"},
    {"MarkWithoutHeader", "\xEF\xBB\xBF" "1,2,3\n", {}, 0, "", "1 1 0\n",
     "1\n2\n3\n"},
    {"BlankLinesAndNoFinalLineEnd", "\n1,2,3\n\n  \n4,5,6", {}, 0, "",
     "2 1 0\n", "1\n2\n3\n4\n5\n6\n"},
    // An old end-of-file mark is a row's text like any other.
    {"EndOfFileMarkIsText", "1,2,3\n\x1A\n4,5,6\n", {}, 1,
     "t.csv:2: 1 cell, but the first line has 3"
     ": every row needs a cell for each column (an empty one for a "
     "missing value); if the separator is not the table's, give "
     "--separator", "", ""},
    {"QuotedCellsWithBlanksAround", " \"1\" , \"2\" ,3\n", {}, 0, "",
     "1 1 0\n", "1\n2\n3\n"},
    {"SeparatorGiven", "1,2;3,4\n5,6;7,8\n", with_separator(Separator::kComma),
     1, "t.csv:1: column 2: \"2;3\" is not a number: collect cannot read it; "
     "if the table is semicolon-separated, give --separator semicolon",
     "", ""},
    // Rows that run over several lines, and where their faults are named.
    {"QuotedCellsOverLines",
     "id,w,a,note\r\n1,1,2,\"x\r\ny, \"\"z\"\"\"\r\n2,1,3,\"\"\r\n", with_columns("", "", "3"),
     0, "", "2 1 0\n", "1\n1\n2\n2\n1\n3\n"},
    {"FaultAfterARowOfLines", "id,w,a,note\n1,1,2,\"x\ny\"\n2,1,abc,z\n",
     with_columns("", "", "3"), 1,
     "t.csv:4: column 3 (a): \"abc\" is not a number: collect cannot read it; "
     "give --na abc if it marks a missing value; if the column holds text, "
     "leave it out with --values or --exclude",
     "", ""},
    {"LineEndInAValue", "1,1,\"2\n3\"\n", {}, 1,
     "t.csv:1: column 3: \"2\\n3\" holds a blank: collect reads only \"2\"; "
     "write one number per cell",
     "", ""},
    // A tab decides, whatever blanks the text cells hold.
    {"TabSeparatedTextWithBlanks", "1\t2\tSao Paulo\t4\n",
     with_columns("", "", "4"), 0, "", "1 1 0\n", "1\n2\n4\n"},
    {"TabSeparatedTextWithBlanksOverRows",
     "1\t2\tSao Paulo\t4\n3\t0.5\tRio\t5\n", with_columns("", "", "4"), 0,
     "", "2 1 0\n", "1\n2\n4\n3\n0.5\n5\n"},
    // The line of names is held to the rows' cells like any line.
    {"NamesFewerThanCells", "a,b,c\n1,2,3,4\n", {}, 1,
     "t.csv:2: 4 cells, but the line of column names has 3"
     ": every row needs a cell for each column (an empty one for a "
     "missing value); if the separator is not the table's, give "
     "--separator", "", ""},
    // The comment mark of an array writer's line of names is no name.
    {"CommentedNamesBlankSeparated", "# id w a b\n1 2 3 4\n5 6 7 8\n",
     with_columns("", "w", "b"), 0, "", "2 1 0\n", "1\n2\n4\n5\n6\n8\n"},
    {"CommentedNamesCommaSeparated", "#  id,w,a\n1,2,3\n",
     with_columns("id", "", "a"), 0, "", "1 1 0\n", "1\n2\n3\n"},
    {"CommentedNamesStillHeldToTheRows", "# id w a b\n1 2 3\n",
     with_columns("", "w", ""), 1,
     "t.csv:2: 3 cells, but the line of column names has 4"
     ": every row needs a cell for each column, and blanks cannot "
     "leave one empty: for fixed-width columns give --widths", "", ""},
    {"NamesMoreThanCellsValueByName", "a,b,c,d\n1,2,3\n",
     with_columns("", "", "d"), 1,
     "t.csv:2: 3 cells, but the line of column names has 4"
     ": every row needs a cell for each column (an empty one for a "
     "missing value); if the separator is not the table's, give "
     "--separator", "", ""},
    {"NamesMoreThanCellsValuesByRange", "x;id;wind;temp\n2;5;50.77\n",
     with_columns("", "", "3-4"), 1,
     "t.csv:2: 3 cells, but the line of column names has 4"
     ": every row needs a cell for each column (an empty one for a "
     "missing value); if the separator is not the table's, give "
     "--separator", "", ""},
    {"NamesForcedLongerThanRows", "1,2,3\n4,5\n", with_header(HeaderRule::kYes),
     1, "t.csv:2: 2 cells, but the line of column names has 3"
     ": every row needs a cell for each column (an empty one for a "
     "missing value); if the separator is not the table's, give "
     "--separator", "", ""},
    {"OnlyNamesWithTooFewColumns", "a,b\n", {}, 1,
     "t.csv: no rows: write a row of values under the line of column "
     "names, if there is one",
     "", ""},
    // Columns and counts.
    {"RowsNumbered", "0.5,1\n1.5,3\n", with_columns("none", "", ""), 0, "",
     "2 1 0\n", "1\n0.5\n1\n2\n1.5\n3\n"},
    {"ColumnsByNameAndSplit", "x,w,id,a,b,c\n9,2,5,1,2,3\n",
     with_columns("id", "w", "c,4-5", 1), 0, "", "1 1 2\n", "5\n2\n3\n1\n2\n"},
    {"HeaderForced", "1,2,3\n4,5,6\n", with_header(HeaderRule::kYes), 0, "",
     "1 1 0\n", "4\n5\n6\n"},
    {"HeaderRefused", "id,w,a\n1,2,3\n", with_header(HeaderRule::kNo), 1,
     "t.csv:1: column 1: the identifier \"id\" is not a number: collect "
     "cannot read it; if the column holds text, give the identifier's column "
     "with --id (--id none numbers the rows) (a line of column names needs "
     "--header)",
     "", ""},
    {"RealLookingIdentifier", "1.5e1,1,1\n", {}, 0, "", "1 1 0\n",
     "1.5e1\n1\n1\n"},
    {"EmptyCellGiven", "a,b,c\n1,,3\n", with_empty("0"), 0, "", "1 1 0\n",
     "1\n0\n3\n"},
    // Refusals.
    {"DecimalComma", "id;w;t\n1;1;12,5\n", {}, 1,
     "t.csv:2: column 3 (t): \"12,5\" has a decimal comma: collect reads 12; "
     "write 12.5 (the decimal separator is a full stop), or give "
     "--decimal-comma",
     "", ""},
    {"QuotedDecimalComma", "1,1,\"12,5\"\n", {}, 1,
     "t.csv:1: column 3: \"12,5\" has a decimal comma: collect reads 12; "
     "write 12.5 (the decimal separator is a full stop), or give "
     "--decimal-comma --separator comma",
     "", ""},
    {"SecondComma", "1;1;1,2,3\n", {}, 1,
     "t.csv:1: column 3: \"1,2,3\" holds a comma: collect reads only what "
     "stands before it; write one number per cell",
     "", ""},
    {"WordAmongNumbers", "id,w,a\n1,1,2\n2,1,n/a\n3,1,abc\n",
     with_empty("0"), 1,
     "t.csv:3: column 3 (a): \"n/a\" is not a number: collect cannot read "
     "it; give --na n/a if it marks a missing value; if the column holds "
     "text, leave it out with --values or --exclude",
     "", ""},
    {"WordInsteadOfANumber", "1,1,2\n2,1,abc\n", {}, 1,
     "t.csv:2: column 3: \"abc\" is not a number: collect cannot read it; "
     "give --na abc if it marks a missing value; if the column holds text, "
     "leave it out with --values or --exclude",
     "", ""},
    {"BlankInside", "1,1,\"1 2\"\n", {}, 1,
     "t.csv:1: column 3: \"1 2\" holds a blank: collect reads only \"1\"; "
     "write one number per cell",
     "", ""},
    {"SlashInside", "1,1,1/2\n", {}, 1,
     "t.csv:1: column 3: \"1/2\" holds a slash, which ends collect's read; "
     "write the number itself",
     "", ""},
    {"FortranExponent", "1,1,1d5\n", {}, 1,
     "t.csv:1: column 3: \"1d5\" is not a number in the usual form (collect "
     "reads 100000); write digits with an optional point and exponent, such "
     "as 1.5e-3",
     "", ""},
    {"BeyondBinary64", "1,1e309,1\n", {}, 1,
     "t.csv:1: column 2: \"1e309\" is beyond the largest binary64: collect "
     "stops with 64; write a number below 1.8e308 in magnitude",
     "", ""},
    {"EmptyCell", "id,w,a,b\n1,1,1,2\n2,1,,2\n", {}, 1,
     "t.csv:3: column 3 (a): the cell is empty; --empty VALUE says what an "
     "empty cell stands for",
     "", ""},
    {"IdentifierWithFraction", "id,w,a\n1,1,1\n7.5,1,1\n", {}, 1,
     "t.csv:3: column 1 (id): the identifier \"7.5\" is not an integer: "
     "collect would read 7; an identifier must be an integer (or give --id "
     "none)",
     "", ""},
    {"IdentifierTooLarge", "3000000000,1,1\n", {}, 1,
     "t.csv:1: column 1: the identifier \"3000000000\" is beyond the 32-bit "
     "integers collect reads an identifier into (or give --id none)",
     "", ""},
    {"WordInTheFirstRow", "id,w,a\nx,1,2\n", {}, 1,
     "t.csv:2: column 1 (id): the identifier \"x\" is not a number: collect "
     "cannot read it; if the column holds text, give the identifier's column "
     "with --id (--id none numbers the rows)",
     "", ""},
    {"WordsOnBothFirstLines", "id,w,a\nx,y,z\n", {}, 1,
     "t.csv:1: column 1: the identifier \"id\" is not a number: collect "
     "cannot read it; if the column holds text, give the identifier's column "
     "with --id (--id none numbers the rows) (a line of column names needs "
     "--header)",
     "", ""},
    {"TextColumnBesideTheNumbers", "note,id,w,a\nfirst,1,1,2\n",
     with_columns("2", "3", "4"), 0, "", "1 1 0\n", "1\n1\n2\n"},
    {"RowOfOtherLength", "1,1,1,2\n2,1,1\n", {}, 1,
     "t.csv:2: 3 cells, but the first line has 4"
     ": every row needs a cell for each column (an empty one for a "
     "missing value); if the separator is not the table's, give "
     "--separator", "", ""},
    {"TextAfterClosingQuote", "1,\"1\"x,2\n", {}, 1,
     "t.csv:1: a quoted cell is followed by text before the next separator: "
     "quote the whole cell, each quote inside it written twice",
     "", ""},
    {"QuoteNeverClosed", "1,1,2\n2,\"1,2\n", {}, 1,
     "t.csv:2: a quoted cell is never closed: end it with a quote (one "
     "inside a quoted cell is written twice)", "", ""},
    {"OnlyHeader", "id,w,a\n", {}, 1,
     "t.csv: no rows: write a row of values under the line of column "
     "names, if there is one",
     "", ""},
    {"EmptyTable", "", {}, 1,
     "t.csv: no rows: write a row of values under the line of column "
     "names, if there is one",
     "", ""},
    {"OnlyBlankLines", "\n \n", {}, 1,
     "t.csv: no rows: write a row of values under the line of column "
     "names, if there is one",
     "", ""},
    // Rows after the first, which most tables make of plain numbers and
    // single separators, take a shorter way; what it does not take goes the
    // long way.
    {"LaterRowTrailingSeparator", "1,1,1\n2,1,1\n3,1,\n", {}, 1,
     "t.csv:3: column 3: the cell is empty; --empty VALUE says what an "
     "empty cell stands for",
     "", ""},
    {"LaterRowEmptyCellInside", "1,1,1,1\n2,1,,1\n", {}, 1,
     "t.csv:2: column 3: the cell is empty; --empty VALUE says what an empty "
     "cell stands for",
     "", ""},
    {"LaterRowTooManyCells", "1,1,1\n2,1,1,1\n", {}, 1,
     "t.csv:2: 4 cells, but the first line has 3"
     ": every row needs a cell for each column (an empty one for a "
     "missing value); if the separator is not the table's, give "
     "--separator", "", ""},
    {"LaterRowDecimalComma", "1;1;1\n2;1;1,5\n", {}, 1,
     "t.csv:2: column 3: \"1,5\" has a decimal comma: collect reads 1; write "
     "1.5 (the decimal separator is a full stop), or give --decimal-comma",
     "", ""},
    {"LaterRowIdentifierWithFraction", "1,1,1\n2.5,1,1\n", {}, 1,
     "t.csv:2: column 1: the identifier \"2.5\" is not an integer: collect "
     "would read 2; an identifier must be an integer (or give --id none)",
     "", ""},
    {"LaterRowsTheLongWay", "1,1,1\n1234567890,1,1e300\n2.0,1,\"3\"\n",
     {}, 0, "", "3 1 0\n", "1\n1\n1\n1234567890\n1\n1e300\n2.0\n1\n3\n"},
    {"LaterRowsWithBlankRuns", "1 1 1\n2  1 1\n 3 1 1\n", {}, 0, "",
     "3 1 0\n", "1\n1\n1\n2\n1\n1\n3\n1\n1\n"},
    {"LaterRowsNumbered", "0.5,1\n1.5,3\n2,4\n", with_columns("none", "", ""),
     0, "", "3 1 0\n", "1\n0.5\n1\n2\n1.5\n3\n3\n2\n4\n"},
    // Choices the table cannot meet are usage errors.
    {"TooFewColumns", "1,2\n", {}, 2,
     "collect-table: t.csv: the table has 2 columns; a row needs at least one "
     "value: give --values, or --id none if no column is the identifier",
     "", ""},
    {"SplitTooLarge", "1,2,3\n", with_columns("", "", "", 2), 2,
     "collect-table: t.csv: --split 2 is more than the 1 value: give at most 1",
     "", ""},
    {"UnknownName", "id,w,a\n1,2,3\n", with_columns("", "weight", ""), 2,
     "collect-table: t.csv: --weight: no column is named weight; the columns are "
     "id, w, a",
     "", ""},
    // Missing-value texts stand for an empty cell, wherever the row is read.
    {"MissingTextsGivenEmptysValue",
     "id,w,a,b\n1,1,NA,2\n2,NULL,-,\"NA\"\n3,1,4,5\n",
     with_missing({"NA", "NULL", "-"}, "0"), 0, "", "3 2 0\n",
     "1\n1\n0\n2\n2\n0\n0\n0\n3\n1\n4\n5\n"},
    {"MissingTextMatchesTheWholeCell", "1,1, NA \n2,1,NAx\n",
     with_missing({"NA"}, "0"), 1,
     "t.csv:2: column 3: \"NAx\" is not a number: collect cannot read it; "
     "give --na NAx if it marks a missing value; if the column holds text, "
     "leave it out with --values or --exclude",
     "", ""},
    {"MissingNaNIsMissing", "1,1,NaN\n2,1,3\n", with_missing({"NaN"}, "0"), 0,
     "", "2 1 0\n", "1\n1\n0\n2\n1\n3\n"},
    // A missing-value text that is a plain number must not pass as one
    // in a later row of plain numbers.
    {"MissingNumberInALaterRow", "1,1,2\n2,1,-999\n",
     with_missing({"-999"}, "0"), 0, "", "2 1 0\n", "1\n1\n2\n2\n1\n0\n"},
    // ... and numbers that hold its text stay what they are.
    {"MissingNumberWithinNumbers", "1,1,-9990\n2,1,-999\n3,1,-999.5\n",
     with_missing({"-999"}, "0"), 0, "", "3 1 0\n",
     "1\n1\n-9990\n2\n1\n0\n3\n1\n-999.5\n"},
    {"MissingNumberInFixedWidths",
     "   1   1 -9990\n   2   1  -999\n   3   1-999.5\n",
     [] {
       ConvertOptions options = with_widths("4,4,6", "0");
       options.missing = {"-999"};
       return options;
     }(),
     0, "", "3 1 0\n", "1\n1\n-9990\n2\n1\n0\n3\n1\n-999.5\n"},
    {"MissingWithoutEmpty", "id,w,a\n1,1,2\n2,1,NA\n", with_missing({"NA"}),
     1,
     "t.csv:3: column 3 (a): \"NA\" is a missing value (--na); --empty VALUE "
     "says what a missing value stands for",
     "", ""},
    {"MissingIdentifier", "1,1,2\nNA,1,2\n", with_missing({"NA"}, "0"), 1,
     "t.csv:2: column 1: the identifier \"NA\" is a missing value (--na), but "
     "every row needs an identifier (or give --id none)",
     "", ""},
    {"MissingTextInAColumnNotWritten", "note,id,w,a\nNA,1,1,2\n",
     [] {
       ConvertOptions options = with_missing({"NA"});
       options.columns = {"id", "w", "a", ""};
       return options;
     }(),
     0, "", "1 1 0\n", "1\n1\n2\n"},
    // A row of missing values under the line of names leaves it names.
    {"MissingBelowTheNames", "id,w,a\n1,NA,NA\n", with_missing({"NA"}, "1"),
     0, "", "1 1 0\n", "1\n1\n1\n"},
    {"MissingInAFirstRowOfData", "1,1,NA\n2,1,3\n", with_missing({"NA"}, "0"),
     0, "", "2 1 0\n", "1\n1\n0\n2\n1\n3\n"},
    // A comma in a number is its point; the comma separates no cells.
    {"DecimalCommaSemicolons",
     "id;w;a;b\r\n1;0,5;1,5;-2,5e-3\r\n2;1,5;NA;3\r\n",
     with_decimal_comma({"NA"}), 0, "", "2 2 0\n",
     "1\n0.5\n1.5\n-2.5e-3\n2\n1.5\n0\n3\n"},
    // Later rows of plain numbers take the shorter way, commas read as
    // points; what it does not take goes the long way.
    {"DecimalCommaLaterRows", "1;0,5;2\n2;1,5;-3,25e1\n3;1;4\n",
     with_decimal_comma(), 0, "", "3 1 0\n",
     "1\n0.5\n2\n2\n1.5\n-3.25e1\n3\n1\n4\n"},
    {"DecimalCommaTwoCommasInALaterRow", "1;1;2\n2;1;1,2,3\n",
     with_decimal_comma(), 1,
     "t.csv:2: column 3: \"1,2,3\" holds a comma: collect reads only what "
     "stands before it; write one number per cell",
     "", ""},
    // Rows longer than the sixteen bytes the commas are turned at a time.
    {"DecimalCommaLongRows",
     "1;0,5;1,25;-2,5e-3;12345,678;0,001\n2;1;2,5;3,5;4,5;5,5\n",
     with_decimal_comma(), 0, "", "2 4 0\n",
     "1\n0.5\n1.25\n-2.5e-3\n12345.678\n0.001\n2\n1\n2.5\n3.5\n4.5\n5.5\n"},
    {"DecimalPointPastTheFirstSixteenBytes",
     "1;0,5;1,25;-2,5e-3;12345,678;0,001\n2;0,5;1,25;-2,5e-3;12345.678;0,001\n",
     with_decimal_comma(), 1,
     "t.csv:2: column 5: \"12345.678\" has a point, but with --decimal-comma "
     "the decimal separator is the comma: write 12345678 if the point groups "
     "thousands, 12345,678 if it is a decimal point (the table then mixes "
     "both)",
     "", ""},
    {"DecimalCommaBlanks", "1 0,5 2\n2 1 3,25\n", with_decimal_comma(), 0, "",
     "2 1 0\n", "1\n0.5\n2\n2\n1\n3.25\n"},
    {"DecimalCommaTabs", "1\t0,5\t2,0\n", with_decimal_comma(), 0, "",
     "1 1 0\n", "1\n0.5\n2.0\n"},
    {"DecimalCommaNotASeparator", "1,5\n", with_decimal_comma(), 2,
     "collect-table: t.csv: the table has 1 column; a row needs a weight and "
     "at least one value: if the table is not cut at its separator, give --separator",
     "", ""},
    {"DecimalPointInALaterRow", "1;1;1,5\n2;1;2.5\n", with_decimal_comma(), 1,
     "t.csv:2: column 3: \"2.5\" has a point, but with --decimal-comma the "
     "decimal separator is the comma: the table mixes both; write 2,5",
     "", ""},
    {"DecimalPointOfPlainNumbers", "1;1;1\n2;1;2.5\n", with_decimal_comma(), 1,
     "t.csv:2: column 3: \"2.5\" has a point, but with --decimal-comma the "
     "decimal separator is the comma: the table mixes both; write 2,5",
     "", ""},
    {"ThousandsPoint", "id;w;a\n1;1;1.234,5\n", with_decimal_comma(), 1,
     "t.csv:2: column 3 (a): \"1.234,5\" has a point that groups thousands, "
     "which collect cannot read; write 1234,5",
     "", ""},
    {"DecimalCommaNotANumber", "1;1;1,5x\n", with_decimal_comma(), 1,
     "t.csv:1: column 3: \"1,5x\" with its comma as a point: \"1.5x\" is not "
     "a number: collect cannot read it; if the column holds text, leave it "
     "out with --values or --exclude",
     "", ""},
    {"DecimalCommaIdentifier", "1,0;1;2\n", with_decimal_comma(), 0, "",
     "1 1 0\n", "1.0\n1\n2\n"},
    {"DecimalCommaQuotedInACsv", "1,\"0,5\",\"2,5\"\n",
     [] {
       ConvertOptions options = with_decimal_comma();
       options.separator_given = true;
       return options;
     }(),
     0, "", "1 1 0\n", "1\n0.5\n2.5\n"},
    // Fixed-width rows of numbers are written where they stand, each field
    // cut at its end however its neighbour touches it; a row that holds
    // anything else goes the long way, and both write the same.
    {"FixedWidthsTouching", "   1   0.5  -1.5\n   2  1.25-2.5e3\n",
     with_widths("4,6,6"), 0, "", "2 1 0\n", "1\n0.5\n-1.5\n2\n1.25\n-2.5e3\n"},
    {"FixedWidthsIdentifierInExponentForm",
     "1.0E+03   0.5 -1\n2.0E+03  1.25-2e1\n", with_widths("7,6,4"), 0, "",
     "2 1 0\n", "1.0E+03\n0.5\n-1\n2.0E+03\n1.25\n-2e1\n"},
    {"FixedWidthsBlankAndShortFields",
     "   1   0.5   2.5\n   2      \t  -3\n   3   1.5\n", with_widths("4,6,6", "0"),
     0, "", "3 1 0\n", "1\n0.5\n2.5\n2\n0\n-3\n3\n1.5\n0\n"},
    {"FixedWidthsTextPastTheFields", "   1   0.5   2.5\n   2   0.5   2.5 x\n",
     with_widths("4,6,6"), 1,
     "t.csv:2: text past the last field, from byte 18 (the fields of "
     "--widths end at byte 16: give a width for every column)",
     "", ""},
    {"FixedWidthsNotANumber", "   1   0.5   2.5\n   2   0.5  2.5x\n",
     with_widths("4,6,6"), 1,
     "t.csv:2: column 3: \"2.5x\" is not a number: collect cannot read it; "
     "if the column holds text, leave it out with --values or --exclude",
     "", ""},
    {"ExcludedColumns", "id,w,note,a,b\n1,2,x,3,4\n",
     [] {
       ConvertOptions options;
       options.columns.exclude = "note";
       return options;
     }(),
     0, "", "1 2 0\n", "1\n2\n3\n4\n"},
};

// Keeps failure output to the case's name; the tables and outputs would otherwise be dumped as
// bytes.
void PrintTo(const ConvertCase& c, std::ostream* out) { *out << c.name; }

class Convert : public ::testing::TestWithParam<ConvertCase> {};

// Runs a case twice, and both runs must agree with the same expectations, as the size of a read
// may not change the result.
TEST_P(Convert, WritesTheRowsOrNamesTheFault) {
  const ConvertCase& c = GetParam();
  // With 7 bytes to a read, a cell such as "1.000000000000000000e+03" of 24 characters is spread
  // over at least four reads; SIZE_MAX hands the table over whole.
  for (size_t chunk : {size_t{7}, SIZE_MAX}) {
    // Source and sink are made anew for each size: the first run has used up the source, and the
    // sink only appends.
    MemorySource source(c.table, chunk);
    StringSink sink;
    ConvertResult result = convert_table(&source, "t.csv", c.options, &sink);
    EXPECT_EQ(result.status, c.status) << chunk;
    EXPECT_EQ(result.message, c.message) << chunk;
    // A refused table has no outputs to compare, and what the sink holds by then is left open.
    if (c.status != 0) continue;
    EXPECT_EQ(result.control, c.control) << chunk;
    EXPECT_EQ(sink.text, c.data) << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Convert, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<ConvertCase>& info) {
      // Becomes part of the test's full name, so a single case can be picked with a filter.
      return std::string(info.param.name);
    });

TEST(ConvertFailures, AFailingSinkIsReported) {
  MemorySource source("1,2,3\n");
  StringSink sink;
  // Set before the conversion starts, so the very first write fails.
  sink.fail_ = true;
  ConvertResult result = convert_table(&source, "t.csv", {}, &sink);
  // A sink that fails shares the status of a refused table; the error number below is what tells
  // the two apart.
  EXPECT_EQ(result.status, kStatusDataError);
  // The sink's own number has to arrive unchanged, so that the caller can say why the write
  // failed.
  EXPECT_EQ(result.write_error, 28);
}

TEST(ConvertFailures, AFailingReadIsReported) {
  MemorySource source("1,2,3\n");
  // The 5 is EIO on Linux, and its system text "Input/output error" ends the message expected
  // below.
  source.fail_read(1, 5);
  StringSink sink;
  ConvertResult result = convert_table(&source, "t.csv", {}, &sink);
  EXPECT_EQ(result.status, kStatusDataError);
  // No line or column is named, because the fault lies in the reading and not in a cell.
  EXPECT_EQ(result.message, "t.csv: cannot read the table: Input/output error");
}

// A data file of many pieces handed to the sink keeps every row, in order,
// on each road a row may take there.
TEST(ConvertFailures, LargeTablesArriveWhole) {
  struct Form {
    const char* name;
    ConvertOptions options;
    const char* row;  // with the row's number in front
    const char* data;  // the row's lines, after its number
  };
  const Form forms[] = {
      {"csv", {}, ",0.125,2.5,-3", "0.125\n2.5\n-3\n"},
      {"csv, rows numbered", with_columns("none", "", ""), "", ""},
      {"fixed width", with_widths("7,7,5,4"), "  0.125  2.5  -3",
       "0.125\n2.5\n-3\n"},
      {"fixed width, touching", with_widths("7,7,5,4"), "  0.125-2.50  -3",
       "0.125\n-2.50\n-3\n"},
  };
  for (const Form& form : forms) {
    std::string table, data;
    for (int row = 1; row <= 150000; ++row) {
      std::string number = std::to_string(row);
      if (form.options.widths.given) number.insert(0, 7 - number.size(), ' ');
      if (form.options.columns.id == std::string("none")) {
        table += "0.5," + number + "\n";
        data += std::to_string(row) + "\n0.5\n" + number + "\n";
      } else {
        table += number + form.row + "\n";
        data += std::to_string(row) + "\n" + form.data;
      }
    }
    MemorySource source(table, 4096);
    StringSink sink;
    ConvertResult result = convert_table(&source, "t.csv", form.options, &sink);
    ASSERT_EQ(result.status, 0) << form.name << ": " << result.message;
    EXPECT_EQ(result.rows, 150000) << form.name;
    EXPECT_GT(sink.writes, 1) << form.name;
    EXPECT_EQ(sink.text, data) << form.name;
  }
}

// A fixed-width table of many batches, each written on a thread of its
// own, keeps its rows in order where some lines go the long way (an empty
// field, a missing-value text), and names the line of a refusal in a late
// batch.
TEST(ConvertFailures, FixedWidthBatchesKeepTheRowsInOrder) {
  const int kRows = 300000;
  std::string table, data;
  for (int row = 1; row <= kRows; ++row) {
    std::string number = std::to_string(row);
    number.insert(0, 7 - number.size(), ' ');
    // Now and then an empty field or one of -999, for --empty and --na,
    // and a number that holds -999 as it stands.
    const char* field = row % 70001 == 0   ? "     "
                        : row % 50003 == 0 ? " -999"
                        : row % 40009 == 0 ? "-9990"
                                           : "-2.50";
    const std::string written = row % 70001 == 0 || row % 50003 == 0
                                    ? std::string("0")
                                    : std::string(field);
    table += number + "  0.125" + field + "  -3\n";
    data += std::to_string(row) + "\n0.125\n" + written + "\n-3\n";
  }
  ConvertOptions missing = with_widths("7,7,5,4", "0");
  missing.missing = {"-999"};
  {
    MemorySource source(table, 65536);
    StringSink sink;
    ConvertResult result = convert_table(&source, "t.txt", missing, &sink);
    ASSERT_EQ(result.status, 0) << result.message;
    EXPECT_EQ(result.rows, kRows);
    EXPECT_EQ(sink.text, data);
  }
  // A cell that is no number, late in the table.
  const size_t at = table.find("\n 250000") + 1 + 14;
  table.replace(at, 5, "2.5x0");
  MemorySource source(table, 65536);
  StringSink sink;
  ConvertResult result =
      convert_table(&source, "t.txt", with_widths("7,7,5,4", "0"), &sink);
  EXPECT_EQ(result.status, kStatusDataError);
  EXPECT_EQ(result.message.rfind("t.txt:250000: column 3", 0), 0u)
      << result.message;
}

// A numeric missing-value text is found at every place in a long line of
// plain numbers, not only where a line's first bytes hold it.
TEST(ConvertFailures, ANumericMissingTextIsFoundAnywhereInALine) {
  for (int place = 0; place < 24; ++place) {
    // The first row is read the long way, as it tells the table's form.
    std::string table = "1,1", data = "1\n1\n";
    for (int k = 0; k < 24; ++k) {
      table += ",5";
      data += "5\n";
    }
    table += "\n2,1";
    data += "2\n1\n";
    for (int k = 0; k < 24; ++k) {
      // Values of 1 to 3 bytes, so that the text's place moves by one.
      const std::string value = k == place ? "-999" : std::string(1 + k % 3, '7');
      table += "," + value;
      data += (k == place ? "0" : value) + "\n";
    }
    MemorySource source(table + "\n");
    StringSink sink;
    ConvertResult result =
        convert_table(&source, "t.csv", with_missing({"-999"}, "0"), &sink);
    ASSERT_EQ(result.status, 0) << place << ": " << result.message;
    EXPECT_EQ(sink.text, data) << place;
  }
}

// A write that fails after others succeeded is the result, and nothing more
// is handed to the sink after it.
TEST(ConvertFailures, AFailingLaterWriteEndsTheWriting) {
  std::string table;
  for (int row = 1; row <= 200000; ++row)
    table += std::to_string(row) + ",0.125,2.5,-3\n";
  MemorySource source(table);
  StringSink sink;
  sink.fail_at_write = 2;
  ConvertResult result = convert_table(&source, "t.csv", {}, &sink);
  EXPECT_EQ(result.status, kStatusDataError);
  EXPECT_EQ(result.write_error, 28);
  EXPECT_EQ(sink.writes, 2);
  EXPECT_FALSE(sink.text.empty());
}

}  // namespace
}  // namespace collect::table
