// The table reader: rows cut into cells at each separator, quoted cells
// with doubled quotes and line ends inside, CR LF inside and outside
// quotes, the byte-order mark, blank lines, the physical line each row
// starts on, the faults of quoting, failed reads, and the separator found
// from the first row. Every table is read in reads of one byte, of three
// and whole, so that each place a read can end is crossed.
#include "table/table_lines.h"

#include <algorithm>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "input/memory_source.h"

namespace collect::table {
namespace {

using Texts = std::vector<std::string>;

constexpr size_t kChunks[] = {1, 3, SIZE_MAX};

// Each row of `bytes` as "LINE:cell|cell|...", then what ended the reading.
Texts rows_of(const std::string& bytes, Separator separator, size_t chunk,
              RowStatus* last) {
  MemorySource source(bytes, chunk);
  TableReader reader(&source);
  reader.set_separator(separator);
  Texts rows;
  TableRow row;
  RowStatus status;
  while ((status = reader.next_row(&row)) == RowStatus::kRow) {
    std::string text = std::to_string(row.line) + ":";
    for (size_t k = 0; k < row.cells.size(); ++k) {
      if (k > 0) text += '|';
      text += row.cells[k];
    }
    rows.push_back(text);
  }
  if (status != RowStatus::kEnd) rows.push_back("fault at " + std::to_string(row.fault_line));
  *last = status;
  return rows;
}

struct RowsCase {
  const char* name;
  std::string bytes;
  Separator separator;
  Texts rows;
};

const RowsCase kRowsCases[] = {
    {"CommaCells", "1,2.5,3\n", Separator::kComma, {"1:1|2.5|3"}},
    {"BlanksAroundCells", " 1 , 2 ,\t3 \n", Separator::kComma, {"1:1|2|3"}},
    {"EmptyCellsAndTrailingSeparator", "1,,3,\n", Separator::kComma,
     {"1:1||3|"}},
    {"QuotedCells", "\"1.5\",\"a,b\",\"say \"\"hi\"\"\"\n", Separator::kComma,
     {"1:1.5|a,b|say \"hi\""}},
    {"BlanksAroundAQuotedCell", " \"2\" ,3\n", Separator::kComma, {"1:2|3"}},
    {"EmptyQuotedCellIsARow", "\"\"\n1\n", Separator::kComma, {"1:", "2:1"}},
    {"QuoteInsideAnUnquotedCellIsText", "5\" pipe,2\n", Separator::kComma,
     {"1:5\" pipe|2"}},
    {"LineEndsInsideQuotes", "id,note\n1,\"a\nb\nc\"\n2,x\n", Separator::kComma,
     {"1:id|note", "2:1|a\nb\nc", "5:2|x"}},
    {"DoubledQuoteAcrossLines", "1,\"a\"\"\n\"\"b\"\n2,y\n", Separator::kComma,
     {"1:1|a\"\n\"b", "3:2|y"}},
    {"CrLfOutsideAndInsideQuotes", "id,w\r\n1,\"a\r\nb\"\r\n2,3\r\n",
     Separator::kComma, {"1:id|w", "2:1|a\r\nb", "4:2|3"}},
    {"LastLineWithoutLineEnd", "1,2\n3,4", Separator::kComma,
     {"1:1|2", "2:3|4"}},
    {"CrAtTheVeryEnd", "1,2\r\n3,4\r", Separator::kComma, {"1:1|2", "2:3|4"}},
    {"CrInsideARowIsText", "1\r2,3\n", Separator::kComma, {"1:1\r2|3"}},
    {"MarkAtTheStartDropped", "\xEF\xBB\xBFid,w\n1,2\n", Separator::kComma,
     {"1:id|w", "2:1|2"}},
    {"MarkLaterIsText", "1\n\xEF\xBB\xBF" "2\n", Separator::kComma,
     {"1:1", "2:\xEF\xBB\xBF" "2"}},
    {"ShortFileLikeAMark", "\xEF\xBB", Separator::kComma, {"1:\xEF\xBB"}},
    {"BlankLinesAreNoRows", "\n  \n\t\r\n1,2\n\n \n3,4\n  ", Separator::kComma,
     {"4:1|2", "7:3|4"}},
    {"EndOfFileMarkIsText", "1\n\x1A\n", Separator::kComma, {"1:1", "2:\x1A"}},
    {"TabKeepsEmptyCellsDropsSpaces", "1\t2\t\t4\n 1 \t 2\n", Separator::kTab,
     {"1:1|2||4", "2:1|2"}},
    {"TabCellsHoldBlanks", "1\t2\tSao Paulo\t4\n", Separator::kTab,
     {"1:1|2|Sao Paulo|4"}},
    {"Semicolon", "1;12,5;3\n", Separator::kSemicolon, {"1:1|12,5|3"}},
    {"BlankRunsAndEnds", "  1.0e+00   2.5\t3  \r\n", Separator::kBlank,
     {"1:1.0e+00|2.5|3"}},
    {"BlankQuotedCell", "\"1 2\" 3\n\"a\nb\"\t4\n", Separator::kBlank,
     {"1:1 2|3", "2:a\nb|4"}},
};

void PrintTo(const RowsCase& c, std::ostream* out) { *out << c.name; }

class Rows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(Rows, CutAsTheTableMeans) {
  const RowsCase& c = GetParam();
  for (size_t chunk : kChunks) {
    RowStatus last = RowStatus::kRow;
    EXPECT_EQ(rows_of(c.bytes, c.separator, chunk, &last), c.rows) << chunk;
    EXPECT_EQ(last, RowStatus::kEnd) << chunk;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rows, ::testing::ValuesIn(kRowsCases),
    [](const ::testing::TestParamInfo<RowsCase>& info) {
      return std::string(info.param.name);
    });

// Rows of drawn cells, written as a spreadsheet writes them (a cell with
// anything but letters and digits quoted, its quotes doubled; some others
// quoted too; LF or CR LF line ends), are read back cell for cell, each on
// the line it was written on.
TEST(TableReader, DrawnTablesReadBackAsWritten) {
  std::mt19937 random(27);
  const std::string alphabet = "a1 ,;\"\n\r\t";
  for (int table = 0; table < 200; ++table) {
    std::string bytes;
    Texts expected;
    int64_t line = 1;
    const int rows = 1 + static_cast<int>(random() % 5);
    for (int row = 0; row < rows; ++row) {
      std::string text = std::to_string(line) + ":";
      const int cells = 1 + static_cast<int>(random() % 4);
      for (int k = 0; k < cells; ++k) {
        std::string cell;
        for (unsigned n = random() % 6; n > 0; --n)
          cell += alphabet[random() % alphabet.size()];
        const bool plain = cell.find_first_not_of("a1") == std::string::npos;
        // An empty first cell alone would make a blank line.
        const bool quote = !plain || random() % 3 == 0 || (cells == 1 && cell.empty());
        if (k > 0) bytes += ',';
        if (quote) {
          bytes += '"';
          for (char c : cell) bytes += c == '"' ? std::string("\"\"") : std::string(1, c);
          bytes += '"';
        } else {
          bytes += cell;
        }
        if (k > 0) text += '|';
        text += cell;
      }
      bytes += random() % 2 == 0 ? "\n" : "\r\n";
      expected.push_back(text);
      line = 1 + std::count(bytes.begin(), bytes.end(), '\n');
    }
    for (size_t chunk : kChunks) {
      RowStatus last = RowStatus::kRow;
      ASSERT_EQ(rows_of(bytes, Separator::kComma, chunk, &last), expected) << bytes;
      EXPECT_EQ(last, RowStatus::kEnd);
    }
  }
}

TEST(TableReader, QuotingFaultsNameTheirLine) {
  const struct {
    std::string bytes;
    Separator separator;
    RowStatus status;
    Texts rows;  // the last one says where the fault is
  } cases[] = {
      {"1,2\n3,\"4\n5\n", Separator::kComma, RowStatus::kOpenQuote,
       {"1:1|2", "fault at 2"}},
      {"1,\"a\nb\",\"c\nd\"x,2\n", Separator::kComma,
       RowStatus::kTextAfterQuote, {"fault at 3"}},
      {"\"1\"2 3\n", Separator::kBlank, RowStatus::kTextAfterQuote,
       {"fault at 1"}},
      {"\"1\" \"", Separator::kBlank, RowStatus::kOpenQuote, {"fault at 1"}},
  };
  for (const auto& c : cases) {
    for (size_t chunk : kChunks) {
      RowStatus last = RowStatus::kRow;
      EXPECT_EQ(rows_of(c.bytes, c.separator, chunk, &last), c.rows) << c.bytes;
      EXPECT_EQ(last, c.status) << c.bytes;
    }
  }
}

// A cell far longer than the first buffer, read in reads of every size.
TEST(TableReader, LongQuotedCellIsTakenWholeAndItsLinesCounted) {
  std::string cell;
  for (int line = 0; line < 200000; ++line) cell += "text\n";
  const std::string bytes = "1,\"" + cell + "\",2\n3,4\n";
  for (size_t chunk : {size_t{4093}, SIZE_MAX}) {
    MemorySource source(bytes, chunk);
    TableReader reader(&source);
    TableRow row;
    ASSERT_EQ(reader.next_row(&row), RowStatus::kRow);
    ASSERT_EQ(row.cells.size(), 3u);
    EXPECT_EQ(row.cells[1], cell);
    EXPECT_EQ(row.cells[2], "2");
    ASSERT_EQ(reader.next_row(&row), RowStatus::kRow);
    EXPECT_EQ(row.line, 200002);
  }
}

TEST(TableReader, FailedReadsAreReportedWithTheirError) {
  for (int call : {1, 2}) {
    MemorySource source("1,2\n3,4\n", 4);
    source.fail_read(call, EIO);
    TableReader reader(&source);
    TableRow row;
    RowStatus status = reader.next_row(&row);
    if (call == 2) {
      EXPECT_EQ(status, RowStatus::kRow);
      status = reader.next_row(&row);
    }
    EXPECT_EQ(status, RowStatus::kReadFailure) << call;
    EXPECT_EQ(reader.system_error(), EIO) << call;
  }
  MemorySource source("1,2\n");
  source.fail_read(1, EIO);
  TableReader reader(&source);
  Separator separator = Separator::kBlank;
  EXPECT_EQ(reader.find_separator(&separator), RowStatus::kReadFailure);
}

// A line taken as it stands is passed as one row; one that is not goes to
// next_row, which cuts the same row.
TEST(TableReader, PeekedLinesAndRowsTakeTurns) {
  const std::string bytes = "\xEF\xBB\xBF" "1,2\r\n\n3,\"4\n5\"\n6,7";
  for (size_t chunk : kChunks) {
    MemorySource source(bytes, chunk);
    TableReader reader(&source);
    std::string_view line;
    const char* readable_end = nullptr;
    ASSERT_TRUE(reader.peek_line(&line, &readable_end));
    EXPECT_EQ(line, "1,2");
    EXPECT_TRUE(readable_end >= line.data() + line.size());
    reader.pass_line();
    ASSERT_TRUE(reader.peek_line(&line, &readable_end));
    EXPECT_EQ(line, "3,\"4");
    EXPECT_EQ(reader.line(), 3);
    TableRow row;
    ASSERT_EQ(reader.next_row(&row), RowStatus::kRow);
    EXPECT_EQ(row.line, 3);
    EXPECT_EQ(row.cells, (std::vector<std::string_view>{"3", "4\n5"}));
    ASSERT_TRUE(reader.peek_line(&line, &readable_end));
    EXPECT_EQ(line, "6,7");
    EXPECT_EQ(reader.line(), 5);
    reader.pass_line();
    EXPECT_FALSE(reader.peek_line(&line, &readable_end));
    EXPECT_EQ(reader.next_row(&row), RowStatus::kEnd);
  }
}

TEST(TableReader, FindsTheSeparatorFromTheFirstRow) {
  const struct {
    std::string bytes;
    Separator separator;
  } cases[] = {
      {"id,weight,a\n", Separator::kComma},
      {"id\tweight\ta,b\n", Separator::kTab},
      {"1;12,5;3\n", Separator::kSemicolon},
      {"1.0e+00 2.0e+00\n", Separator::kBlank},
      {"1\n", Separator::kBlank},
      {"\n \n1,2\n", Separator::kComma},
      // A tab decides, whatever blanks its cells hold, unless they stand
      // between numbers only.
      {"1\t2\tSao Paulo\t4\n", Separator::kTab},
      {"a b\tc\n", Separator::kTab},
      {" 1 \t 2 \n", Separator::kTab},
      {"1\t\t3 4\n", Separator::kTab},
      {"1\t\"2 3\"\t4\n", Separator::kTab},
      {"  1   0.5\t 2\n", Separator::kBlank},
      {"1\t2\t3 4\n", Separator::kBlank},
      // Separators inside quoted cells do not count, on any line of them.
      {"\"a;b\",c\n", Separator::kComma},
      {"a,\"b;c\"\n", Separator::kComma},
      {"\"x\ty\",1\n", Separator::kComma},
      {"\"x\n\ty\";1\n", Separator::kSemicolon},
      {"\"a,b\"\n", Separator::kBlank},
      // A quote out of place under every separator: the first that cuts.
      {"5\" pipe,2\n", Separator::kComma},
  };
  for (const auto& c : cases) {
    for (size_t chunk : kChunks) {
      MemorySource source(c.bytes, chunk);
      TableReader reader(&source);
      Separator separator = Separator::kComma;
      ASSERT_EQ(reader.find_separator(&separator), RowStatus::kRow) << c.bytes;
      EXPECT_EQ(separator, c.separator) << c.bytes;
      // The first row is still to be read.
      reader.set_separator(separator);
      TableRow row;
      EXPECT_EQ(reader.next_row(&row), RowStatus::kRow) << c.bytes;
    }
  }
  for (const char* empty : {"", "\n \r\n", "\xEF\xBB\xBF"}) {
    MemorySource source(empty);
    TableReader reader(&source);
    Separator separator = Separator::kComma;
    EXPECT_EQ(reader.find_separator(&separator), RowStatus::kEnd) << empty;
  }
}

TEST(TableReader, SeparatorSpellings) {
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
    if (c.ok) {
      EXPECT_EQ(separator, c.separator) << c.text;
    }
  }
}

}  // namespace
}  // namespace collect::table
