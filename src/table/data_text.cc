#include "table/data_text.h"

#include <cstring>

#include "table/cell_text.h"

namespace collect::table {
namespace {

// The end of an integer of one to nine digits after an optional sign at
// `p`, which collect reads as that integer; nullptr when there is none.
const char* small_integer_end(const char* p, const char* end) {
  if (p < end && (*p == '-' || *p == '+')) ++p;
  const char* digits = p;
  p = cell_detail::skip_digits(p, end);
  if (p == digits || p - digits > 9) return nullptr;
  return p;
}

// The end of the identifier cell at `p`, which ends at `mark` or `end`,
// when collect reads it as the integer the table means; else nullptr.
const char* identifier_end(const char* p, const char* end, char mark) {
  const char* small = small_integer_end(p, end);
  if (small != nullptr && (small == end || *small == mark)) return small;
  const void* found = std::memchr(p, mark, static_cast<size_t>(end - p));
  const char* cell_end = found != nullptr ? static_cast<const char*>(found) : end;
  int32_t value = 0;
  if (judge_identifier_cell(std::string_view(p, static_cast<size_t>(cell_end - p)),
                            &value) != CellVerdict::kNumber)
    return nullptr;
  return cell_end;
}

}  // namespace

DataText::DataText(TextSink* sink) : sink_(sink) {
  text_.reserve(kFlushSize + 4096);
}

void DataText::cells_in_place(const std::vector<std::string_view>& cells) {
  const char* begin = cells.front().data();
  const size_t length =
      static_cast<size_t>(cells.back().data() + cells.back().size() - begin);
  const size_t at = text_.size();
  text_.append(begin, length);
  text_.push_back('\n');
  char* out = text_.data() + at;
  for (size_t k = 0; k + 1 < cells.size(); ++k)
    out[cells[k].data() + cells[k].size() - begin] = '\n';
  if (text_.size() >= kFlushSize) flush();
}

bool DataText::numbers_in_place(std::string_view line, const FastRow& row,
                                int64_t number) {
  const size_t at = text_.size();
  if (!row.identifier) {
    // Rows numbered 1, 2, ...: the number is the identifier.
    text_.append(std::to_string(number));
    text_.push_back('\n');
  }
  const size_t line_at = text_.size();
  text_.append(line);
  text_.push_back('\n');
  // The separators are turned into line ends in the copy as its cells pass.
  char* p = text_.data() + line_at;
  char* end = p + line.size();
  size_t cells = 0;
  for (;;) {
    const char* cell_end = cells == 0 && row.identifier
                               ? identifier_end(p, end, row.mark)
                               : common_number_end(p, end);
    ++cells;
    if (cell_end == nullptr) break;
    p += cell_end - p;
    if (p == end) {
      if (cells != row.width) break;
      if (text_.size() >= kFlushSize) flush();
      return true;
    }
    if (*p != row.mark) break;
    *p++ = '\n';
  }
  text_.resize(at);
  return false;
}

int DataText::flush() {
  if (error_ == 0 && !text_.empty())
    error_ = sink_->write(text_.data(), text_.size());
  text_.clear();
  return error_;
}

}  // namespace collect::table
