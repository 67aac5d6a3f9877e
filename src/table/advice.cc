/*
 * Builds the words that follow a column's label when a cell is refused. explain_refusal sends an
 * empty verdict to empty_refusal; for the others it joins explain_verdict's reason to a hint from
 * advice. That hint depends on the verdict, the column's role and the separator in use, and the
 * first case that matches decides. The functions keep no state, and an empty string means there is
 * nothing to suggest.
 */
#include "table/advice.h"

#include <cstring>

namespace collect::table {
namespace {

// Whether a refused text is rather a column's text than a number written
// wrong: no number starts it, or it holds a letter ("12 rue Haute").
bool looks_like_text(CellVerdict verdict, std::string_view text) {
  if (verdict == CellVerdict::kNotNumber) return true;
  if (verdict != CellVerdict::kHoldsBlank && verdict != CellVerdict::kHoldsComma &&
      verdict != CellVerdict::kHoldsSlash)
    return false;
  for (char c : text)
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  return false;
}

std::string text_column_advice(ColumnRole role) {
  switch (role) {
    case ColumnRole::kIdentifier:
      return "; if the column holds text, give the identifier's column with "
             "--id (--id none numbers the rows)";
    case ColumnRole::kWeight:
      return "; if the column holds text, give the weight's column with "
             "--weight";
    case ColumnRole::kValue:
      break;
  }
  return "; if the column holds text, leave it out with --values or --exclude";
}

std::string empty_refusal(const RefusedCell& cell) {
  // An empty verdict with text still in the table means that --na blanked the cell; a cell blank
  // in the table itself leaves both texts empty.
  const bool missing = !cell.table_text.empty();
  if (cell.role == ColumnRole::kIdentifier)
    return missing ? "the identifier " + quoted(cell.table_text) +
                         " is a missing value (--na), but every row needs an "
                         "identifier (or give --id none)"
                   : "the identifier is empty, but every row needs one (or "
                     "give --id none)";
  if (missing)
    return quoted(cell.table_text) +
           " is a missing value (--na); --empty VALUE says what a missing "
           "value stands for";
  return explain_verdict(CellVerdict::kEmpty, cell.text);
}

std::string advice(const RefusedCell& cell) {
  if (cell.verdict == CellVerdict::kDecimalComma)
    return cell.separator == Separator::kComma
               ? ", or give --decimal-comma --separator comma"
               : ", or give --decimal-comma";
  if (cell.verdict == CellVerdict::kTooLarge)
    return "; write a number below 1.8e308 in magnitude";
  // From here on the cell reads as words, so the hints concern the wrong separator, a
  // missing-value mark or a text column.
  if (!looks_like_text(cell.verdict, cell.table_text)) return "";
  // Another separator inside the cell: the table was cut at the wrong one.
  for (const Separator other : {Separator::kSemicolon, Separator::kTab})
    if (other != cell.separator &&
        cell.table_text.find(separator_mark(other)) != std::string_view::npos)
      return std::string("; if the table is ") +
             (other == Separator::kTab ? "tab" : "semicolon") +
             "-separated, give --separator " +
             (other == Separator::kTab ? "tab" : "semicolon");
  std::string said;
  const std::string word = shell_word(cell.table_text);
  // Texts that mark a missing value are words or signs, not numbers.
  const bool digits = cell.table_text.find_first_of("0123456789") != std::string_view::npos;
  // "abc" in a value column gets both the --na hint and the column hint; "12 rue Haute" has digits
  // and gets only the latter. An identifier may not be missing, so --na would not help there.
  if (cell.verdict == CellVerdict::kNotNumber && cell.role != ColumnRole::kIdentifier &&
      !word.empty() && !digits)
    said = "; give --na " + word + " if it marks a missing value";
  return said + text_column_advice(cell.role);
}

}  // namespace

std::string shell_word(std::string_view text) {
  constexpr size_t kLongest = 20;
  if (text.empty() || text.size() > kLongest) return "";
  bool plain = true;
  for (char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are refused too, not taken for negative values.
    const unsigned byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '\'' || c == '"' || c == '\\')
      return "";
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9');
    // strchr would also match a NUL, but the control-character test above has already returned for
    // one.
    plain = plain && (letter || std::strchr("-+./:@%_=", c) != nullptr);
  }
  if (plain) return std::string(text);
  // Single quotes suffice because a text holding one was refused above: "not known" becomes 'not
  // known'.
  std::string word(1, '\'');
  word.append(text);
  word.push_back('\'');
  return word;
}

std::string explain_refusal(const RefusedCell& cell) {
  if (cell.verdict == CellVerdict::kEmpty) return empty_refusal(cell);
  std::string said;
  // Blanked cells have returned already, so a difference here comes from the decimal comma.
  if (cell.text != cell.table_text)
    said = quoted(cell.table_text) + " with its comma as a point: ";
  if (cell.role == ColumnRole::kIdentifier) said += "the identifier ";
  return said + explain_verdict(cell.verdict, cell.text) + advice(cell);
}

}  // namespace collect::table
