/*
 * Turns the user's choice of columns into indexes from 0. resolve_layout settles the identifier
 * first, then the weight, then the values, because each default depends on the columns already
 * taken. Errors travel as text: an empty string means success, and the first error ends the work.
 * After an error the layout may be half filled and must not be used.
 */
#include "table/columns.h"

#include <algorithm>

namespace collect::table {
namespace {

bool all_digits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// One column given by number or name, into `*column` (from 0).
std::string resolve_column(const std::string& given,
                           const std::vector<std::string>& names, int count,
                           int* column) {
  // Digits are read as a position before names are looked at, so a column named "2019" can be
  // chosen only by its number.
  if (all_digits(given)) {
    // Ten digits or more name no column and might not fit an int.
    const int number = given.size() > 9 ? 0 : std::stoi(given);
    if (number < 1 || number > count)
      return "there is no column " + given + " (the table has " +
             std::to_string(count) + ")";
    *column = number - 1;
    return "";
  }
  if (names.empty())
    return "the column " + given +
           " is chosen by name, but the table has no line of column names "
           "(give its number, or --header)";
  // The match is exact, case included, and the first of several equal names wins.
  auto found = std::find(names.begin(), names.end(), given);
  if (found == names.end()) return "no column is named " + given;
  *column = static_cast<int>(found - names.begin());
  return "";
}

// One item of a list: a column, or a range of numbers such as "3-7".
std::string resolve_item(const std::string& item,
                         const std::vector<std::string>& names, int count,
                         std::vector<int>* columns) {
  // Only digits on both sides of the first dash make a range, so "temp-max" is looked up as a
  // name. "3-7" appends the indexes 2 to 6.
  size_t dash = item.find('-');
  if (dash != std::string::npos && all_digits(item.substr(0, dash)) &&
      all_digits(item.substr(dash + 1))) {
    int first = 0, last = 0;
    std::string error = resolve_column(item.substr(0, dash), names, count, &first);
    if (error.empty())
      error = resolve_column(item.substr(dash + 1), names, count, &last);
    if (!error.empty()) return error;
    if (last < first) return "the range " + item + " runs backwards";
    for (int c = first; c <= last; ++c) columns->push_back(c);
    return "";
  }
  int column = 0;
  std::string error = resolve_column(item, names, count, &column);
  if (error.empty()) columns->push_back(column);
  return error;
}

}  // namespace

std::string resolve_layout(const ColumnChoice& choice,
                           const std::vector<std::string>& names, int count,
                           Layout* layout) {
  *layout = Layout{};
  // The word is taken before any name is looked up, so a column called "none" has to be given by
  // its number.
  if (choice.id == "none") {
    layout->id = kNoColumn;
  } else if (!choice.id.empty()) {
    std::string error = resolve_column(choice.id, names, count, &layout->id);
    if (!error.empty()) return "--id: " + error;
  }
  if (choice.weight.empty()) {
    // With --id 3 the identifier is index 2 and the weight is index 0; only an identifier at index
    // 0 moves the weight to 1.
    layout->weight = layout->id == 0 ? 1 : 0;
    if (layout->weight >= count)
      return "the table has " + std::to_string(count) +
             " column" + (count == 1 ? "" : "s") +
             "; a row needs a weight and at least one value";
  } else {
    std::string error =
        resolve_column(choice.weight, names, count, &layout->weight);
    if (!error.empty()) return "--weight: " + error;
  }
  if (choice.values.empty()) {
    for (int c = 0; c < count; ++c)
      if (c != layout->id && c != layout->weight) layout->values.push_back(c);
  } else {
    size_t start = 0;
    for (;;) {
      size_t comma = choice.values.find(',', start);
      std::string item = choice.values.substr(
          start, comma == std::string::npos ? std::string::npos : comma - start);
      std::string error = resolve_item(item, names, count, &layout->values);
      if (!error.empty()) return "--values: " + error;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
  // Only the default can leave the values empty, since each item of a list adds a column or fails.
  // A table of one column with --id none ends here, its column taken by the weight.
  if (layout->values.empty())
    return "the table has " + std::to_string(count) + " column" +
           (count == 1 ? "" : "s") + "; a row needs at least one value";
  return "";
}

std::string column_label(int column, const std::vector<std::string>& names) {
  std::string label = "column " + std::to_string(column + 1);
  // `names` may be empty or shorter than the table; the number then stands alone.
  if (column >= 0 && static_cast<size_t>(column) < names.size() &&
      !names[column].empty())
    label += " (" + names[column] + ")";
  return label;
}

}  // namespace collect::table
