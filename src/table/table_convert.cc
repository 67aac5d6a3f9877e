#include "table/table_convert.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "table/cell_text.h"
#include "table/data_text.h"

namespace collect::table {
namespace {

// True when `layout` writes every one of `width` columns in table order.
bool in_table_order(const Layout& layout, size_t width) {
  std::vector<int> order;
  if (layout.id != kNoColumn) order.push_back(layout.id);
  order.push_back(layout.weight);
  order.insert(order.end(), layout.values.begin(), layout.values.end());
  if (order.size() != width) return false;
  for (size_t k = 0; k < order.size(); ++k)
    if (order[k] != static_cast<int>(k)) return false;
  return true;
}

class Converter {
 public:
  Converter(ByteSource* table, const std::string& name,
            const ConvertOptions& options, TextSink* sink)
      : table_(table), name_(name), options_(options), data_(sink) {}

  ConvertResult run();

 private:
  ConvertResult fail(int status, const std::string& message) {
    ConvertResult result;
    result.status = status;
    result.message = message;
    return result;
  }
  ConvertResult data_error(int64_t line, const std::string& text) {
    return fail(kStatusDataError, name_ + ":" + std::to_string(line) + ": " + text);
  }
  ConvertResult read_failure(int message);
  bool first_line(int64_t* number, ConvertResult* failure);
  bool take_first_lines(int64_t number, ConvertResult* failure);
  // The next line that is not blank, split into cells_; 24 at the end.
  // With `written`, a line that the fast path takes is written at once
  // and *written set, without cells.
  int next_row(int64_t* number, ConvertResult* failure,
               bool* written = nullptr);
  bool all_data() const;
  bool no_data() const;
  bool names_above_data(const std::vector<std::string>& first) const;
  // Checks and writes one row of cells; false with the failure's text in
  // error_.
  bool write_row(const std::vector<std::string_view>& cells, int64_t row);
  // Checks the cell of `column`: the identifier, or a weight or value (an
  // empty one is fine with --empty). False with the text in error_.
  bool check_cell(int column, std::string_view text);
  // The text written for a cell: --empty's value for an empty one.
  std::string_view written_text(int column, std::string_view text) const;
  ConvertResult row_failure(int64_t line, const std::string& text);
  ConvertResult take_row(const std::vector<std::string_view>& cells,
                         int64_t line, bool* ok);

