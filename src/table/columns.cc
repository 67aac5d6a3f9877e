/*
 * Turns the user's choice of columns into a Layout of column numbers from 0, or into a text that
 * says why it cannot. resolve_layout settles the identifier first, then the weight, then the
 * values, because each default depends on what was settled before it. Lists go down through
 * resolve_list and resolve_item to range_ends and resolve_column, which does the lookup by number
 * or name. An empty string means success throughout, and an error text travels back up with the
 * option's name put in front.
 */
#include "table/columns.h"

#include <algorithm>

namespace collect::table {
namespace {

// An empty text counts as no number, which keeps std::stoi in resolve_column from throwing on it.
// A sign or a blank also makes the text a name.
bool all_digits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// "; the columns are a, b, c" with at most kNamesListed names.
std::string names_there_are(const std::vector<std::string>& names) {
  std::string list = "; the columns are ";
  for (size_t k = 0; k < names.size() && k < kNamesListed; ++k)
    list += (k == 0 ? "" : ", ") + names[k];
  if (names.size() > kNamesListed)
    list += " and " + std::to_string(names.size() - kNamesListed) + " more";
  return list;
}

// One column given by number or name, into `*column` (from 0).
std::string resolve_column(const std::string& given,
                           const std::vector<std::string>& names, int count,
                           int* column) {
  // Digits are tested before names, so a column named "2020" can be reached only by its position.
  // In a table of 3 columns "3" becomes 2, while "0" and "4" are refused.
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
  // The match is exact, case included. Of several columns with the same name the first is taken;
  // the others need their numbers.
  auto found = std::find(names.begin(), names.end(), given);
  if (found == names.end()) return "no column is named " + given + names_there_are(names);
  *column = static_cast<int>(found - names.begin());
  return "";
}

bool is_name(const std::string& text, const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), text) != names.end();
}

// The ends of the range `item`, cut at one of its dashes where both sides
// are columns. "" with them in `*first` and `*last`; the error otherwise,
// or "-" for an item that is no range at all.
std::string range_ends(const std::string& item,
                       const std::vector<std::string>& names, int count,
                       int* first, int* last) {
  // "-" is a marker for the caller, not a message: it stays only when no dash had text on both
  // sides.
  std::string error = "-";
  int ways = 0;
  // Names may hold dashes themselves, so each dash is tried as the cut. With columns "a-b" and
  // "c", the item "a-b-c" fails at the first dash (no column "a") and succeeds at the second.
  for (size_t dash = item.find('-'); dash != std::string::npos;
       dash = item.find('-', dash + 1)) {
    const std::string from = item.substr(0, dash), to = item.substr(dash + 1);
    if (from.empty() || to.empty()) continue;
    int a = 0, b = 0;
    std::string cut = resolve_column(from, names, count, &a);
    if (cut.empty()) cut = resolve_column(to, names, count, &b);
    if (!cut.empty()) {
      // The first cut's error is the one a range of two names meant.
      if (error == "-") error = cut;
      continue;
    }
    // With columns a, a-b, b-c and c, the item "a-b-c" could mean a to b-c or a-b to c, so it is
    // refused rather than guessed at.
    if (++ways > 1)
      return "the range " + item +
             " can be cut at more than one dash; give its columns one by one";
    *first = a;
    *last = b;
    // Clears the error of an earlier cut that failed. A later failure cannot bring one back, since
    // it is kept only while the error is still "-".
    error = "";
  }
  return error;
}

// One item of a list: a column, or a range of columns such as "3-7".
std::string resolve_item(const std::string& item,
                         const std::vector<std::string>& names, int count,
                         std::vector<int>* columns) {
  // A whole name wins over a range, so a column called "x-1" is not cut at its dash.
  if (!all_digits(item) && !is_name(item, names)) {
    int first = 0, last = 0;
    std::string error = range_ends(item, names, count, &first, &last);
    if (error.empty()) {
      // "3-7" arrives as 2 and 6 and adds 2, 3, 4, 5 and 6; "4-4" adds one column.
      if (last < first) return "the range " + item + " runs backwards";
      for (int c = first; c <= last; ++c) columns->push_back(c);
      return "";
    }
    if (error != "-") return error;
  }
  int column = 0;
  std::string error = resolve_column(item, names, count, &column);
  if (error.empty()) columns->push_back(column);
  return error;
}

