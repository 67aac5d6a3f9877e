/*
 * Takes values one at a time from records, by the rules of a list-directed read. begin() loads a
 * record and clears the state of the statement before; next() then skips blanks and separators,
 * loads more records when one runs out, and leaves numbers to field_value(). All of them share
 * cursor_, the place reached in the current record, while line_ counts on across statements. The
 * text of a value points into its record, so use it before reading on.
 */
#include "table/statement.h"

#include "input/convert.h"
#include "input/field_scan.h"

namespace collect::table {

// The line and the cursor move only on success, so after a failure line() still names the last
// record read.
int Statement::read_record() {
  int message = records_->read_record();
  if (message == 0) {
    ++line_;
    cursor_ = records_->record_begin();
  }
  return message;
}

// Whatever the last statement left unread, in its record or of a repeat count, is dropped here.
int Statement::begin() {
  blank_records_ = 0;
  first_blank_line_ = 0;
  text_seen_ = comma_last_ = slash_seen_ = false;
  repeats_left_ = 0;
  return read_record();
}

ReadValue Statement::failure(int message) const {
  ReadValue value;
  value.kind = ReadValue::kFailure;
  value.message = message;
  value.line = line_;
  return value;
}

ReadValue Statement::field_value(const char* start, TargetKind kind) {
  const char* end = records_->record_end();
  ReadValue value;
  value.line = line_;
  NumericField field = scan_numeric_field(start, end);
  if (field.message != 0) return failure(field.message);
  // The field ends at the "*". For "3*5" the count is 3, the text after the "*" is read as 5, and
  // two more calls of next() will return that 5 without moving the cursor.
  if (field.repeat_count) {
    if (field.end == start) return failure(59);
    Result<int32_t> count =
        convert_integer_field(start, static_cast<size_t>(field.end - start));
    if (!count.ok()) return failure(count.message);
    const char* after = field.end + 1;
    value.repeat = true;
    // Nothing after the "*" makes the repeated value a null.
    if (after == end || *after == ' ' || *after == '\t' || *after == ',') {
      cursor_ = after == end ? end : after + 1;
      value.kind = ReadValue::kNull;
    } else {
      ReadValue repeated = field_value(after, kind);
      repeated.repeat = true;
      value = repeated;
    }
    repeats_left_ = count.value - 1;
    repeated_ = value;
    return value;
  }
  size_t length = static_cast<size_t>(field.end - start);
  value.text = std::string_view(start, length);
  // The separator stays unread, so that rest() can show a comma after the value.
  cursor_ = field.end;
  if (kind == TargetKind::kReal) {
    Result<double> real = convert_real_field(start, length);
    if (!real.ok()) return failure(real.message);
    value.real = real.value;
  } else {
    Result<int32_t> integer = field.integer_looking
                                  ? convert_integer_field(start, length)
                                  : convert_real_field_to_integer(start, length);
    if (!integer.ok()) return failure(integer.message);
    value.integer = integer.value;
  }
  return value;
}

ReadValue Statement::next(TargetKind kind) {
  ReadValue skipped;
  skipped.kind = ReadValue::kSlash;
  skipped.line = line_;
  // A slash ends the statement: until begin(), each further call gives kSlash and reads nothing.
  if (slash_seen_) return skipped;
  if (repeats_left_ > 0) {
    --repeats_left_;
    return repeated_;
  }
  for (;;) {
    const char* end = records_->record_end();
    const char* at = skip_blanks(cursor_, end);
    if (at == end) {
      // Only blank records before the first text of a statement are counted; later ones are
      // skipped silently.
      if (!text_seen_ && at == skip_blanks(records_->record_begin(), end)) {
        if (blank_records_++ == 0) first_blank_line_ = line_;
      }
      int message = read_record();
      if (message != 0) return failure(message);
      continue;
    }
    char c = *at;
    if (c == ',') {
      cursor_ = at + 1;
      // A comma after a value just separates; one with no value before it is a null. "4,,6" gives
      // 4, a null and 6. The flag outlives the record, so a comma ending one line and another
      // starting the next also make a null.
      bool null = !text_seen_ || comma_last_;
      text_seen_ = comma_last_ = true;
      if (!null) continue;
      ReadValue value;
      value.kind = ReadValue::kNull;
      value.line = line_;
      return value;
    }
    text_seen_ = true;
    comma_last_ = false;
    if (c == '/') {
      slash_seen_ = true;
      cursor_ = at + 1;
      return skipped;
    }
    // Strings and logical constants are never numbers.
    if (c == '"' || c == '\'' || starts_logical_constant(at, end)) {
      // Moves past the record, so that another call does not meet the same character again.
      cursor_ = end;
      return failure(64);
    }
    // Parenthesised pairs, stray brackets and semicolons: collect stops or
    // reads a pair, neither of which a table means.
    if (c == '(' || c == ')' || c == ';') {
      cursor_ = end;
      return failure(59);
    }
    return field_value(at, kind);
  }
}

std::string_view Statement::rest() const {
  const char* end = records_->record_end();
  const char* at = cursor_;
  // The comma that ends a value is a separator, not text.
  const char* after = skip_blanks(at, end);
  return std::string_view(after, static_cast<size_t>(end - after));
}

bool Statement::record_ends_in_cr() const {
  const char* end = records_->record_end();
  // The first test keeps end[-1] inside the record when it is empty.
  return end > records_->record_begin() && end[-1] == '\r';
}

}  // namespace collect::table
