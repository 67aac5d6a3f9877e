#include "table/cell_reading.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "table/cell_text.h"
#include "table/decimal_comma.h"

namespace collect::table {

CellReading::CellReading(const std::vector<std::string>& missing,
                         bool decimal_comma)
    : missing_(missing), decimal_comma_(decimal_comma) {
  // A missing-value text such as -999 is a plain number, so that a line
  // of plain numbers may hold it as a cell.
  for (const std::string& text : missing)
    if (!text.empty() && judge_real_cell(text) != CellVerdict::kNotNumber)
      numeric_missing_.push_back(text);
}

bool CellReading::is_missing(std::string_view text) const {
  for (const std::string& missing : missing_)
    if (text == missing) return true;
  return false;
}

namespace {

// Copies `size` bytes from `from` to `to` with each comma made a point;
// false, with the copy unfinished, at the first point: a line that holds
// one is read the long way, which says what the point is.
bool copy_with_points(const char* from, size_t size, char* to) {
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i point = _mm_set1_epi8('.');
  size_t at = 0;
  for (; size - at >= 16; at += 16) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, point)) != 0) return false;
    const __m128i commas = _mm_cmpeq_epi8(bytes, comma);
    // A comma's lane takes the point, every other lane its byte.
    const __m128i copied = _mm_or_si128(_mm_andnot_si128(commas, bytes),
                                        _mm_and_si128(commas, point));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + at), copied);
  }
  for (; at < size; ++at) {
    if (from[at] == '.') return false;
    to[at] = from[at] == ',' ? '.' : from[at];
  }
  return true;
}

// True when `text` (not empty) stands somewhere in the `size` bytes at `p`.
// A missing-value text that is a number starts with a byte that numbers
// hold everywhere (a '-', a digit): its first and last bytes are looked
// for together, 16 places at once, and only where both match is the rest
// compared.
bool holds_text(const char* p, size_t size, std::string_view text) {
  const size_t length = text.size();
  if (length > size) return false;
  const __m128i first = _mm_set1_epi8(text.front());
  const __m128i last = _mm_set1_epi8(text.back());
  size_t at = 0;
  for (; size - at >= length - 1 + 16; at += 16) {
    const __m128i starts = _mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), first);
    const __m128i ends = _mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at + length - 1)),
        last);
    for (unsigned both = static_cast<unsigned>(
             _mm_movemask_epi8(_mm_and_si128(starts, ends)));
         both != 0; both &= both - 1)
      if (std::memcmp(p + at + __builtin_ctz(both), text.data(), length) == 0)
        return true;
  }
  for (; size - at >= length; ++at)
    if (std::memcmp(p + at, text.data(), length) == 0) return true;
  return false;
}

}  // namespace

bool CellReading::may_hold_missing_number(std::string_view line) const {
  // Most lines do not hold such a text anywhere, so no cell of theirs can
  // be one; the others go through read_row, which tells.
  for (const std::string& text : numeric_missing_)
    if (holds_text(line.data(), line.size(), text)) return true;
  return false;
}

bool CellReading::read_line(std::string_view* line, const char** readable_end) {
  if (may_hold_missing_number(*line)) return false;
  if (!decimal_comma_) return true;
  // The scan of a plain number may load bytes past the line's end.
  constexpr size_t kPadding = 64;
  const size_t size = line->size();
  if (line_.size() < size + kPadding) line_.resize(size + kPadding, '\n');
  if (!copy_with_points(line->data(), size, line_.data())) return false;
  std::memset(line_.data() + size, '\n', kPadding);
  *line = std::string_view(line_.data(), size);
  *readable_end = line_.data() + size + kPadding;
  return true;
}

bool CellReading::read_row(const std::vector<std::string_view>& row,
                           const std::vector<bool>& used,
                           std::vector<std::string_view>* read, int* column,
                           std::string* error) {
  read->assign(row.begin(), row.end());
  rewrote_ = false;
  if (texts_.size() < row.size()) texts_.resize(row.size());
  for (size_t k = 0; k < row.size(); ++k) {
    if (!used[k]) continue;
    std::string_view& text = (*read)[k];
    if (!missing_.empty() && is_missing(text)) {
      // Empty where the text stood: a view without bytes would read as
      // the end of a text that is all number.
      text = text.substr(0, 0);
      continue;
    }
    if (!decimal_comma_) continue;
    const CommaReading reading = read_decimal_comma(text, &texts_[k]);
    if (reading == CommaReading::kRewritten) {
      text = texts_[k];
      rewrote_ = true;
    } else if (reading != CommaReading::kAsItStands) {
      *column = static_cast<int>(k);
      *error = explain_point(reading, text);
      return false;
    }
  }
  return true;
}

}  // namespace collect::table
