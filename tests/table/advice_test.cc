// What a refusal of a cell advises: the option that fits the column's
// role and the text, shown as the table holds it.
#include "table/advice.h"

#include <string>

#include "gtest/gtest.h"

namespace collect::table {
namespace {

// The cell's text and the table's own text start out equal here. A case in which they differ, such
// as a decimal comma rewritten as a point, overwrites table_text on the returned value. Unless a
// case says otherwise, the cell stands in a value column of a comma-separated table.
RefusedCell cell(CellVerdict verdict, std::string_view text,
                 ColumnRole role = ColumnRole::kValue,
                 Separator separator = Separator::kComma) {
  RefusedCell refused;
  refused.verdict = verdict;
  refused.text = text;
  refused.table_text = text;
  refused.role = role;
  refused.separator = separator;
  return refused;
}

TEST(Advice, PointsAtTheOptionThatHelps) {
  // An empty text with "NA" in the table is a missing value marked by a word. The message must
  // quote the "NA", while EmptyIdentifier below, empty in both fields, must be told only that the
  // identifier is empty.
  RefusedCell missing = cell(CellVerdict::kEmpty, "");
  missing.table_text = "NA";
  // Copied after table_text is set, so it carries the "NA" too and differs in its role alone.
  RefusedCell missing_id = missing;
  missing_id.role = ColumnRole::kIdentifier;
  RefusedCell rewritten = cell(CellVerdict::kNotNumber, "1.5x");
  rewritten.table_text = "1,5x";
  // The advice hangs on role and text together. "NA" and "n a" draw the --na hint in a value or
  // weight column, but "Oslo" as an identifier and a text with a line end do not. "12 rue Haute"
  // is told about text columns, while "1 2", made of numbers alone, is not. "1;2" draws the
  // separator hint in place of the column hint.
  const struct {
    const char* name;
    RefusedCell cell;
    const char* said;
  } cases[] = {
      {"WordAsValue", cell(CellVerdict::kNotNumber, "NA"),
       "\"NA\" is not a number: collect cannot read it; give --na NA if it "
       "marks a missing value; if the column holds text, leave it out with "
       "--values or --exclude"},
      {"WordAsWeight", cell(CellVerdict::kNotNumber, "n a", ColumnRole::kWeight),
       "\"n a\" is not a number: collect cannot read it; give --na 'n a' if "
       "it marks a missing value; if the column holds text, give the "
       "weight's column with --weight"},
      {"WordAsIdentifier",
       cell(CellVerdict::kNotNumber, "Oslo", ColumnRole::kIdentifier),
       "the identifier \"Oslo\" is not a number: collect cannot read it; if "
       "the column holds text, give the identifier's column with --id (--id "
       "none numbers the rows)"},
      {"TextWithALineEnd", cell(CellVerdict::kNotNumber, "first\nsecond"),
       "\"first\\nsecond\" is not a number: collect cannot read it; if the "
       "column holds text, leave it out with --values or --exclude"},
      {"TextStartingWithANumber", cell(CellVerdict::kHoldsBlank, "12 rue Haute"),
       "\"12 rue Haute\" holds a blank: collect reads only \"12\"; write one "
       "number per cell; if the column holds text, leave it out with "
       "--values or --exclude"},
      {"NumbersWithABlank", cell(CellVerdict::kHoldsBlank, "1 2"),
       "\"1 2\" holds a blank: collect reads only \"1\"; write one number per "
       "cell"},
      {"WrongSeparator", cell(CellVerdict::kNotNumber, "1;2"),
       "\"1;2\" is not a number: collect cannot read it; if the table is "
       "semicolon-separated, give --separator semicolon"},
      {"DecimalComma",
       cell(CellVerdict::kDecimalComma, "2,5", ColumnRole::kValue, Separator::kTab),
       "\"2,5\" has a decimal comma: collect reads 2; write 2.5 (the decimal "
       "separator is a full stop), or give --decimal-comma"},
      {"TooLarge", cell(CellVerdict::kTooLarge, "1e999"),
       "\"1e999\" is beyond the largest binary64: collect stops with 64; "
       "write a number below 1.8e308 in magnitude"},
      {"Missing", missing,
       "\"NA\" is a missing value (--na); --empty VALUE says what a missing "
       "value stands for"},
      {"MissingIdentifier", missing_id,
       "the identifier \"NA\" is a missing value (--na), but every row needs "
       "an identifier (or give --id none)"},
      {"EmptyIdentifier", cell(CellVerdict::kEmpty, "", ColumnRole::kIdentifier),
       "the identifier is empty, but every row needs one (or give --id none)"},
      {"Rewritten", rewritten,
       "\"1,5x\" with its comma as a point: \"1.5x\" is not a number: collect "
       "cannot read it; if the column holds text, leave it out with --values "
       "or --exclude"},
  };
  // The whole message is compared, so a change of wording in explain_refusal needs the same change
  // here.
  for (const auto& c : cases) EXPECT_EQ(explain_refusal(c.cell), c.said) << c.name;
}

// A plain word comes back as it is, and one with a blank or parentheses comes back in single
// quotes. An empty result means there is no word to offer: the text holds an apostrophe or a tab,
// is empty, or is too long, as the 21 letters here are.
TEST(Advice, ShellWords) {
  const struct {
    const char* text;
    const char* word;
  } cases[] = {
      {"NA", "NA"},     {"-", "-"},         {"n/a", "n/a"},
      {"N A", "'N A'"}, {"(null)", "'(null)'"}, {"it's", ""},
      {"a\tb", ""},     {"", ""},           {"abcdefghijklmnopqrstu", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_word(c.text), c.word) << c.text;
}

}  // namespace
}  // namespace collect::table
