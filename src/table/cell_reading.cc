#include "table/cell_reading.h"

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

bool CellReading::read_line(std::string_view* line, const char** readable_end) {
  if (!decimal_comma_) return true;
  if (std::memchr(line->data(), '.', line->size()) != nullptr) return false;
  // The scan of a plain number may load bytes past the line's end.
  constexpr size_t kPadding = 64;
  line_.assign(*line);
  std::replace(line_.begin(), line_.end(), ',', '.');
  const size_t size = line_.size();
  line_.append(kPadding, '\n');
  *line = std::string_view(line_.data(), size);
  *readable_end = line_.data() + line_.size();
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
