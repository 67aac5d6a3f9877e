// The data file's text as the converter makes it: lines gathered in large
// pieces for the sink, and the one-pass path for rows of plain numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/posix_thread.h"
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
  ~DataText();
  DataText(const DataText&) = delete;
  DataText& operator=(const DataText&) = delete;

  // Writes `value` as a line.
  void line(std::string_view value);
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
  // The text of fixed_numbers_in_place for a row with its identifier,
  // written at `out`, which has room for fixed_room bytes: the end of what
  // is written, or nullptr for a line that goes the long way.
  static char* fixed_numbers_into(std::string_view line,
                                  const char* readable_end,
                                  const std::vector<size_t>& ends,
                                  const FastRow& row, char* out);
  // Each cell and its line end fit in its field and one byte more; a cell
  // is copied as one block where it fits, hence the room past it.
  static size_t fixed_room(std::string_view line,
                           const std::vector<size_t>& ends) {
    return line.size() + ends.size() + kCopyBlock;
  }
  // Writes `size` bytes of text as they stand.
  void text(const char* data, size_t size);
  // Hands what is gathered to the sink and waits until all of it is
  // written; 0 or the errno of a failure (which stays: nothing more is
  // handed on after a failure).
  int flush();
  int error() const { return error_; }

 private:
  static constexpr size_t kFlushSize = 1 << 20;
  // A piece of text's size: a flush and a row of common length more.
  static constexpr size_t kTextSize = kFlushSize + 4096;
  static constexpr size_t kCopyBlock = 32;

  TextSink* sink_;
  // `size` bytes to write at the end of the text, which taken() adds to it.
  char* room(size_t size) {
    if (text_.size() - used_ < size) [[unlikely]]
      grow(size);
    return text_.data() + used_;
  }
  void taken(size_t size) {
    used_ += size;
    if (used_ >= kFlushSize) hand_off();
  }
  // Has the text gathered written on a thread of its own, once the writing
  // before it has ended, and gathers on in the other piece of text: a
  // data file's writing then overlaps the reading of the table (at
  // 100,000 x 200 it took a fifth of the conversion's time). Where the
  // system gives no thread, the text is written here and now.
  void hand_off();
  void wait_for_writer();
  static void* write_handed_off(void* data_text);
  void grow(size_t size);
  // Writes the row's number as a line.
  void row_number(int64_t number);

  // The text is the first used_ bytes; the string is kept at its full size,
  // so that no row's room is first filled with zeros.
  std::string text_;
  size_t used_ = 0;
  int error_ = 0;
  std::string writing_;  // the text the writer writes
  size_t writing_size_ = 0;
  SysThread writer_;
  int writer_error_ = 0;  // the writer's result, read once it has ended
};

}  // namespace collect::table
