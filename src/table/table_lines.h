// Cutting a table into rows of cells: the separator, quoted cells, the line
// ends, and the detection of the separator and of a line of column names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/record_reader.h"

namespace collect::table {

enum class Separator { kComma, kTab, kSemicolon, kBlank };

// The character of a separator; a blank for kBlank.
char separator_mark(Separator separator);

// "comma", "tab", "semicolon", "blank" (or "space", "whitespace"), or the
// character itself (",", a tab, ";", " "). False for anything else.
bool parse_separator(std::string_view text, Separator* separator);

// The separator of a table whose first line is `line`: a tab when the line
// holds one outside quotes, else a semicolon, else a comma, else blanks.
Separator detect_separator(std::string_view line);

// The cells of one line, quotes removed (a doubled quote inside a quoted
// cell stands for one) and blanks around each cell dropped. With kBlank,
// runs of blanks (spaces and tabs) are one separator and blanks at either
// end are ignored. A quoted cell followed by anything but blanks and the
// separator marks the line as malformed.
struct Cells {
  std::vector<std::string_view> text;
  bool malformed = false;   // text after a closing quote
  bool open_quote = false;  // the line ends inside a quoted cell
};

// Splits `line` into `cells`; quoted cells that hold doubled quotes are
// copied into `scratch`, which must stay alive and unchanged as long as the
// cells are used.
void split_cells(std::string_view line, Separator separator, Cells* cells,
                 std::string* scratch);

// The lines of a table, from a byte source: LF or CR LF line ends, a
// UTF-8 byte-order mark at the start dropped. A quoted cell that runs over
// a line end is taken whole by extending the line with the next one.
class TableLines {
 public:
  // Returns 0, or 98 when the read buffer cannot be had.
  int attach(ByteSource* source);

  // The next line into `*line` (valid up to the next call); its number
  // (from 1, the first line of a joined line) into `*number`. Returns 0;
  // 24 at the end of the table; 39 when a read fails (system_error tells
  // why); 98 when a long line cannot be buffered.
  int next(std::string_view* line, int64_t* number);
  // Appends a line end and the next line to the last line given, into
  // `*line`. Returns what next() returns.
  int extend(std::string_view* line);
  int system_error() const { return records_.system_error(); }

 private:
  RecordReader records_;
  std::string joined_;
  int64_t records_read_ = 0;
};

// True when `line` consists of blanks only (or nothing).
bool is_blank_line(std::string_view line);

}  // namespace collect::table
