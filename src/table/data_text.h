// The data file's text as the converter makes it: lines gathered in large
// pieces for the sink, and the one-pass path for rows of plain numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "table/table_convert.h"
#include "table/table_lines.h"

namespace collect::table {

// What the one-pass path needs to know of a table's rows.
struct FastRow {
  char mark = ',';         // the separator
  size_t width = 0;        // cells of a row
  bool identifier = true;  // the first cell is the identifier
};

class DataText {
 public:
  explicit DataText(TextSink* sink);

  void line(std::string_view value) {
    text_.append(value);
    text_.push_back('\n');
    if (text_.size() >= kFlushSize) flush();
  }
  // Writes `cells`, which lie one after the other with one separator
  // between them, as the text that holds them with each separator turned
  // into a line end.
  void cells_in_place(const std::vector<std::string_view>& cells);
  // Writes `line` (after the row's `number` when the table has no
  // identifiers) with each separator turned into a line end when it holds
  // exactly `row.width` cells, each a number of usual_number_end (the
  // first, with `row.identifier`, an integer collect reads as the table
  // means it), one separator between them and nothing else. False, with
  // nothing written, for every other line, which goes the long way. Bytes
  // from the line on up to `readable_end` may be loaded.
  bool numbers_in_place(std::string_view line, const char* readable_end,
                        const FastRow& row, int64_t number);
  // numbers_in_place for a fixed-width `line` whose fields end at `ends`:
  // written when every field holds such a number, with blanks around it
  // only, and nothing but blanks stands past the last field.
  bool fixed_numbers_in_place(std::string_view line, const char* readable_end,
                              const std::vector<size_t>& ends,
                              const FastRow& row, int64_t number);
  // Hands what is gathered to the sink; 0 or the errno of its failure
  // (which stays: nothing more is handed on after a failure).
  int flush();
  int error() const { return error_; }

 private:
  static constexpr size_t kFlushSize = 1 << 20;

  TextSink* sink_;
  std::string text_;
  int error_ = 0;
};

}  // namespace collect::table
