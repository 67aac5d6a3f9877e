#include "table/table_convert.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "table/advice.h"
#include "table/cell_reading.h"
#include "table/cell_text.h"
#include "table/data_text.h"
#include "table/fixed_batches.h"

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
      : reader_(table),
        name_(name),
        options_(options),
        data_(sink),
        reading_(options.missing, options.decimal_comma) {}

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
  ConvertResult no_rows() {
    return fail(kStatusDataError,
                name_ +
                    ": no rows: write a row of values under the line of "
                    "column names, if there is one");
  }
  // What helps a row whose cells are not the table's columns.
  std::string cells_advice() const {
    if (options_.widths.given) return "";
    if (separator_ == Separator::kBlank)
      return ": every row needs a cell for each column, and blanks cannot "
             "leave one empty: for fixed-width columns give --widths";
    return ": every row needs a cell for each column (an empty one for a "
           "missing value); if the separator is not the table's, give "
           "--separator";
  }
  // The failure of a read that gave no row; kEnd is "no rows".
  ConvertResult read_failure(RowStatus status);
  // The next row into row_: true with a row; false at the end, or with the
  // failure in `*failure` (and `*failed`).
  bool next_row(ConvertResult* failure, bool* failed);
  bool first_row(ConvertResult* failure);
  bool take_first_lines(ConvertResult* failure);
  bool names_above_data(const std::vector<std::string>& first) const;
  // Checks and writes one row of cells; false with the failure's text in
  // error_.
  bool write_row(const std::vector<std::string_view>& cells, int64_t row);
  // Checks the cell of `column`: the identifier, or a weight or value (an
  // empty one is fine with --empty). False with the text in error_.
  bool check_cell(int column, std::string_view text);
  // Sets error_ to the refusal of the cell of `column`; false.
  bool refuse(int column, CellVerdict verdict, std::string_view text);
  // Whether a first line's cell reads as data rather than as a name.
  bool is_data(std::string_view text) const {
    return looks_like_data(text) || reading_.is_missing(text);
  }
  // The text written for a cell: --empty's value for an empty one.
  std::string_view written_text(int column, std::string_view text) const;
  ConvertResult row_failure(int64_t line, const std::string& text);
  // Sets the layout on the first row, then checks and writes the row.
  ConvertResult take_row(const std::vector<std::string_view>& cells,
                         int64_t line, bool* ok);
  ConvertResult write_taken_row(const std::vector<std::string_view>& cells,
                                int64_t line, bool* ok);
  ConvertResult set_layout();
  // Writes `line` at once when it is a row of plain numbers as reading_
  // reads it; bytes up to `readable_end` may be loaded.
  bool line_in_place(std::string_view line, const char* readable_end);
  // line_in_place for the reader's next line, which it passes when written.
  bool take_line_in_place();
  // The lines of a fixed-width table with identifiers, read as it stands,
  // in batches (see FixedBatch), up to the table's end or its first line
  // that cannot be read: false with the failure in *failure.
  bool take_fixed_batches(ConvertResult* failure);
  // Writes the lines of a batch the way the converter writes each line:
  // the text of those written, the others one by one.
  bool take_batch(FixedBatch* batch, ConvertResult* failure);
  // The refusal of the row at `line` that collect's 32-bit count of rows
  // cannot hold.
  ConvertResult too_many_rows(int64_t line) {
    return data_error(
        line, "more rows than collect counts in 32 bits: split the table");
  }
  // The message of a fixed-width line with text past its last field.
  std::string past_last_field() const;

  TableReader reader_;
  const std::string& name_;
  const ConvertOptions& options_;
  DataText data_;
  Separator separator_ = Separator::kComma;
  TableRow row_;
  std::vector<std::string> names_;
  Layout layout_;
  size_t width_ = 0;  // cells of a row, set by the first line
  bool width_set_ = false;
  bool layout_done_ = false;
  bool first_line_is_data_ = false;  // a line of names was not recognised
  int64_t rows_ = 0;
  int64_t first_number_ = 0;
  std::string error_;  // the text of the last failure
  bool whole_line_ = false;  // every column is written, in table order
  FastRow fast_;
  int64_t in_place_line_ = 0;  // the line take_line_in_place wrote
  FixedWidthRows fixed_rows_{options_.widths};
  CellReading reading_;
  std::vector<bool> used_;  // by column: written to the data file
  std::vector<std::string_view> read_;  // the row's cells as reading_ reads them
  const std::vector<std::string_view>* table_cells_ = nullptr;  // as they stand
  bool lines_in_place_ = false;  // take_line_in_place may write rows
};

