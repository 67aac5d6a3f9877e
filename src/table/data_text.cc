#include "table/data_text.h"

#include <cstring>

#include "input/decimal_scan.h"
#include "input/number_text.h"
#include "table/cell_text.h"

namespace collect::table {
namespace {

// The end of the identifier cell at `p`, which ends at `mark` or `end`,
// when collect reads it as the integer the table means; else nullptr. Most
// identifiers are integers as collect's scan reads them: no point or
// exponent that moves their digits, within 32 bits.
const char* identifier_end(const char* p, const char* end,
                           const char* readable_end, char mark) {
  if (p == end) return nullptr;
  DecimalNumber number;
  const char* stop = scan_common_decimal(p, end, readable_end, &number);
  if (stop == nullptr) stop = scan_decimal(p, end, readable_end, &number);
  int32_t value = 0;
  if (stop != nullptr && (stop == end || *stop == mark) &&
      stop == number.significand_end && number.power == 0 &&
      !number.truncated && to_int32(number.digits, number.negative, &value))
    [[likely]]
    return stop;
  const void* found = std::memchr(p, mark, static_cast<size_t>(end - p));
  const char* cell_end = found != nullptr ? static_cast<const char*>(found) : end;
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

bool DataText::numbers_in_place(std::string_view line, const char* readable_end,
                                const FastRow& row, int64_t number) {
  const size_t at = text_.size();
  if (!row.identifier) {
    // Rows numbered 1, 2, ...: the number is the identifier.
    text_.append(std::to_string(number));
    text_.push_back('\n');
  }
  const size_t line_at = text_.size();
  text_.append(line);
  text_.push_back('\n');
  // The cells are scanned where the reader holds them, whose bytes after
  // the line may be loaded; the copy's separators become line ends as the
  // cells pass.
  char* out = text_.data() + line_at;
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  const char* p = begin;
  size_t cells = 0;
  for (;;) {
    const char* cell_end =
        cells == 0 && row.identifier
            ? identifier_end(p, end, readable_end, row.mark)
            : usual_number_end(p, end, readable_end);
    ++cells;
    if (cell_end == nullptr) break;
    p = cell_end;
    if (p == end) {
      if (cells != row.width) break;
      if (text_.size() >= kFlushSize) flush();
      return true;
    }
    if (*p != row.mark) break;
    out[p - begin] = '\n';
    ++p;
  }
  text_.resize(at);
  return false;
}

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool DataText::fixed_numbers_in_place(std::string_view line,
                                      const char* readable_end,
                                      const std::vector<size_t>& ends,
                                      const FastRow& row, int64_t number) {
  if (ends.size() != row.width) return false;
  for (size_t at = ends.empty() ? 0 : ends.back(); at < line.size(); ++at)
    if (!is_blank(line[at])) return false;
  const size_t at = text_.size();
  if (!row.identifier) {
    text_.append(std::to_string(number));
    text_.push_back('\n');
  }
  // Each cell and its line end fit in its field and one byte more.
  const size_t cells_at = text_.size();
  text_.resize(cells_at + line.size() + ends.size());
  char* out = text_.data() + cells_at;
  const char* const begin = line.data();
  size_t from = 0;
  for (size_t k = 0; k < ends.size(); ++k) {
    const size_t to = ends[k] < line.size() ? ends[k] : line.size();
    const char* p = begin + (from < to ? from : to);
    const char* q = begin + to;
    from = ends[k];
    while (p < q && is_blank(*p)) ++p;
    while (q > p && is_blank(q[-1])) --q;
    // An empty field goes the long way, to --empty or its refusal.
    if (p == q) {
      text_.resize(at);
      return false;
    }
    // The next field may touch this one: the scan ends at the field's end.
    const char* cell_end = k == 0 && row.identifier
                               ? identifier_end(p, q, readable_end, '\n')
                               : usual_number_end(p, q, readable_end);
    if (cell_end != q) {
      text_.resize(at);
      return false;
    }
    std::memcpy(out, p, static_cast<size_t>(q - p));
    out += q - p;
    *out++ = '\n';
  }
  text_.resize(static_cast<size_t>(out - text_.data()));
  if (text_.size() >= kFlushSize) flush();
  return true;
}

int DataText::flush() {
  if (error_ == 0 && !text_.empty())
    error_ = sink_->write(text_.data(), text_.size());
  text_.clear();
  return error_;
}

}  // namespace collect::table
