#include "table/data_text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include <immintrin.h>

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

DataText::DataText(TextSink* sink) : sink_(sink) { text_.resize(kTextSize); }

void DataText::line(std::string_view value) {
  char* out = room(value.size() + 1);
  std::memcpy(out, value.data(), value.size());
  out[value.size()] = '\n';
  taken(value.size() + 1);
}

void DataText::grow(size_t size) {
  text_.resize(std::max(2 * text_.size(), used_ + size));
}

void DataText::row_number(int64_t number) {
  char* out = room(24);
  char* end = std::to_chars(out, out + 23, number).ptr;
  *end = '\n';
  used_ += static_cast<size_t>(end + 1 - out);
}

void DataText::cells_in_place(const std::vector<std::string_view>& cells) {
  const char* begin = cells.front().data();
  const size_t length =
      static_cast<size_t>(cells.back().data() + cells.back().size() - begin);
  char* out = room(length + 1);
  std::memcpy(out, begin, length);
  out[length] = '\n';
  for (size_t k = 0; k + 1 < cells.size(); ++k)
    out[cells[k].data() + cells[k].size() - begin] = '\n';
  taken(length + 1);
}

bool DataText::numbers_in_place(std::string_view line, const char* readable_end,
                                const FastRow& row, int64_t number) {
  const size_t at = used_;
  // Rows numbered 1, 2, ...: the number is the identifier.
  if (!row.identifier) row_number(number);
  // The cells are scanned where the reader holds them, whose bytes after
  // the line may be loaded; the copy's separators become line ends as the
  // cells pass.
  char* out = room(line.size() + 1);
  std::memcpy(out, line.data(), line.size());
  out[line.size()] = '\n';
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
      taken(line.size() + 1);
      return true;
    }
    if (*p != row.mark) break;
    out[p - begin] = '\n';
    ++p;
  }
  used_ = at;
  return false;
}

namespace {

// The number of blanks that open the `size` bytes at `p`: most fields of a
// fixed-width table are right-aligned numbers with a blank or two before
// them, a count a loop would guess wrong half the time. Bytes up to
// `readable_end` may be loaded.
size_t leading_blanks(const char* p, size_t size, const char* readable_end) {
  size_t count = 0;
  if (p + 16 <= readable_end) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned blanks = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')))));
    count = static_cast<size_t>(__builtin_ctz(~blanks));
    if (count < 16) return count < size ? count : size;
  }
  while (count < size && is_space_or_tab(p[count])) ++count;
  return count;
}

// True when the bytes from `p` to `end` are blanks.
bool all_blank(const char* p, const char* end) {
  for (; p < end; ++p)
    if (!is_space_or_tab(*p)) return false;
  return true;
}

}  // namespace

char* DataText::fixed_numbers_into(std::string_view line,
                                   const char* readable_end,
                                   const std::vector<size_t>& ends,
                                   const FastRow& row, char* out) {
  if (ends.empty() || ends.size() != row.width ||
      ends.back() > line.size() ||
      !all_blank(line.data() + ends.back(), line.data() + line.size()))
    return nullptr;
  const char* const begin = line.data();
  const char* from = begin;
  // The writes through `out` could touch the list, as the compiler sees
  // it: its size and place are read once.
  const size_t* const field_ends = ends.data();
  const size_t fields = ends.size();
  for (size_t k = 0; k < fields; ++k) {
    const char* const to = begin + field_ends[k];
    const char* p = from + leading_blanks(from, static_cast<size_t>(to - from),
                                           readable_end);
    from = to;
    // An empty field goes the long way, to --empty or its refusal. The
    // next field may touch this one: the scan ends at the field's end.
    const char* cell_end =
        p == to ? nullptr
        : k == 0 && row.identifier ? identifier_end(p, to, readable_end, '\n')
                                   : usual_number_end(p, to, readable_end);
    if (cell_end == nullptr || (cell_end != to && !all_blank(cell_end, to)))
      return nullptr;
    const size_t size = static_cast<size_t>(cell_end - p);
    if (size <= kCopyBlock && p + kCopyBlock <= readable_end)
      std::memcpy(out, p, kCopyBlock);
    else
      std::memcpy(out, p, size);
    out += size;
    *out++ = '\n';
  }
  return out;
}

bool DataText::fixed_numbers_in_place(std::string_view line,
                                      const char* readable_end,
                                      const std::vector<size_t>& ends,
                                      const FastRow& row, int64_t number) {
  const size_t at = used_;
  if (!row.identifier) row_number(number);
  char* const cells_at = room(fixed_room(line, ends));
  char* const end = fixed_numbers_into(line, readable_end, ends, row, cells_at);
  if (end == nullptr) {
    used_ = at;
    return false;
  }
  taken(static_cast<size_t>(end - cells_at));
  return true;
}

void DataText::text(const char* data, size_t size) {
  std::memcpy(room(size), data, size);
  taken(size);
}

DataText::~DataText() { wait_for_writer(); }

void DataText::hand_off() {
  wait_for_writer();
  const size_t size = used_;
  used_ = 0;
  if (error_ != 0 || size == 0) return;
  std::swap(text_, writing_);
  if (text_.size() < kTextSize) text_.resize(kTextSize);
  writing_size_ = size;
  if (sys_start_thread(&DataText::write_handed_off, this, &writer_) != 0)
    error_ = sink_->write(writing_.data(), size);
}

void* DataText::write_handed_off(void* data_text) {
  DataText* self = static_cast<DataText*>(data_text);
  self->writer_error_ =
      self->sink_->write(self->writing_.data(), self->writing_size_);
  return nullptr;
}

void DataText::wait_for_writer() {
  if (!writer_.started) return;
  sys_join_thread(&writer_);
  if (error_ == 0) error_ = writer_error_;
}

int DataText::flush() {
  hand_off();
  wait_for_writer();
  return error_;
}

}  // namespace collect::table