ConvertResult Converter::read_failure(RowStatus status) {
  switch (status) {
    case RowStatus::kOpenQuote:
      return data_error(row_.fault_line,
                        "a quoted cell is never closed: end it with a quote "
                        "(one inside a quoted cell is written twice)");
    case RowStatus::kTextAfterQuote:
      return data_error(row_.fault_line,
                        "a quoted cell is followed by text before the next "
                        "separator: quote the whole cell, each quote inside "
                        "it written twice");
    case RowStatus::kNoMemory:
      return fail(kStatusDataError,
                  name_ + ": a row too long for memory: split it into rows");
    case RowStatus::kReadFailure: {
      ConvertResult result =
          fail(kStatusDataError, name_ + ": cannot read the table: " +
                                     std::strerror(reader_.system_error()));
      result.read_error = reader_.system_error();
      return result;
    }
    case RowStatus::kPastLastField:
      return data_error(row_.fault_line, past_last_field());
    case RowStatus::kRow:
    case RowStatus::kEnd:
      break;
  }
  return no_rows();
}

bool Converter::next_row(ConvertResult* failure, bool* failed) {
  const RowStatus status = options_.widths.given
                               ? fixed_rows_.next_row(&reader_, &row_)
                               : reader_.next_row(&row_);
  *failed = status != RowStatus::kRow && status != RowStatus::kEnd;
  if (*failed) *failure = read_failure(status);
  return status == RowStatus::kRow;
}

std::string Converter::past_last_field() const {
  const std::string end = std::to_string(fixed_rows_.fields_end());
  return "text past the last field, from byte " +
         std::to_string(fixed_rows_.past_at()) +
         (options_.widths.automatic
              ? " (the last column name ends at byte " + end +
                    ": each name must end where its column ends)"
              : " (the fields of --widths end at byte " + end +
                    ": give a width for every column)");
}

bool Converter::line_in_place(std::string_view line, const char* readable_end) {
  if (!reading_.read_line(&line, &readable_end)) return false;
  // Fixed-width fields are cut at their widths, not at separators.
  return options_.widths.given
             ? data_.fixed_numbers_in_place(line, readable_end,
                                            fixed_rows_.ends(), fast_, rows_ + 1)
             : data_.numbers_in_place(line, readable_end, fast_, rows_ + 1);
}

bool Converter::take_line_in_place() {
  std::string_view line;
  const char* readable_end = nullptr;
  if (!reader_.peek_line(&line, &readable_end) ||
      !line_in_place(line, readable_end))
    return false;
  in_place_line_ = reader_.line();
  reader_.pass_line();
  return true;
}

bool Converter::names_above_data(const std::vector<std::string>& first) const {
  for (size_t i = 0; i < first.size() && i < row_.cells.size(); ++i)
    if (!is_data(first[i]) && is_data(row_.cells[i])) return true;
  return false;
}

bool Converter::check_cell(int column, std::string_view text) {
  if (column == layout_.id) {
    int32_t value = 0;
    CellVerdict verdict = judge_identifier_cell(text, &value);
    if (verdict == CellVerdict::kNumber) return true;
    return refuse(column, verdict, text);
  }
  if (is_usual_number(text)) [[likely]]
    return true;
  if (text.empty() && options_.empty_given) return true;
  CellVerdict verdict = judge_real_cell(text);
  if (verdict == CellVerdict::kNumber) return true;
  return refuse(column, verdict, text);
}

