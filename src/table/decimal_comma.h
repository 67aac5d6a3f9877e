// Tables written where the comma is the decimal separator ("1,5"): the
// comma of a number becomes its point before the text is judged, since
// collect reads a comma as the end of a value. A point in such a table is
// no decimal point, and no text with one is passed on as it stands.
#pragma once

#include <string>
#include <string_view>

namespace collect::table {

enum class CommaReading {
  kAsItStands,  // no point and no single comma: judged as it stands
  kRewritten,   // one comma, no point: `*dotted` holds the text with a point
  kGrouping,    // points that group thousands ("1.234,5", "1.234.567")
  kPoint,       // a number written with a point ("1.5", "1.234")
};

// How a cell's text reads when its decimal separator is the comma. With
// kRewritten, `*dotted` is the text with its comma made a point; the text
// is otherwise not judged here (kRewritten does not say it is a number).
CommaReading read_decimal_comma(std::string_view text, std::string* dotted);

// What the user reads about a cell refused with kGrouping or kPoint: what
// the point seems to be and the text to write instead. For example
// "\"1.5\" has a decimal point, but with --decimal-comma the decimal
// separator is the comma (the table mixes both); write 1,5".
std::string explain_point(CommaReading reading, std::string_view text);

}  // namespace collect::table