// The columns of a comma-separated list, in its order.
std::string resolve_list(const std::string& list,
                         const std::vector<std::string>& names, int count,
                         std::vector<int>* columns) {
  size_t start = 0;
  for (;;) {
    // A comma ends an item wherever it stands, so a column with a comma in its name must be given
    // by number. "3,,7" and "3," produce an empty item, which is looked up as a name.
    size_t comma = list.find(',', start);
    std::string item = list.substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    std::string error = resolve_item(item, names, count, columns);
    if (!error.empty()) return error;
    if (comma == std::string::npos) return "";
    start = comma + 1;
  }
}

std::string resolve_values(const ColumnChoice& choice,
                           const std::vector<std::string>& names, int count,
                           Layout* layout) {
  if (!choice.values.empty()) {
    std::string error = resolve_list(choice.values, names, count, &layout->values);
    return error.empty() ? "" : "--values: " + error;
  }
  std::vector<int> excluded;
  if (!choice.exclude.empty()) {
    std::string error = resolve_list(choice.exclude, names, count, &excluded);
    if (!error.empty()) return "--exclude: " + error;
  }
  // Needs the identifier and weight already settled in the layout. kNoColumn equals no column
  // number, so with "none" nothing is held back for an identifier.
  for (int c = 0; c < count; ++c)
    if (c != layout->id && c != layout->weight &&
        std::find(excluded.begin(), excluded.end(), c) == excluded.end())
      layout->values.push_back(c);
  return "";
}

}  // namespace

std::string resolve_layout(const ColumnChoice& choice,
                           const std::vector<std::string>& names, int count,
                           Layout* layout) {
  *layout = Layout{};
  // Compared before the names are searched, so a column that is really named "none" must be given
  // by number.
  if (choice.id == "none") {
    layout->id = kNoColumn;
  } else if (!choice.id.empty()) {
    std::string error = resolve_column(choice.id, names, count, &layout->id);
    if (!error.empty()) return "--id: " + error;
  }
  if (choice.weight.empty()) {
    // Column 0 is the weight unless the identifier holds it: --id 3 or --id none gives 0, the
    // default identifier gives 1. A table of one column with the default identifier then stops at
    // the check below.
    layout->weight = layout->id == 0 ? 1 : 0;
    if (layout->weight >= count)
      return "the table has " + std::to_string(count) +
             " column" + (count == 1 ? "" : "s") +
             "; a row needs a weight and at least one value: if the table "
             "is not cut at its separator, give --separator";
  } else {
    std::string error =
        resolve_column(choice.weight, names, count, &layout->weight);
    if (!error.empty()) return "--weight: " + error;
  }
  std::string error = resolve_values(choice, names, count, layout);
  if (!error.empty()) return error;
  // A table of two columns under the defaults ends here, with 0 as identifier and 1 as weight.
  // With --id none the weight moves to 0 and column 1 is left as a value.
  if (layout->values.empty())
    return "the table has " + std::to_string(count) + " column" +
           (count == 1 ? "" : "s") +
           "; a row needs at least one value: give --values, or --id none "
           "if no column is the identifier";
  return "";
}

std::string column_label(int column, const std::vector<std::string>& names) {
  std::string label = "column " + std::to_string(column + 1);
  if (column >= 0 && static_cast<size_t>(column) < names.size() &&
      !names[column].empty())
    label += " (" + names[column] + ")";
  return label;
}

void drop_comment_mark(std::vector<std::string>* names, bool blank_separated) {
  if (names->empty() || names->front().empty() || names->front()[0] != '#') return;
  std::string& first = names->front();
  // The lone mark is a field of its own here, so it is erased and the names after it move one
  // place to the left, in line with their columns.
  if (blank_separated && first.size() == 1 && names->size() > 1) {
    names->erase(names->begin());
    return;
  }
  // "#id" and "# id" both become "id". A mark with nothing but blanks after it leaves an empty
  // name, and the number of names stays the same.
  const size_t name = first.find_first_not_of(" \t", 1);
  first.erase(0, name == std::string::npos ? first.size() : name);
}

}  // namespace collect::table
