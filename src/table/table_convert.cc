#include "table/table_convert.h"

#include <string_view>
#include <vector>

#include "table/cell_text.h"

namespace collect::table {
namespace {

constexpr size_t kFlushSize = 1 << 20;

// The data file's text, handed to the sink in large pieces.
class DataText {
 public:
  explicit DataText(TextSink* sink) : sink_(sink) { text_.reserve(kFlushSize + 4096); }
  void line(std::string_view value) {
    text_.append(value);
    text_.push_back('\n');
    if (text_.size() >= kFlushSize) flush();
  }
  int flush() {
    if (error_ == 0 && !text_.empty()) error_ = sink_->write(text_.data(), text_.size());
    text_.clear();
    return error_;
  }
  int error() const { return error_; }

 private:
  TextSink* sink_;
  std::string text_;
  int error_ = 0;
};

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
  // The next line that is not blank, split into cells_; 24 at the end.
  int next_row(int64_t* number, ConvertResult* failure);
  bool all_data() const;
  bool no_data() const;
  bool names_above_data(const std::vector<std::string>& first) const;
  // Checks and writes one row of cells; "" or the failure's text.
  std::string write_row(const std::vector<std::string_view>& cells,
                        int64_t row);
  std::string write_real(int column, std::string_view text);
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
};

ConvertResult Converter::read_failure(int message) {
  if (message == 98)
    return fail(kStatusDataError, name_ + ": a line too long for memory");
  return fail(kStatusDataError, name_ + ": cannot read the table");
}

int Converter::next_row(int64_t* number, ConvertResult* failure) {
  std::string_view line;
  int message = 0;
  do {
    message = lines_.next(&line, number);
    if (message != 0) break;
  } while (is_blank_line(line));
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

std::string Converter::write_real(int column, std::string_view text) {
  if (text.empty() && options_.empty_given) text = options_.empty;
  CellVerdict verdict = judge_real_cell(text);
  if (verdict != CellVerdict::kNumber)
    return column_label(column, names_) + ": " + explain_verdict(verdict, text);
  data_.line(text);
  return "";
}

std::string Converter::write_row(const std::vector<std::string_view>& cells,
                                 int64_t row) {
  if (layout_.id == kNoColumn) {
    data_.line(std::to_string(row));
  } else {
    std::string_view text = cells[layout_.id];
    int32_t value = 0;
    CellVerdict verdict = judge_identifier_cell(text, &value);
    if (verdict != CellVerdict::kNumber) {
      std::string explanation = explain_verdict(verdict, text);
      return column_label(layout_.id, names_) + ": the identifier " +
             explanation;
    }
    data_.line(text);
  }
  std::string error = write_real(layout_.weight, cells[layout_.weight]);
  if (!error.empty()) return error;
  for (int column : layout_.values) {
    error = write_real(column, cells[column]);
    if (!error.empty()) return error;
  }
  return "";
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
  }
  if (cells.size() != width_)
    return data_error(line, std::to_string(cells.size()) + " cell" +
                                (cells.size() == 1 ? "" : "s") +
                                ", but the first line has " +
                                std::to_string(width_));
  if (cells_.malformed)
    return data_error(line, "a quoted cell is followed by text before the "
                            "next separator");
  std::string error = write_row(cells, rows_ + 1);
  if (!error.empty()) return row_failure(line, error);
  if (++rows_ > INT32_MAX)
    return data_error(line, "more rows than collect counts in 32 bits");
  *ok = true;
  return {};
}

ConvertResult Converter::run() {
  int message = lines_.attach(table_);
  if (message != 0) return read_failure(message);
  ConvertResult failure;
  int64_t number = 0;
  // The separator, from the first line that is not blank.
  std::string_view line;
  do {
    message = lines_.next(&line, &number);
  } while (message == 0 && is_blank_line(line));
  if (message == 24) return fail(kStatusDataError, name_ + ": no rows");
  if (message != 0) return read_failure(message);
  separator_ = options_.separator_given ? options_.separator
                                        : detect_separator(line);
  split_cells(line, separator_, &cells_, &scratch_);
  while (cells_.open_quote) {
    message = lines_.extend(&line);
    if (message == 24) return data_error(number, "a quoted cell is never closed");
    if (message != 0) return read_failure(message);
    split_cells(line, separator_, &cells_, &scratch_);
  }
  // The first line is names when asked, or when it is not data while the
  // second line is.
  std::vector<std::string> first(cells_.text.begin(), cells_.text.end());
  bool first_malformed = cells_.malformed;
  first_number_ = number;
  // A first line of words only that is taken for a row was probably meant
  // as the names of the columns.
  const bool words_only = no_data();
  bool names = options_.header == HeaderRule::kYes;
  int64_t second = 0;
  int second_message = 24;
  bool second_read = false;
  if (options_.header == HeaderRule::kDetect && !all_data()) {
    second_message = next_row(&second, &failure);
    if (second_message < 0) return failure;
    second_read = true;
    // A table of one line is names only when none of its cells is data;
    // otherwise the first line names the columns when a cell of it that
    // is not data stands above one of the second line that is.
    names = second_message == 24 ? words_only : names_above_data(first);
  }
  first_line_is_data_ = !names && words_only;
  bool ok = false;
  if (names) {
    names_ = first;
  } else {
    std::vector<std::string_view> views(first.begin(), first.end());
    bool saved = cells_.malformed;
    cells_.malformed = first_malformed;
    ConvertResult result = take_row(views, number, &ok);
    if (!ok) return result;
    cells_.malformed = saved;
  }
  if (second_read && second_message == 0) {
    ConvertResult result = take_row(cells_.text, second, &ok);
    if (!ok) return result;
  }
  for (;;) {
    message = next_row(&number, &failure);
    if (message < 0) return failure;
    if (message == 24) break;
    ConvertResult result = take_row(cells_.text, number, &ok);
    if (!ok) return result;
  }
  if (rows_ == 0) return fail(kStatusDataError, name_ + ": no rows");
  if (data_.flush() != 0) {
    ConvertResult result = fail(kStatusDataError, "");
    result.write_error = data_.error();
    return result;
  }
  int64_t count = static_cast<int64_t>(layout_.values.size());
  int64_t first_count = options_.split < 0 ? count : options_.split;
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