bool Converter::refuse(int column, CellVerdict verdict, std::string_view text) {
  RefusedCell cell;
  cell.verdict = verdict;
  cell.text = text;
  cell.table_text = (*table_cells_)[column];
  cell.role = column == layout_.id       ? ColumnRole::kIdentifier
              : column == layout_.weight ? ColumnRole::kWeight
                                         : ColumnRole::kValue;
  cell.separator = separator_;
  error_ = column_label(column, names_) + ": " + explain_refusal(cell);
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
    if (in_place && !reading_.rewrote()) [[likely]] {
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

ConvertResult Converter::set_layout() {
  std::string error = resolve_layout(options_.columns, names_,
                                     static_cast<int>(width_), &layout_);
  if (!error.empty())
    return fail(kStatusUsageError, "collect-table: " + name_ + ": " + error);
  int64_t count = static_cast<int64_t>(layout_.values.size());
  if (options_.split > count)
    return fail(kStatusUsageError,
                "collect-table: " + name_ + ": --split " +
                    std::to_string(options_.split) + " is more than the " +
                    std::to_string(count) + (count == 1 ? " value" : " values") +
                    ": give at most " + std::to_string(count));
  layout_done_ = true;
  whole_line_ = in_table_order(layout_, width_);
  lines_in_place_ = whole_line_;
  used_.assign(width_, false);
  if (layout_.id != kNoColumn) used_[layout_.id] = true;
  used_[layout_.weight] = true;
  for (int column : layout_.values) used_[column] = true;
  fast_ = {separator_mark(separator_), width_, layout_.id != kNoColumn};
  return {};
}

ConvertResult Converter::take_row(const std::vector<std::string_view>& cells,
                                  int64_t line, bool* ok) {
  *ok = false;
  if (!width_set_) {
    width_ = cells.size();
    width_set_ = true;
  }
  // Before the columns are chosen: a choice is checked against the cells
  // every line has.
  if (cells.size() != width_)
    return data_error(
        line, std::to_string(cells.size()) + " cell" +
                  (cells.size() == 1 ? "" : "s") + ", but the " +
                  (names_.empty() ? "first line" : "line of column names") +
                  " has " + std::to_string(width_) + cells_advice());
  if (!layout_done_) {
    ConvertResult failure = set_layout();
    if (failure.status != 0) return failure;
  }
  // The cells are the caller's: a refusal quotes them while the row is
  // taken, and no longer.
  table_cells_ = &cells;
  ConvertResult failure = write_taken_row(cells, line, ok);
  table_cells_ = nullptr;
  return failure;
}

ConvertResult Converter::write_taken_row(
    const std::vector<std::string_view>& cells, int64_t line, bool* ok) {
  const std::vector<std::string_view>* written = &cells;
  if (reading_.active()) {
    int column = 0;
    if (!reading_.read_row(cells, used_, &read_, &column, &error_))
      return row_failure(line, column_label(column, names_) + ": " + error_);
    written = &read_;
  }
  if (!write_row(*written, rows_ + 1)) return row_failure(line, error_);
  if (++rows_ > INT32_MAX) return too_many_rows(line);
  *ok = true;
  return {};
}

// Finds the separator and reads the first row into row_. False with the
// failure in `*failure`.
bool Converter::first_row(ConvertResult* failure) {
  separator_ = options_.separator;
  if (!options_.separator_given && !options_.widths.given) {
    // A comma that is a decimal point separates no cells.
    const RowStatus status =
        reader_.find_separator(&separator_, !options_.decimal_comma);
    if (status != RowStatus::kRow) {
      *failure = read_failure(status);
      return false;
    }
  }
  reader_.set_separator(separator_);
  bool failed = false;
  if (next_row(failure, &failed)) return true;
  if (!failed) *failure = read_failure(RowStatus::kEnd);
  return false;
}

// Takes the first row, in row_, as the names of the columns or as a row,
// and the second row too when it had to be read to decide. The first row
// is names when asked, or when a cell of it that is not data stands above
// one of the second row that is; a table of one row is names only when
// none of its cells is data. The names set the cells every row must have.
bool Converter::take_first_lines(ConvertResult* failure) {
  std::vector<std::string> first(row_.cells.begin(), row_.cells.end());
  first_number_ = row_.line;
  auto data = [this](const std::string& cell) { return is_data(cell); };
  // A first line of words only that is taken for a row was probably meant
  // as the names of the columns.
  const bool words_only = std::none_of(first.begin(), first.end(), data);
  // The names are what --widths auto reads the widths from.
  bool names = options_.header == HeaderRule::kYes || options_.widths.automatic;
  bool second = false;
  if (!names && options_.header == HeaderRule::kDetect &&
      !std::all_of(first.begin(), first.end(), data)) {
    bool failed = false;
    second = next_row(failure, &failed);
    if (failed) return false;
    names = second ? names_above_data(first) : words_only;
  }
  first_line_is_data_ = !names && words_only;
  bool ok = false;
  if (names) {
    names_ = first;
    drop_comment_mark(&names_, separator_ == Separator::kBlank);
    width_ = names_.size();
    width_set_ = true;
  } else {
    // The second row's cells stay in row_: the first row's are copies.
    std::vector<std::string_view> views(first.begin(), first.end());
    *failure = take_row(views, first_number_, &ok);
    if (!ok) return false;
  }
  if (second) {
    *failure = take_row(row_.cells, row_.line, &ok);
    if (!ok) return false;
  }
  return true;
}

bool Converter::take_batch(FixedBatch* batch, ConvertResult* failure) {
  batch->wait();
  const std::string_view text = batch->text();
  data_.text(text.data(), text.size());
  const int64_t written = static_cast<int64_t>(batch->written());
  if (rows_ + written > INT32_MAX) {
    *failure = too_many_rows(batch->number(static_cast<size_t>(INT32_MAX - rows_)));
    return false;
  }
  rows_ += written;
  for (size_t k = batch->written(); k < batch->count(); ++k) {
    const std::string_view line = batch->line(k);
    if (line_in_place(line, batch->readable_end())) {
      if (++rows_ > INT32_MAX) {
        *failure = too_many_rows(batch->number(k));
        return false;
      }
      continue;
    }
    const RowStatus status = fixed_rows_.cut(line, batch->number(k), &row_);
    if (status != RowStatus::kRow) {
      *failure = read_failure(status);
      return false;
    }
    bool ok = false;
    *failure = take_row(row_.cells, row_.line, &ok);
    if (!ok) return false;
  }
  return true;
}

bool Converter::take_fixed_batches(ConvertResult* failure) {
  // Batches in turn: while the oldest is taken, the others are written.
  // Four keep the reading ahead of three writers; two left the writing of
  // one batch at a time, no faster than the reading's own scan.
  constexpr size_t kBatches = 4;
  std::vector<std::unique_ptr<FixedBatch>> batches;
  for (size_t k = 0; k < kBatches; ++k)
    batches.push_back(
        std::make_unique<FixedBatch>(fixed_rows_.ends(), fast_, reading_));
  // Counts of batches started and taken: the started - taken batches after
  // the last one taken are being written.
  size_t started = 0;
  size_t taken = 0;
  bool more = true;
  while (more) {
    if (started - taken == kBatches &&
        !take_batch(batches[taken++ % kBatches].get(), failure))
      return false;
    FixedBatch* filling = batches[started % kBatches].get();
    filling->clear();
    std::string_view line;
    const char* readable_end = nullptr;
    while (!filling->full() &&
           (more = reader_.peek_line(&line, &readable_end))) {
      filling->add(line, reader_.line());
      reader_.pass_line();
    }
    filling->start();
    ++started;
  }
  while (taken < started)
    if (!take_batch(batches[taken++ % kBatches].get(), failure)) return false;
  return true;
}

ConvertResult Converter::run() {
  ConvertResult failure;
  if (!first_row(&failure) || !take_first_lines(&failure)) return failure;
  // Fixed-width rows as they stand, with identifiers, are written in
  // batches on threads of their own (0.41 s to 0.31 s at 100,000 x 200,
  // where collect reads the data file in 0.36 s).
  if (lines_in_place_ && options_.widths.given && fast_.identifier &&
      !reading_.copies_lines() && !take_fixed_batches(&failure))
    return failure;
  for (;;) {
    if (lines_in_place_ && take_line_in_place()) {
      if (++rows_ > INT32_MAX) return too_many_rows(in_place_line_);
      continue;
    }
    bool failed = false;
    if (!next_row(&failure, &failed)) {
      if (failed) return failure;
      break;
    }
    bool ok = false;
    ConvertResult result = take_row(row_.cells, row_.line, &ok);
    if (!ok) return result;
  }
  if (rows_ == 0) return no_rows();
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
