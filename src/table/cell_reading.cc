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
  // A missing-value text such as -999 is a plain number, which must go
  // through read_row.
  plain_as_they_stand_ =
      std::none_of(missing.begin(), missing.end(), [](const std::string& text) {
        return judge_real_cell(text) != CellVerdict::kNotNumber;
      });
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

}  // namespace

bool CellReading::read_line(std::string_view* line, const char** readable_end) {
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
