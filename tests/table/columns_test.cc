// Choosing the identifier, weight and value columns by number, by name and
// by list, and the usage errors of a choice the table cannot meet.
#include "table/columns.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace collect::table {
namespace {

using Numbers = std::vector<int>;

// One choice and the table it is applied to. An empty error means that the choice must resolve;
// otherwise id, weight and values are fillers that the test does not read.
struct LayoutCase {
  const char* name;
  // The four texts stand in the order id, weight, values, exclude, and an empty one leaves that
  // choice to the defaults.
  ColumnChoice choice;
  // Empty when the table has no line of column names, which is why count is given separately.
  std::vector<std::string> names;
  int count;
  std::string error;
  // Indexes from 0, while the user counts from 1: the choice "2" for the identifier must resolve
  // to 1.
  int id, weight;
  Numbers values;
};

const std::vector<std::string> kNames = {"station", "w", "t", "p", "h"};
const std::vector<std::string> kDashed = {"id", "w", "t", "p", "a-b"};
// Fourteen names, two more than an error message lists, so that the closing "and 2 more" is
// exercised.
const std::vector<std::string> kMany = {"c1", "c2", "c3", "c4",  "c5",
                                        "c6", "c7", "c8", "c9",  "c10",
                                        "c11", "c12", "c13", "c14"};

TEST(Columns, ResolvesChoices) {
  // By default the first column is the identifier, the second the weight and the rest values; with
  // --id none the weight moves to the first. A list keeps the user's order, so "p,t" gives 3, 2. A
  // dash is tried as a part of a name as well as a range: "p-a-b" has one cut with a known name on
  // both sides, p and a-b, and resolves. "a-b-c" can be cut into a and b-c or into a-b and c, so
  // it must be refused rather than guessed.
  const LayoutCase cases[] = {
      {"Defaults", {}, {}, 4, "", 0, 1, {2, 3}},
      {"NoIdentifier", {"none", "", "", ""}, {}, 3, "", kNoColumn, 0, {1, 2}},
      {"WeightFirst", {"2", "1", "", ""}, {}, 4, "", 1, 0, {2, 3}},
      {"ByName", {"station", "w", "p,t", ""}, kNames, 5, "", 0, 1, {3, 2}},
      {"Ranges", {"", "", "3-4,2,5", ""}, {}, 5, "", 0, 1, {2, 3, 1, 4}},
      {"OneValue", {}, {}, 3, "", 0, 1, {2}},
      {"NoSuchNumber", {"", "", "3,9", ""}, {}, 5,
       "--values: there is no column 9 (the table has 5)", 0, 0, {}},
      {"NoSuchName", {"", "weight", "", ""}, kNames, 5,
       "--weight: no column is named weight; the columns are station, w, t, "
       "p, h", 0, 0, {}},
      {"NameWithoutHeader", {"station", "", "", ""}, {}, 5,
       "--id: the column station is chosen by name, but the table has no "
       "line of column names (give its number, or --header)", 0, 0, {}},
      {"BackwardRange", {"", "", "5-3", ""}, {}, 5,
       "--values: the range 5-3 runs backwards", 0, 0, {}},
      {"ZeroColumn", {"0", "", "", ""}, {}, 5,
       "--id: there is no column 0 (the table has 5)", 0, 0, {}},
      {"TooFewColumns", {}, {}, 2,
       "the table has 2 columns; a row needs at least one value: give --values, or --id none if no column is the identifier",
       0, 0, {}},
      {"OnlyOneColumn", {}, {}, 1,
       "the table has 1 column; a row needs a weight and at least one value"
       ": if the table is not cut at its separator, give --separator",
       0, 0, {}},
      // Ranges of names run in table order; a name with a dash is a name.
      {"RangeOfNames", {"", "", "t-h", ""}, kNames, 5, "", 0, 1, {2, 3, 4}},
      {"RangeOfNameAndNumber", {"", "", "t-5,2", ""}, kNames, 5, "", 0, 1,
       {2, 3, 4, 1}},
      {"NameWithADash", {"", "", "a-b,t", ""}, kDashed, 5, "", 0, 1, {4, 2}},
      {"RangeToANameWithADash", {"", "", "p-a-b", ""}, kDashed, 5, "", 0, 1,
       {3, 4}},
      {"RangeOfNamesBackwards", {"", "", "h-t", ""}, kNames, 5,
       "--values: the range h-t runs backwards", 0, 0, {}},
      {"RangeToAnUnknownName", {"", "", "t-x9", ""}, kNames, 5,
       "--values: no column is named x9; the columns are station, w, t, p, h",
       0, 0, {}},
      {"RangeCutTwoWays", {"", "", "a-b-c", ""}, {"id", "w", "a", "b-c", "a-b", "c"},
       6, "--values: the range a-b-c can be cut at more than one dash; give "
       "its columns one by one", 0, 0, {}},
      {"ListOfManyNames", {"", "", "zz", ""}, kMany, 14,
       "--values: no column is named zz; the columns are c1, c2, c3, c4, c5, "
       "c6, c7, c8, c9, c10, c11, c12 and 2 more", 0, 0, {}},
      // All columns but the excluded ones, the identifier and the weight.
      {"Exclude", {"", "", "", "t,h"}, kNames, 5, "", 0, 1, {3}},
      {"ExcludeRangeAndTheWeight", {"", "", "", "w-p"}, kNames, 5, "", 0, 1, {4}},
      {"ExcludeEverything", {"", "", "", "3-5"}, {}, 5,
       "the table has 5 columns; a row needs at least one value: give --values, or --id none if no column is the identifier",
       0, 0, {}},
      {"ExcludeUnknown", {"", "", "", "q"}, kNames, 5,
       "--exclude: no column is named q; the columns are station, w, t, p, h",
       0, 0, {}},
  };
  for (const LayoutCase& c : cases) {
    // A new layout for each case, so that no result of an earlier one can satisfy the comparisons.
    Layout layout;
    EXPECT_EQ(resolve_layout(c.choice, c.names, c.count, &layout), c.error)
        << c.name;
    // After a refusal only the message counts; the contents of the layout are left unspecified.
    if (!c.error.empty()) continue;
    EXPECT_EQ(layout.id, c.id) << c.name;
    EXPECT_EQ(layout.weight, c.weight) << c.name;
    EXPECT_EQ(layout.values, c.values) << c.name;
  }
}

TEST(Columns, CommentMarkDropped) {
  // In a blank-separated table a lone "#" has become a field of its own, and dropping it moves the
  // names back over their columns. With other separators the "#" stands in a real column, whose
  // name becomes empty but keeps its place. A list of just "#" also keeps its one entry, and a "#"
  // anywhere but at the start of the first name is left alone.
  const struct {
    std::vector<std::string> names;
    bool blank_separated;
    std::vector<std::string> left;
  } cases[] = {
      {{"#", "a", "b"}, true, {"a", "b"}},
      {{"#a", "b"}, true, {"a", "b"}},
      {{"#  a", "b"}, false, {"a", "b"}},
      {{"#", "a"}, false, {"", "a"}},
      {{"#"}, true, {""}},
      {{"a#", "#b"}, true, {"a#", "#b"}},
      {{}, true, {}},
  };
  for (const auto& c : cases) {
    // The names are edited in place, so each case works on a copy.
    std::vector<std::string> names = c.names;
    drop_comment_mark(&names, c.blank_separated);
    // The list of the last case is empty and has no first name to show.
    EXPECT_EQ(names, c.left) << (c.names.empty() ? "" : c.names[0]);
  }
}

TEST(Columns, LabelsNameTheColumnWhenTheTableDoes) {
  // Index 3 is the user's column 4. The name is added only if there is one: with no names, or an
  // empty one, the number stands alone.
  EXPECT_EQ(column_label(3, kNames), "column 4 (p)");
  EXPECT_EQ(column_label(3, {}), "column 4");
  EXPECT_EQ(column_label(1, {"a", ""}), "column 2");
}

}  // namespace
}  // namespace collect::table
