// Lines into cells: each separator, quoted cells, blanks around cells, the
// detection of the separator, and the lines of a table with its byte-order
// mark, CR LF line ends and quoted cells over a line end.
#include "table/table_lines.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "input/memory_source.h"

namespace collect::table {
namespace {

// Copies the cells into owned strings before the local Cells and scratch go out of scope, so the
// result can outlive both. The two flags are optional: a null pointer is skipped, and a non-null
// one is overwritten on each call, so no value carries over from an earlier line.
std::vector<std::string> cells_of(const std::string& line, Separator separator,
                                  bool* malformed = nullptr,
                                  bool* open = nullptr) {
  Cells cells;
  std::string scratch;
  split_cells(line, separator, &cells, &scratch);
  if (malformed) *malformed = cells.malformed;
  if (open) *open = cells.open_quote;
  return {cells.text.begin(), cells.text.end()};
}

using Texts = std::vector<std::string>;

// Comma, tab and semicolon keep empty cells: "1,,3," gives four, the last one empty, and an empty
// line gives one empty cell. With kBlank a run of spaces and tabs is a single separator and blanks
// at the ends add nothing, so a line of blanks gives no cells.
TEST(TableLines, SplitsEachKindOfLine) {
  const struct {
    const char* line;
    Separator separator;
    Texts cells;
  } cases[] = {
      {"1,2.5,3", Separator::kComma, {"1", "2.5", "3"}},
      {" 1 , 2 ,\t3 ", Separator::kComma, {"1", "2", "3"}},
      {"1,,3,", Separator::kComma, {"1", "", "3", ""}},
      {"", Separator::kComma, {""}},
      {"\"1.5\",\"a,b\",\"say \"\"hi\"\"\"", Separator::kComma,
       {"1.5", "a,b", "say \"hi\""}},
      {" \"2\" ,3", Separator::kComma, {"2", "3"}},
      {"1\t2\t\t4", Separator::kTab, {"1", "2", "", "4"}},
      {" 1 \t 2", Separator::kTab, {"1", "2"}},
      {"1;12,5;3", Separator::kSemicolon, {"1", "12,5", "3"}},
      {"  1.0e+00   2.5\t3  ", Separator::kBlank, {"1.0e+00", "2.5", "3"}},
      {"\"1 2\" 3", Separator::kBlank, {"1 2", "3"}},
      {"   ", Separator::kBlank, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(cells_of(c.line, c.separator), c.cells) << c.line;
}

// The two flags are separate: text right after a closing quote sets malformed, while a line that
// ends inside quotes sets open_quote. With kBlank the 2 directly after the quote is malformed,
// though a blank there would just start the next cell.
TEST(TableLines, MarksTextAfterAClosingQuoteAndAnOpenQuote) {
  bool malformed = false, open = false;
  cells_of("\"1\"x,2", Separator::kComma, &malformed, &open);
  EXPECT_TRUE(malformed);
  EXPECT_FALSE(open);
  cells_of("1,\"2", Separator::kComma, &malformed, &open);
  EXPECT_TRUE(open);
  cells_of("\"1\"2 3", Separator::kBlank, &malformed, &open);
  EXPECT_TRUE(malformed);
}

// A tab or semicolon wins over a comma, so "1;12,5;3" keeps 12,5 as one cell. Separators inside
// quotes do not count. Blanks beside a tab leave it a tab separator, but "a b\tc" has a space
// between texts and becomes kBlank, as does a line with a single cell.
TEST(TableLines, DetectsTheSeparatorFromTheFirstLine) {
  const struct {
    const char* line;
    Separator separator;
  } cases[] = {
      {"id,weight,a", Separator::kComma},
      {"id\tweight\ta,b", Separator::kTab},
      {"1;12,5;3", Separator::kSemicolon},
      {"1.0e+00 2.0e+00", Separator::kBlank},
      {"  1   0.5\t 2", Separator::kBlank},
      {"a b\tc", Separator::kBlank},
      {" 1 \t 2 ", Separator::kTab},
      {"\"a;b\",c", Separator::kComma},
      {"1", Separator::kBlank},
  };
  for (const auto& c : cases)
    EXPECT_EQ(detect_separator(c.line), c.separator) << c.line;
}

TEST(TableLines, SeparatorSpellings) {
  const struct {
    const char* text;
    bool ok;
    Separator separator;
  } cases[] = {
      {"comma", true, Separator::kComma},     {",", true, Separator::kComma},
      {"tab", true, Separator::kTab},         {"\t", true, Separator::kTab},
      {"semicolon", true, Separator::kSemicolon}, {";", true, Separator::kSemicolon},
      {"blank", true, Separator::kBlank},     {"space", true, Separator::kBlank},
      {" ", true, Separator::kBlank},         {"Comma", false, Separator::kComma},
      {"|", false, Separator::kComma},        {"", false, Separator::kComma},
  };
  for (const auto& c : cases) {
    Separator separator = Separator::kComma;
    EXPECT_EQ(parse_separator(c.text, &separator), c.ok) << c.text;
    // In rejected rows the separator column is only a filler and is not compared.
    if (c.ok) {
      EXPECT_EQ(separator, c.separator) << c.text;
    }
  }
}

// Every line of `bytes` with its number, quoted line ends joined.
std::vector<std::string> all_lines(const std::string& bytes, size_t chunk) {
  MemorySource source(bytes, chunk);
  TableLines lines;
  EXPECT_EQ(lines.attach(&source), 0);
  std::vector<std::string> out;
  std::string_view line;
  int64_t number = 0;
  int message = 0;
  // The number is set here and not by extend, so a joined line keeps the number of its first line.
  while ((message = lines.next(&line, &number)) == 0) {
    Cells cells;
    std::string scratch;
    split_cells(line, Separator::kComma, &cells, &scratch);
    // A quoted cell may run over several line ends, so the longer line is split again from its
    // start until the quote closes or extend returns nonzero.
    while (cells.open_quote && lines.extend(&line) == 0)
      split_cells(line, Separator::kComma, &cells, &scratch);
    out.push_back(std::to_string(number) + ":" + std::string(line));
  }
  // Any nonzero value ends the loop, so this check tells the expected end from another result.
  EXPECT_EQ(message, 24);
  return out;
}

TEST(TableLines, ReadsLinesWithMarkCrLfAndQuotedLineEnds) {
  const std::string table =
      "\xEF\xBB\xBFid,w\r\n1,\"a\r\nb\"\r\n\r\n2,3";
  // The lines must not depend on the chunk size.
  for (size_t chunk : {size_t{1}, size_t{3}, SIZE_MAX}) {
    EXPECT_EQ(all_lines(table, chunk),
              (Texts{"1:id,w", "2:1,\"a\nb\"", "4:", "5:2,3"}))
        << chunk;
  }
  // A mark later in the file is text.
  EXPECT_EQ(all_lines("1\n\xEF\xBB\xBF" "2\n", SIZE_MAX),
            (Texts{"1:1", "2:\xEF\xBB\xBF" "2"}));
}

// A lone CR counts as blank, but a comma does not, since it separates two empty cells.
TEST(TableLines, BlankLines) {
  for (const char* blank : {"", " ", "\t \r"}) EXPECT_TRUE(is_blank_line(blank));
  for (const char* text : {",", "1", " x "}) EXPECT_FALSE(is_blank_line(text));
}

}  // namespace
}  // namespace collect::table
