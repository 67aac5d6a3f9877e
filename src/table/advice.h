// What the refusal of a cell says: what collect does with its text (from
// explain_verdict) and the option or edit that makes the table convert,
// chosen by what the column is for and how the table was read.
#pragma once

#include <string>
#include <string_view>

#include "table/cell_text.h"
#include "table/table_lines.h"

namespace collect::table {

enum class ColumnRole { kIdentifier, kWeight, kValue };

struct RefusedCell {
  CellVerdict verdict = CellVerdict::kNotNumber;  // never kNumber
  std::string_view text;        // as judged: after --na and --decimal-comma
  std::string_view table_text;  // as it stands in the table, quotes and
                                // surrounding blanks removed
  ColumnRole role = ColumnRole::kValue;
  Separator separator = Separator::kComma;
};

// The refusal's text after the column's label, for example "\"abc\" is not
// a number: collect cannot read it; give --na abc if it marks a missing
// value; if the column holds text, leave it out with --values or
// --exclude". A cell that --na made empty, or whose comma --decimal-comma
// made a point, is shown as the table holds it.
std::string explain_refusal(const RefusedCell& cell);

// `text` as one word of a shell's command line: as it stands when it holds
// only letters, digits and -+./:@%_= (an option's value may start
// with a dash), else in single quotes; "" for a text
// that a command line does not carry well (control characters, quotes,
// more than 20 bytes).
std::string shell_word(std::string_view text);

}  // namespace collect::table
