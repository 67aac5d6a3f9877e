/*
 * Turns a --widths value or a line of names into increasing field ends, and cuts lines at them
 * into trimmed cells. FixedWidthRows sets its ends at the first line it reads and keeps them for
 * later ones, so next_row must have run before cut or ends is used. The cells are views into the
 * line, not copies.
 */
#include "table/fixed_width.h"

#include <algorithm>

namespace collect::table {
namespace {

// A count of 1 to `most`, in decimal digits only.
bool parse_positive(std::string_view text, size_t most, size_t* value) {
  // Ten digits at most keep `sum` from overflowing a 64-bit size_t before the range check; leading
  // zeros count towards the ten.
  if (text.empty() || text.size() > 10) return false;
  size_t sum = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    sum = sum * 10 + static_cast<size_t>(c - '0');
  }
  if (sum < 1 || sum > most) return false;
  *value = sum;
  return true;
}

std::string_view trimmed(std::string_view text) {
  size_t from = 0, to = text.size();
  while (from < to && is_space_or_tab(text[from])) ++from;
  while (to > from && is_space_or_tab(text[to - 1])) --to;
  return text.substr(from, to - from);
}

// Adds `count` fields of `width` bytes after those of `*widths`; "" or the
// error.
std::string add_fields(size_t width, size_t count, FieldWidths* widths) {
  if (count > kMostFields - widths->ends.size())
    return "more than " + std::to_string(kMostFields) + " fields";
  size_t end = widths->ends.empty() ? 0 : widths->ends.back();
  // Widths add up to ends: 6,12*9 gives 6, 18, 30 and so on to 114.
  for (size_t k = 0; k < count; ++k) widths->ends.push_back(end += width);
  return "";
}

// 1 when `line` starts with a comment mark standing alone, else 0.
size_t comment_mark(std::string_view line) {
  // "# t x" has a mark, while in "#t x" the # is part of the first name.
  return line.size() >= 2 && line[0] == '#' && is_space_or_tab(line[1]) ? 1 : 0;
}

}  // namespace

std::string parse_widths(std::string_view text, FieldWidths* widths) {
  *widths = FieldWidths{};
  widths->given = true;
  if (text == "auto") {
    widths->automatic = true;
    return "";
  }
  const std::string_view advice =
      ": say auto, or widths in bytes such as 6,12*9 (9 fields of 12)";
  size_t from = 0;
  for (;;) {
    // Without another comma this is the text's size, so the last item takes the same path. An
    // empty item, as in "6,,12" or after a final comma, is refused by parse_positive.
    const size_t comma = std::min(text.find(',', from), text.size());
    const std::string_view item = text.substr(from, comma - from);
    const size_t star = std::min(item.find('*'), item.size());
    size_t width = 0, count = 1;
    if (!parse_positive(item.substr(0, star), kWidestField, &width) ||
        (star < item.size() &&
         !parse_positive(item.substr(star + 1), kMostFields, &count)))
      return "--widths " + std::string(text) + ": \"" + std::string(item) +
             "\" is no width" + std::string(advice);
    std::string error = add_fields(width, count, widths);
    if (!error.empty()) return "--widths " + std::string(text) + ": " + error;
    if (comma == text.size()) return "";
    from = comma + 1;
  }
}

std::vector<size_t> ends_of_names(std::string_view line) {
  std::vector<size_t> ends;
  size_t at = comment_mark(line);
  while (at < line.size()) {
    while (at < line.size() && is_space_or_tab(line[at])) ++at;
    if (at == line.size()) break;
    while (at < line.size() && !is_space_or_tab(line[at])) ++at;
    ends.push_back(at);
  }
  return ends;
}

size_t cut_fields(std::string_view line, const std::vector<size_t>& ends,
                  std::vector<std::string_view>* cells) {
  cells->clear();
  size_t from = 0;
  for (size_t end : ends) {
    // A line may end before its fields do: both bounds stop at its size, since substr throws on a
    // start past the end, and the remaining cells come out empty.
    const size_t begin = std::min(from, line.size());
    cells->push_back(trimmed(line.substr(begin, std::min(end, line.size()) - begin)));
    from = end;
  }
  for (size_t at = from; at < line.size(); ++at)
    if (!is_space_or_tab(line[at])) return at;
  return std::string_view::npos;
}

RowStatus FixedWidthRows::next_row(TableReader* reader, TableRow* row) {
  std::string_view line;
  const char* readable_end = nullptr;
  // At the end, or on a failure, the reader's own rows say which.
  if (!reader->peek_line(&line, &readable_end)) return reader->next_row(row);
  size_t mark = 0;
  if (!have_ends_) {
    ends_ = widths_.automatic ? ends_of_names(line) : widths_.ends;
    have_ends_ = true;
    mark = widths_.automatic ? comment_mark(line) : 0;
  }
  const RowStatus status = cut(line, reader->line(), row);
  // The first field starts at byte 0 and so takes in the mark: for "# t x" the ends are 3 and 5,
  // the first cell is "# t", and it becomes "t".
  if (mark > 0 && !row->cells.empty())
    row->cells[0] = trimmed(row->cells[0].substr(mark));
  // A line with text past its fields is not passed, so the reader still stands on it.
  if (status == RowStatus::kRow) reader->pass_line();
  return status;
}

RowStatus FixedWidthRows::cut(std::string_view line, int64_t number,
                              TableRow* row) {
  row->line = number;
  const size_t past = cut_fields(line, ends_, &row->cells);
  if (past == std::string_view::npos) return RowStatus::kRow;
  past_ = past;
  row->fault_line = row->line;
  return RowStatus::kPastLastField;
}

}  // namespace collect::table
