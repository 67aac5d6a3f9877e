// Tables of fixed-width fields, as formatted output writes them: each
// column takes the same bytes of every line, so that neighbouring numbers
// may touch ("2.82051E-01-1.77880E-09" is two fields of 11 and 12 bytes)
// and a missing value is a field of blanks. A line is cut into cells at the
// fields' ends and handed on like the cells of a separated row.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "table/table_lines.h"

namespace collect::table {

// The most fields a width list may give: far more columns than any table
// a person writes, few enough that a slip such as 6*1000000000 is refused.
inline constexpr size_t kMostFields = 1 << 20;
// The widest field, in bytes.
inline constexpr size_t kWidestField = 1 << 20;

struct FieldWidths {
  bool given = false;      // --widths was given: the table is fixed-width
  bool automatic = false;  // --widths auto: the ends come from the names
  std::vector<size_t> ends;  // the end of each field, from the line's
                             // start, increasing
};

// Reads a --widths value: "auto", or widths in bytes separated by commas,
// each N or N*COUNT for COUNT fields of N bytes (for example "6,12*9").
// Returns "", or what is wrong with the text.
std::string parse_widths(std::string_view text, FieldWidths* widths);

// The ends of the fields under a line of names right-aligned over their
// columns: each name (a run of bytes other than blanks) ends where its
// column ends, and the first column starts at the line's start. A "#"
// standing alone at the line's start marks a comment, as array writers put
// it, and is no name. Empty for a line without names.
std::vector<size_t> ends_of_names(std::string_view line);

// Cuts `line` at `ends` into `*cells`, each without the spaces and tabs
// around it: a field of blanks, or one past the line's end, is an empty
// cell. Returns the offset of the first byte past the last field that is
// not blank, or std::string_view::npos when there is none.
size_t cut_fields(std::string_view line, const std::vector<size_t>& ends,
                  std::vector<std::string_view>* cells);

// The rows of a fixed-width table from the lines of `reader`: lines of
// blanks only are no rows, as in every table.
class FixedWidthRows {
 public:
  explicit FixedWidthRows(const FieldWidths& widths) : widths_(widths) {}

  // Cuts the next line into `*row`. kPastLastField, with the line in
  // row->fault_line, when the line holds text past the last field (then
  // past_at() and fields_end() say where); the end or a failure of the
  // reader as TableReader::next_row gives them. With --widths auto the
  // first line read sets the fields.
  RowStatus next_row(TableReader* reader, TableRow* row);
  // Cuts `line`, line `number` of the table, into `*row` by the fields
  // the first line set: kRow, or kPastLastField as next_row gives it.
  RowStatus cut(std::string_view line, int64_t number, TableRow* row);

  // With kPastLastField: the byte, from 1, where the text past the fields
  // starts, and the byte the last field ends at.
  size_t past_at() const { return past_ + 1; }
  size_t fields_end() const { return ends_.empty() ? 0 : ends_.back(); }
  // The ends of the fields, once the first line has set them.
  const std::vector<size_t>& ends() const { return ends_; }

 private:
  const FieldWidths& widths_;
  std::vector<size_t> ends_;
  bool have_ends_ = false;
  size_t past_ = 0;
};

}  // namespace collect::table
