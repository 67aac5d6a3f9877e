// How the cells of a row are read before they are judged, under the
// options that change it: a missing-value text (--na) stands for an empty
// cell, and with --decimal-comma the comma of a number is its point.
// Without these options every cell reads as it stands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace collect::table {

class CellReading {
 public:
  CellReading(const std::vector<std::string>& missing, bool decimal_comma);

  // Whether some cell may read otherwise than as it stands.
  bool active() const { return !missing_.empty() || decimal_comma_; }
  // Whether read_line gives a copy of a line rather than the line itself.
  bool copies_lines() const { return decimal_comma_; }
  // A line of the table as a row of plain numbers reads: as it stands, or,
  // with --decimal-comma, a copy whose commas are points (a comma in a
  // plain number is its point; a cell with more commas does not read as
  // one). False for a line with a point, or one that holds anywhere a
  // missing-value text that reads as a number: it must go through read_row.
  // `*line` and `*readable_end` (see TableReader::peek_line) then describe
  // the copy, valid up to the next call.
  bool read_line(std::string_view* line, const char** readable_end);
  // Whether `line` holds anywhere a missing-value text that reads as a
  // number, so that it must go through read_row. Safe on several threads.
  bool may_hold_missing_number(std::string_view line) const;
  // Whether `text` (a cell without its quotes and surrounding blanks) is
  // one of the missing-value texts, compared byte for byte.
  bool is_missing(std::string_view text) const;

  // Reads the cells of `row` whose columns `used` marks into `*read`, the
  // others as they stand: a missing-value text as an empty text, a number
  // with a decimal comma with a point instead. False at the first cell
  // refused here (a point with --decimal-comma), with its column (from 0)
  // in `*column` and the text that says why in `*error`. The texts read
  // stay valid up to the next call.
  bool read_row(const std::vector<std::string_view>& row,
                const std::vector<bool>& used,
                std::vector<std::string_view>* read, int* column,
                std::string* error);
  // Whether the last row read holds a text of its own in place of a
  // cell's (it then lies apart from the table's bytes).
  bool rewrote() const { return rewrote_; }

 private:
  std::vector<std::string> missing_;
  bool decimal_comma_ = false;
  std::vector<std::string> numeric_missing_;  // those that read as numbers
  bool rewrote_ = false;
  std::vector<std::string> texts_;  // by column, the rewritten texts
  std::string line_;  // the copy of read_line
};

}  // namespace collect::table
