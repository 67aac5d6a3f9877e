// Fixed-width fields: the width lists of --widths, the ends read off a
// line of right-aligned names, and lines cut at the ends, with touching
// numbers, blank and missing fields and text past the last field; the rows
// of a table read through the table reader's lines.
#include "table/fixed_width.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "input/memory_source.h"

namespace collect::table {
namespace {

using Ends = std::vector<size_t>;

struct WidthsCase {
  const char* text;
  Ends ends;
  std::string error;  // "" when the list is read
};

const WidthsCase kWidths[] = {
    {"6,12,12", {6, 18, 30}, ""},
    {"6,12*3", {6, 18, 30, 42}, ""},
    {"2*2,1", {2, 4, 5}, ""},
    {"11", {11}, ""},
    {"", {}, "--widths : \"\" is no width: say auto, or widths in bytes such as "
             "6,12*9 (9 fields of 12)"},
    {"6,,12", {}, "--widths 6,,12: \"\" is no width: say auto, or widths in "
                  "bytes such as 6,12*9 (9 fields of 12)"},
    {"0,5", {}, "--widths 0,5: \"0\" is no width: say auto, or widths in bytes "
                "such as 6,12*9 (9 fields of 12)"},
    {"12*0", {}, "--widths 12*0: \"12*0\" is no width: say auto, or widths in "
                 "bytes such as 6,12*9 (9 fields of 12)"},
    {"6,-2", {}, "--widths 6,-2: \"-2\" is no width: say auto, or widths in "
                 "bytes such as 6,12*9 (9 fields of 12)"},
    {"5*1048576,1", {}, "--widths 5*1048576,1: more than 1048576 fields"},
};

TEST(ParseWidths, ListsAndTheirFaults) {
  for (const WidthsCase& c : kWidths) {
    FieldWidths widths;
    EXPECT_EQ(parse_widths(c.text, &widths), c.error) << c.text;
    EXPECT_TRUE(widths.given);
    EXPECT_FALSE(widths.automatic);
    if (c.error.empty()) {
      EXPECT_EQ(widths.ends, c.ends) << c.text;
    }
  }
  FieldWidths automatic;
  EXPECT_EQ(parse_widths("auto", &automatic), "");
  EXPECT_TRUE(automatic.automatic);
}

TEST(EndsOfNames, EachNameEndsItsColumn) {
  EXPECT_EQ(ends_of_names("    id           w           a"), (Ends{6, 18, 30}));
  EXPECT_EQ(ends_of_names("id\tw  x  "), (Ends{2, 4, 7}));
  // A comment mark is no column; a "#" that starts a name is one.
  EXPECT_EQ(ends_of_names("#   id     w"), (Ends{6, 12}));
  EXPECT_EQ(ends_of_names("#id     w"), (Ends{3, 9}));
  EXPECT_EQ(ends_of_names("   "), Ends{});
}

struct CutCase {
  const char* name;
  std::string line;
  Ends ends;
  std::vector<std::string> cells;
  size_t past;  // npos when nothing stands past the fields
};

constexpr size_t kNone = std::string_view::npos;

const CutCase kCuts[] = {
    {"TouchingNumbers", "2.82051E-01-1.77880E-09", {11, 23},
     {"2.82051E-01", "-1.77880E-09"}, kNone},
    {"BlanksAroundDropped", "  1000 0.5\t 12  ", {6, 12, 16}, {"1000", "0.5", "12"},
     kNone},
    {"BlankField", "     1            -2.5", {6, 12, 22}, {"1", "", "-2.5"}, kNone},
    {"ShortLineLeavesEmptyFields", "     1  2", {6, 9, 12, 15}, {"1", "2", "", ""},
     kNone},
    {"LineEndsInsideAField", "     1  2.", {6, 12}, {"1", "2."}, kNone},
    {"BlanksPastTheFields", "  1  2     ", {3, 6}, {"1", "2"}, kNone},
    {"TextPastTheFields", "  1  2 x", {3, 6}, {"1", "2"}, 7},
    {"BlankInsideAFieldStays", " 1 2  3", {4, 7}, {"1 2", "3"}, kNone},
};

class Cut : public ::testing::TestWithParam<CutCase> {};

TEST_P(Cut, CellsAtTheEnds) {
  const CutCase& c = GetParam();
  std::vector<std::string_view> cells;
  EXPECT_EQ(cut_fields(c.line, c.ends, &cells), c.past);
  EXPECT_EQ(std::vector<std::string>(cells.begin(), cells.end()), c.cells);
}

INSTANTIATE_TEST_SUITE_P(Lines, Cut, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<CutCase>& info) {
                           return std::string(info.param.name);
                         });

// Each row as "LINE:cell|cell", then the status that ended the reading.
std::vector<std::string> rows_of(const std::string& bytes, const std::string& widths,
                                 size_t chunk) {
  FieldWidths fields;
  EXPECT_EQ(parse_widths(widths, &fields), "");
  MemorySource source(bytes, chunk);
  TableReader reader(&source);
  FixedWidthRows rows(fields);
  std::vector<std::string> texts;
  TableRow row;
  RowStatus status;
  while ((status = rows.next_row(&reader, &row)) == RowStatus::kRow) {
    std::string text = std::to_string(row.line) + ":";
    for (size_t k = 0; k < row.cells.size(); ++k) {
      if (k > 0) text += '|';
      text.append(row.cells[k]);
    }
    texts.push_back(text);
  }
  if (status == RowStatus::kPastLastField)
    texts.push_back("past at line " + std::to_string(row.fault_line) + ", byte " +
                    std::to_string(rows.past_at()) + " of " +
                    std::to_string(rows.fields_end()));
  else if (status != RowStatus::kEnd)
    texts.push_back("failed");
  return texts;
}

TEST(FixedWidthRows, LinesOfATable) {
  const struct {
    std::string bytes;
    const char* widths;
    std::vector<std::string> rows;
  } cases[] = {
      {"    id     w\r\n     1   0.5\r\n\r\n  \n     2 -1.25\n", "auto",
       {"1:id|w", "2:1|0.5", "5:2|-1.25"}},
      {"\xEF\xBB\xBF  1 2\n  3 4", "3,2", {"1:1|2", "2:3|4"}},
      {"  1 2\n  3 4 5\n", "3,2", {"1:1|2", "past at line 2, byte 7 of 5"}},
      {"# id  w\n  1  2\n", "auto", {"1:id|w", "2:1|2"}},
  };
  for (const auto& c : cases)
    for (size_t chunk : {size_t{1}, size_t{3}, SIZE_MAX})
      EXPECT_EQ(rows_of(c.bytes, c.widths, chunk), c.rows) << c.bytes;
}

}  // namespace
}  // namespace collect::table
