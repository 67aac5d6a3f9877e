/*
 * Sorts a cell of a decimal-comma table by the commas and points it holds, and words the advice
 * for a refused one. Text with a point is never rewritten: it ends as kGrouping, kPoint or
 * kAsItStands, and `*dotted` is set on the one path that returns kRewritten. explain_point builds
 * its suggested spellings with the helpers that also serve the sorting.
 */
#include "table/decimal_comma.h"

#include <algorithm>

#include "input/number_text.h"
#include "table/cell_text.h"

namespace collect::table {
namespace {

// True when every point of `text` is followed by three digits and then a
// point, a comma or the end, and digits stand before the first: points
// that group an integer part by thousands.
bool points_group_thousands(std::string_view text) {
  const size_t first = text.find('.');
  // The text must hold a point: with none, `first` would be npos and this index out of range.
  // read_decimal_comma looks for a point first; explain_point relies on being given a kGrouping or
  // kPoint text.
  if (first == 0 || !is_digit(text[first - 1])) return false;
  for (size_t at = first; at < text.size() && text[at] != ','; ++at) {
    if (text[at] != '.') {
      if (!is_digit(text[at])) return false;
      continue;
    }
    // In "1.23" the point is at 1, and 1 + 3 reaches the size 4: the third digit is missing.
    if (at + 3 >= text.size()) return false;
    for (size_t k = 1; k <= 3; ++k)
      if (!is_digit(text[at + k])) return false;
    const size_t after = at + 4;
    if (after < text.size() && text[after] != '.' && text[after] != ',')
      return false;
  }
  return true;
}

// `text` without its points, its comma made a point.
std::string ungrouped(std::string_view text, char comma_as) {
  std::string out;
  for (char c : text) {
    if (c == '.') continue;
    out.push_back(c == ',' ? comma_as : c);
  }
  return out;
}

std::string with(std::string_view text, char from, char to) {
  std::string out(text);
  std::replace(out.begin(), out.end(), from, to);
  return out;
}

}  // namespace

CommaReading read_decimal_comma(std::string_view text, std::string* dotted) {
  const size_t commas = static_cast<size_t>(std::count(text.begin(), text.end(), ','));
  if (text.find('.') != std::string_view::npos) {
    const bool grouped = commas <= 1 && points_group_thousands(text) &&
                         judge_real_cell(ungrouped(text, '.')) == CellVerdict::kNumber;
    const size_t points = static_cast<size_t>(std::count(text.begin(), text.end(), '.'));
    // A lone group such as "1.234" could also be a decimal number, so without a comma or a second
    // point it goes on to kPoint, where explain_point offers both 1234 and 1,234.
    if (grouped && (commas == 1 || points > 1)) return CommaReading::kGrouping;
    if (commas == 0 && judge_real_cell(text) == CellVerdict::kNumber)
      return CommaReading::kPoint;
    return CommaReading::kAsItStands;
  }
  if (commas != 1) return CommaReading::kAsItStands;
  *dotted = with(text, ',', '.');
  return CommaReading::kRewritten;
}

std::string explain_point(CommaReading reading, std::string_view text) {
  const std::string shown = quoted(text);
  if (reading == CommaReading::kGrouping)
    return shown + " has a point that groups thousands, which collect cannot "
           "read; write " + ungrouped(text, ',');
  const std::string comma = with(text, '.', ',');
  std::string advice = shown +
                       " has a point, but with --decimal-comma the decimal "
                       "separator is the comma: ";
  if (points_group_thousands(text))
    return advice + "write " + ungrouped(text, ',') +
           " if the point groups thousands, " + comma +
           " if it is a decimal point (the table then mixes both)";
  return advice + "the table mixes both; write " + comma;
}

}  // namespace collect::table
