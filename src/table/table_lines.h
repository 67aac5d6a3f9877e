// Reading a table: its bytes cut into rows of cells by one machine, which
// knows the separators, quoted cells and the line ends, and counts the
// physical lines as it goes. A quote at the start of a cell (after blanks)
// opens a quoted cell, which runs to the next quote that is not doubled; a
// doubled quote inside stands for one, and separators and line ends inside
// are text. A row ends at the first LF (or CR LF) outside quotes, so a
// quoted cell may carry a row over several lines. Every byte is looked at a
// bounded number of times: reading is linear in the table's size, however
// long its rows or cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/record_reader.h"

namespace collect::table {

// The blanks around a table's cells and between fixed-width fields.
inline bool is_space_or_tab(char c) { return c == ' ' || c == '\t'; }

enum class Separator { kComma, kTab, kSemicolon, kBlank };

// The character of a separator; a blank for kBlank.
char separator_mark(Separator separator);

// "comma", "tab", "semicolon", "blank" (or "space", "whitespace"), or the
// character itself (",", a tab, ";", " "). False for anything else.
bool parse_separator(std::string_view text, Separator* separator);

// What reading a row gave.
enum class RowStatus {
  kRow,             // the row's cells
  kEnd,             // no row is left
  kOpenQuote,       // the table ends inside a quoted cell
  kTextAfterQuote,  // a closing quote is followed by text before the next
                    // separator
  kReadFailure,     // the source failed (TableReader::system_error says why)
  kNoMemory,        // a row too long for the memory there is
  kPastLastField,   // fixed-width rows only: text past the last field
};

struct TableRow {
  // The cells, quotes removed and the blanks around each dropped (with a
  // tab separator, spaces only); valid up to the next call of the reader.
  std::vector<std::string_view> cells;
  int64_t line = 0;  // the line the row starts on, from 1
  // With kOpenQuote, the line of the quote that is never closed; with
  // kTextAfterQuote, the line of the text.
  int64_t fault_line = 0;
};

// The rows of a table from a byte source. A UTF-8 byte-order mark at the
// start is dropped; lines of blanks only (spaces, tabs) are no rows. With
// kBlank, each run of spaces and tabs is one separator and those at either
// end of a row are ignored; with the other separators each one separates
// two cells, so that a row has one cell more than it has separators.
class TableReader {
 public:
  explicit TableReader(ByteSource* source) : source_(source) {}
  ~TableReader();
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  // The separator of the table, from its first row (which stays unread):
  // the first of tab, semicolon and comma that cuts that row into two cells
  // or more with every quote in place (none after a closing quote, inside
  // an unquoted cell or never closed), else the first of them that cuts it
  // at all; blanks when none does. A tab gives way to blanks where blanks
  // inside its cells stand between numbers only, as in array text with a
  // tab among its blanks (see tab_is_a_blank). kEnd for a table without
  // rows; kReadFailure or kNoMemory as next_row gives them. Without
  // `comma`, the comma is no candidate (it is a decimal point).
  RowStatus find_separator(Separator* separator, bool comma = true);

  // The separator next_row cuts rows at; kComma until set.
  void set_separator(Separator separator) { separator_ = separator; }

  // The next line's bytes as they stand, without its LF or CR LF, for a
  // caller that reads common rows on its own: true with the line in
  // `*line`, valid up to the next call of the reader, and `*readable_end`,
  // up to which bytes from the line on may be loaded (those past the line
  // are not the line's). False at the end of the table or when reading
  // fails, for next_row to tell. The line may be blank, or start a row
  // that runs on.
  bool peek_line(std::string_view* line, const char** readable_end);
  // Passes the line that peek_line gave, as a row of one line.
  void pass_line();

  // Cuts the next row that is not a blank line into `*row`. After a fault
  // (kOpenQuote, kTextAfterQuote) the row is not passed.
  RowStatus next_row(TableRow* row);

  // The line of the next byte not read, from 1.
  int64_t line() const { return line_; }

  // The errno of the failed read, with kReadFailure.
  int system_error() const { return system_error_; }

 private:
  struct Span {
    size_t from;  // in the buffer from the row's start, or in scratch_
    size_t size;
    bool in_scratch;
  };
  struct Cut {
    RowStatus status = RowStatus::kRow;
    size_t end = 0;          // the row's size with its line end
    int64_t lines = 0;       // line ends passed, inside quotes too
    int64_t fault_lines = 0; // lines from the row's start to the fault
    bool stray_quote = false;  // a quote inside an unquoted cell
  };

  // Makes more bytes available after the buffered ones, moving those from
  // begin_ on to the buffer's start; false at the end of the source or on
  // a failure (status_ tells).
  bool fill();
  // Whether the byte at begin_ + `at` is buffered, filling as needed.
  bool have(size_t at) {
    return begin_ + at < end_ || (status_ == RowStatus::kRow && more(at));
  }
  bool more(size_t at);
  // Drops a byte-order mark before the first row.
  void start();
  // kEnd at the end of the table, else the failure that ended it.
  RowStatus no_row() const;
  // The length of the line end at begin_ + `at`: 1 for LF (and for a CR at
  // the end of the table), 2 for CR LF, 0 for anything else.
  size_t line_end_at(size_t at);
  // Passes the lines of blanks at begin_; false when no row follows.
  bool pass_blank_lines();
  // Cuts the row at begin_ at `separator` into spans_, passing nothing.
  Cut cut_row(Separator separator);
  // The end of the unquoted cell's text that starts at `at`: the next
  // separator, LF or the table's end. Notes a quote inside in `*cut`.
  size_t scan_unquoted(size_t at, Separator separator, Cut* cut);
  // Takes the quoted cell whose quote is at `at` into spans_; returns the
  // position after its closing quote, or sets the fault in `*cut`.
  size_t cut_quoted(size_t at, Cut* cut);
  void set_cells(TableRow* row) const;
  bool blank_around(char c, Separator separator) const {
    return c == ' ' || (c == '\t' && separator != Separator::kTab);
  }

  ByteSource* source_;
  char* buffer_ = nullptr;
  size_t capacity_ = 0;
  size_t begin_ = 0;  // the first unread byte
  size_t end_ = 0;    // the end of the buffered bytes
  bool started_ = false;
  RowStatus status_ = RowStatus::kRow;  // kEnd at the end of the source
  int system_error_ = 0;
  int64_t line_ = 1;  // the line at begin_
  size_t peeked_ = 0;  // the size of the peeked line with its line end
  Separator separator_ = Separator::kComma;
  std::vector<Span> spans_;
  std::string scratch_;  // the text of cells that held doubled quotes
};

}  // namespace collect::table
