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
                       // "3-7,9" or "temp,pressure"
};

// Column numbers from 0; the identifier is kNoColumn with "none".
inline constexpr int kNoColumn = -1;
struct Layout {
  int id = 0;
  int weight = 1;
  std::vector<int> values;
};

// Resolves `choice` for a table of `count` columns whose names are `names`
// (empty without a line of names). Returns "" with the layout in `*layout`,
// or the text of the usage error.
std::string resolve_layout(const ColumnChoice& choice,
                           const std::vector<std::string>& names, int count,
                           Layout* layout);

// "column 4 (pressure)", or "column 4" without names; `column` from 0.
std::string column_label(int column, const std::vector<std::string>& names);

}  // namespace collect::table