  ByteSource* table_;
  const std::string& name_;
  const ConvertOptions& options_;
  DataText data_;
  TableLines lines_;
  Separator separator_ = Separator::kComma;
  Cells cells_;
  std::string scratch_;
  std::vector<std::string> names_;
  Layout layout_;
  size_t width_ = 0;  // cells of a line
  bool layout_done_ = false;
  bool first_line_is_data_ = false;  // a line of names was not recognised
  int64_t rows_ = 0;
  int64_t first_number_ = 0;
  std::string error_;  // the text of the last failure
  bool whole_line_ = false;  // every column is written, in table order
  FastRow fast_;
};

ConvertResult Converter::read_failure(int message) {
  if (message == 98)
    return fail(kStatusDataError, name_ + ": a line too long for memory");
  return fail(kStatusDataError, name_ + ": cannot read the table: " +
                                    std::strerror(lines_.system_error()));
}

int Converter::next_row(int64_t* number, ConvertResult* failure,
                        bool* written) {
  std::string_view line;
  int message = 0;
  do {
    message = lines_.next(&line, number);
    if (message != 0) break;
  } while (is_blank_line(line));
  if (message == 0 && written != nullptr && data_.numbers_in_place(line, fast_, rows_ + 1)) {
    *written = true;
    return 0;
  }
  if (message == 0) {
    split_cells(line, separator_, &cells_, &scratch_);
    while (cells_.open_quote) {
      message = lines_.extend(&line);
      if (message != 0) break;
      split_cells(line, separator_, &cells_, &scratch_);
    }
    if (message == 24) {
      *failure = data_error(*number, "a quoted cell is never closed");
      return -1;
    }
  }
  if (message != 0 && message != 24) {
    *failure = read_failure(message);
    return -1;
  }
  return message;
}

bool Converter::names_above_data(const std::vector<std::string>& first) const {
  for (size_t i = 0; i < first.size() && i < cells_.text.size(); ++i)
    if (!looks_like_data(first[i]) && looks_like_data(cells_.text[i])) return true;
  return false;
}

bool Converter::no_data() const {
  for (std::string_view cell : cells_.text)
    if (looks_like_data(cell)) return false;
  return true;
}

bool Converter::all_data() const {
  for (std::string_view cell : cells_.text)
    if (!looks_like_data(cell)) return false;
  return true;
}

bool Converter::check_cell(int column, std::string_view text) {
  if (column == layout_.id) {
    int32_t value = 0;
    CellVerdict verdict = judge_identifier_cell(text, &value);
    if (verdict == CellVerdict::kNumber) return true;
    error_ = column_label(column, names_) + ": the identifier " +
             explain_verdict(verdict, text);
    return false;
  }
  if (is_common_number(text)) [[likely]]
    return true;
  if (text.empty() && options_.empty_given) return true;
  CellVerdict verdict = judge_real_cell(text);
  if (verdict == CellVerdict::kNumber) return true;
  error_ = column_label(column, names_) + ": " + explain_verdict(verdict, text);
  return false;
}

std::string_view Converter::written_text(int column, std::string_view text) const {
  if (column != layout_.id && text.empty() && options_.empty_given)
    return options_.empty;
  return text;
}

bool Converter::write_row(const std::vector<std::string_view>& cells,
                          int64_t row) {
  if (layout_.id == kNoColumn) data_.line(std::to_string(row));
  // Most tables give every column in order, unquoted, one separator
  // between cells: the row's text is then written whole, each separator
  // turned into a line end.
  if (whole_line_) {
    bool in_place = true;
    for (size_t k = 0; k < cells.size(); ++k) {
      std::string_view text = cells[k];
      if (!check_cell(static_cast<int>(k), text)) return false;
      in_place = in_place && !text.empty() &&
                 (k + 1 == cells.size() ||
                  text.data() + text.size() + 1 == cells[k + 1].data());
    }
    if (in_place) [[likely]] {
      data_.cells_in_place(cells);
      return true;
    }
    for (size_t k = 0; k < cells.size(); ++k)
      data_.line(written_text(static_cast<int>(k), cells[k]));
    return true;
  }
  if (layout_.id != kNoColumn && !check_cell(layout_.id, cells[layout_.id]))
    return false;
  if (!check_cell(layout_.weight, cells[layout_.weight])) return false;
  for (int column : layout_.values)
    if (!check_cell(column, cells[column])) return false;
  if (layout_.id != kNoColumn) data_.line(cells[layout_.id]);
  data_.line(written_text(layout_.weight, cells[layout_.weight]));
  for (int column : layout_.values) data_.line(written_text(column, cells[column]));
  return true;
}

ConvertResult Converter::row_failure(int64_t line, const std::string& text) {
  std::string hint;
  if (first_line_is_data_ && line == first_number_)
    hint = " (a line of column names needs --header)";
  return data_error(line, text + hint);
}

// Sets the layout on the first line, then checks and writes the row.
ConvertResult Converter::take_row(const std::vector<std::string_view>& cells,
                                  int64_t line, bool* ok) {
  *ok = false;
  if (!layout_done_) {
    width_ = cells.size();
    std::string error = resolve_layout(options_.columns, names_,
                                       static_cast<int>(width_), &layout_);
    if (!error.empty())
      return fail(kStatusUsageError, "collect-table: " + error);
    int64_t count = static_cast<int64_t>(layout_.values.size());
    if (options_.split > count)
      return fail(kStatusUsageError,
                  "collect-table: --split " + std::to_string(options_.split) +
                      " is more than the " + std::to_string(count) + " values");
    layout_done_ = true;
    whole_line_ = in_table_order(layout_, width_);
    fast_ = {separator_mark(separator_), width_, layout_.id != kNoColumn};
  }
  if (cells.size() != width_)
    return data_error(line, std::to_string(cells.size()) + " cell" +
                                (cells.size() == 1 ? "" : "s") +
                                ", but the first line has " +
                                std::to_string(width_));
  if (cells_.malformed)
    return data_error(line, "a quoted cell is followed by text before the "
                            "next separator");
  if (!write_row(cells, rows_ + 1)) return row_failure(line, error_);
  if (++rows_ > INT32_MAX)
    return data_error(line, "more rows than collect counts in 32 bits");
  *ok = true;
  return {};
}

// Reads the first line that is not blank, finds the separator from it and
// splits it into cells_. False with the failure in `*failure`.
bool Converter::first_line(int64_t* number, ConvertResult* failure) {
  int message = lines_.attach(table_);
  std::string_view line;
  if (message == 0) {
    do {
      message = lines_.next(&line, number);
    } while (message == 0 && is_blank_line(line));
  }
  if (message == 0) {
    separator_ = options_.separator_given ? options_.separator
                                          : detect_separator(line);
    split_cells(line, separator_, &cells_, &scratch_);
    while (message == 0 && cells_.open_quote) {
      message = lines_.extend(&line);
      if (message == 0) split_cells(line, separator_, &cells_, &scratch_);
    }
    if (message == 24) {
      *failure = data_error(*number, "a quoted cell is never closed");
      return false;
    }
  }
  if (message == 24) *failure = fail(kStatusDataError, name_ + ": no rows");
  if (message != 0 && message != 24) *failure = read_failure(message);
  return message == 0;
}

// Takes the first line, in cells_, as the names of the columns or as a
// row, and the second line too when it had to be read to decide. The
// first line is names when asked, or when a cell of it that is not data
// stands above one of the second line that is; a table of one line is
// names only when none of its cells is data.
bool Converter::take_first_lines(int64_t number, ConvertResult* failure) {
  std::vector<std::string> first(cells_.text.begin(), cells_.text.end());
  const bool first_malformed = cells_.malformed;
  first_number_ = number;
  // A first line of words only that is taken for a row was probably meant
  // as the names of the columns.
  const bool words_only = no_data();
  bool names = options_.header == HeaderRule::kYes;
  int64_t second = 0;
  int second_message = 24;
  if (options_.header == HeaderRule::kDetect && !all_data()) {
    second_message = next_row(&second, failure);
    if (second_message < 0) return false;
    names = second_message == 24 ? words_only : names_above_data(first);
  }
  first_line_is_data_ = !names && words_only;
  bool ok = false;
  if (names) {
    names_ = first;
  } else {
    std::vector<std::string_view> views(first.begin(), first.end());
    const bool second_malformed = cells_.malformed;
    cells_.malformed = first_malformed;
    *failure = take_row(views, number, &ok);
    if (!ok) return false;
    cells_.malformed = second_malformed;
  }
  if (second_message == 0) {
    *failure = take_row(cells_.text, second, &ok);
    if (!ok) return false;
  }
  return true;
}

ConvertResult Converter::run() {
  ConvertResult failure;
  int64_t number = 0;
  if (!first_line(&number, &failure) || !take_first_lines(number, &failure))
    return failure;
  for (;;) {
    bool written = false;
    int message = next_row(&number, &failure, whole_line_ ? &written : nullptr);
    if (message < 0) return failure;
    if (message == 24) break;
    if (written) {
      if (++rows_ > INT32_MAX)
        return data_error(number, "more rows than collect counts in 32 bits");
      continue;
    }
    bool ok = false;
    ConvertResult result = take_row(cells_.text, number, &ok);
    if (!ok) return result;
  }
  if (rows_ == 0) return fail(kStatusDataError, name_ + ": no rows");
  if (data_.flush() != 0) {
    ConvertResult result = fail(kStatusDataError, "");
    result.write_error = data_.error();
    return result;
  }
  const int64_t count = static_cast<int64_t>(layout_.values.size());
  const int64_t first_count = options_.split < 0 ? count : options_.split;
  ConvertResult result;
  result.rows = rows_;
  result.control = std::to_string(rows_) + " " + std::to_string(first_count) +
                   " " + std::to_string(count - first_count) + "\n";
  return result;
}

}  // namespace

ConvertResult convert_table(ByteSource* table, const std::string& table_name,
                            const ConvertOptions& options, TextSink* data) {
  Converter converter(table, table_name, options, data);
  return converter.run();
}

}  // namespace collect::table
