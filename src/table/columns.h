// Which columns of a table become the identifier, the weight and the
// values: chosen by number (from 1) or by the name in the line of column
// names.
#pragma once

#include <string>
#include <vector>

namespace collect::table {

struct ColumnChoice {
  std::string id;      // "" for column 1, "none" for rows numbered 1..R
  std::string weight;  // "" for the first column that is not the identifier
  std::string values;  // "" for all other columns; else a list such as
                       // "3-7,9", "temp,pressure" or "x01-x29"
  std::string exclude;  // with values "": columns left out of the values,
                        // a list as values takes
};

// Column numbers from 0; the identifier is kNoColumn with "none".
inline constexpr int kNoColumn = -1;
struct Layout {
  int id = 0;
  int weight = 1;
  std::vector<int> values;
};

// At most this many names are listed when a name is not the table's.
inline constexpr size_t kNamesListed = 12;

// Resolves `choice` for a table of `count` columns whose names are `names`
// (empty without a line of names). Returns "" with the layout in `*layout`,
// or the text of the usage error. An item of a list is a number, a name, or
// a range FIRST-LAST of numbers or names, which runs from FIRST to LAST in
// table order; an item that is all digits is a number, and one that is a
// column's name as it stands is that column, dashes and all.
std::string resolve_layout(const ColumnChoice& choice,
                           const std::vector<std::string>& names, int count,
                           Layout* layout);

// "column 4 (pressure)", or "column 4" without names; `column` from 0.
std::string column_label(int column, const std::vector<std::string>& names);

// Drops the comment mark that array writers put before a line of names:
// a leading '#' and the blanks after it from the first name, and, with
// `blank_separated`, a first name that is '#' alone ("# a b c" names the
// columns a, b and c). Names without a leading '#' stay as they are.
void drop_comment_mark(std::vector<std::string>* names, bool blank_separated);

}  // namespace collect::table
