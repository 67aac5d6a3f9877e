// Choosing the identifier, weight and value columns by number, by name and
// by list, and the usage errors of a choice the table cannot meet.
#include "table/columns.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace collect::table {
namespace {

using Numbers = std::vector<int>;

// A choice and a table's shape, with either the layout or the error expected. Columns are numbered
// from 1 in the choice and in messages but from 0 in the layout.
struct LayoutCase {
  const char* name;
  ColumnChoice choice;
  std::vector<std::string> names;
  int count;
  // Empty means success. With an error the fields after it are fillers and are not compared.
  std::string error;
  int id, weight;
  Numbers values;
};

// In "ByName", "p,t" finds p at index 3 and t at index 2, so the values are {3, 2}.
const std::vector<std::string> kNames = {"station", "w", "t", "p", "h"};

// Values keep the order they were asked for: "3-4,2,5" gives {2, 3, 1, 4}. With the identifier
// "none" the weight moves to the first column, and the values begin at the second.
TEST(Columns, ResolvesChoices) {
  const LayoutCase cases[] = {
      {"Defaults", {}, {}, 4, "", 0, 1, {2, 3}},
      {"NoIdentifier", {"none", "", ""}, {}, 3, "", kNoColumn, 0, {1, 2}},
      {"WeightFirst", {"2", "1", ""}, {}, 4, "", 1, 0, {2, 3}},
      {"ByName", {"station", "w", "p,t"}, kNames, 5, "", 0, 1, {3, 2}},
      {"Ranges", {"", "", "3-4,2,5"}, {}, 5, "", 0, 1, {2, 3, 1, 4}},
      {"OneValue", {}, {}, 3, "", 0, 1, {2}},
      {"NoSuchNumber", {"", "", "3,9"}, {}, 5,
       "--values: there is no column 9 (the table has 5)", 0, 0, {}},
      {"NoSuchName", {"", "weight", ""}, kNames, 5,
       "--weight: no column is named weight", 0, 0, {}},
      {"NameWithoutHeader", {"station", "", ""}, {}, 5,
       "--id: the column station is chosen by name, but the table has no "
       "line of column names (give its number, or --header)", 0, 0, {}},
      {"BackwardRange", {"", "", "5-3"}, {}, 5,
       "--values: the range 5-3 runs backwards", 0, 0, {}},
      {"ZeroColumn", {"0", "", ""}, {}, 5,
       "--id: there is no column 0 (the table has 5)", 0, 0, {}},
      {"TooFewColumns", {}, {}, 2,
       "the table has 2 columns; a row needs at least one value", 0, 0, {}},
      {"OnlyOneColumn", {}, {}, 1,
       "the table has 1 column; a row needs a weight and at least one value",
       0, 0, {}},
  };
  for (const LayoutCase& c : cases) {
    Layout layout;
    // The count is passed beside the names because a table without a header has columns but no
    // names.
    EXPECT_EQ(resolve_layout(c.choice, c.names, c.count, &layout), c.error)
        << c.name;
    // A failed choice promises nothing about `layout`, so its fields are not looked at.
    if (!c.error.empty()) continue;
    EXPECT_EQ(layout.id, c.id) << c.name;
    EXPECT_EQ(layout.weight, c.weight) << c.name;
    EXPECT_EQ(layout.values, c.values) << c.name;
  }
}

TEST(Columns, LabelsNameTheColumnWhenTheTableDoes) {
  // The index 3 is counted from 0, hence "column 4" in the label.
  EXPECT_EQ(column_label(3, kNames), "column 4 (p)");
  EXPECT_EQ(column_label(3, {}), "column 4");
  // An empty name is treated like no name, which avoids a label ending in "()".
  EXPECT_EQ(column_label(1, {"a", ""}), "column 2");
}

}  // namespace
}  // namespace collect::table
