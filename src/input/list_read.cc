#include "input/list_read.h"

#include <cstdint>
#include <cstring>

#include "input/convert.h"
#include "input/field_scan.h"
#include "input/hot_path.h"
#include "input/input_unit.h"
#include "input/number_text.h"
#include "input/plain_number.h"
#include "input/real_runs.h"
#include "runtime/diagnostics.h"
#include "runtime/heap.h"

namespace collect {
namespace {

constexpr size_t kMaxStringLength = kFieldBufferSize - 1;

enum class FieldKind { kNumeric, kLogical, kQuoted, kNull };

struct Value {
  FieldKind kind = FieldKind::kNull;
  const char* text = nullptr;
  size_t length = 0;
  bool integer_looking = false;
};

// What the nearest non-blank character before the cursor in the statement's
// input was; a comma after nothing or after a comma is a null value.
enum class LastMark { kNothing, kComma, kOther };

// One read statement: its state lives as long as the statement.
class ListReadStatement {
 public:
  explicit ListReadStatement(InputUnit& unit, StatementTrace* trace = nullptr)
      : unit_(unit), reader_(unit.reader), trace_(trace) {}

  int run(const ReadTarget* targets, size_t count);

 private:
  int start();
  int next_record();
  int skip_to_value();
  int find_value(Value* value);
  int find_any_value(Value* value, bool after_asterisk);
  int repeat_count(const NumericField& count, Value* value);
  int quoted_string(Value* value);
  bool quote_follows(char quote, int* message);
  int keep_repeated_value();
  int rest_of_pair();
  int pair_number_end(const char** end);
  int close_pair();
  void trace_record(int message);
  void trace_value(size_t target, const Value& value);
  void trace_end();

  InputUnit& unit_;
  RecordReader& reader_;
  StatementTrace* const trace_;
  int64_t string_record_ = 0;  // with a trace: where the last string began
  const char* cursor_ = nullptr;
  const char* end_ = nullptr;
  int64_t repeats_left_ = 0;
  Value repeated_;
  bool pair_open_ = false;
  bool slash_seen_ = false;
  LastMark last_ = LastMark::kNothing;
};

int store(const ReadTarget& target, const Value& value) {
  if (value.kind == FieldKind::kNull) return 0;
  if (value.kind != FieldKind::kNumeric) return kConversionError;
  if (target.type == TargetType::kReal64) {
    Result<double> real = convert_real_field(value.text, value.length);
    if (!real.ok()) return real.message;
    *static_cast<double*>(target.place) = real.value;
    return 0;
  }
  Result<int32_t> integer =
      value.integer_looking
          ? convert_integer_field(value.text, value.length)
          : convert_real_field_to_integer(value.text, value.length);
  if (!integer.ok()) return integer.message;
  *static_cast<int32_t*>(target.place) = integer.value;
  return 0;
}

int ListReadStatement::run(const ReadTarget* targets, size_t count) {
  int message = start();
  for (size_t i = 0; message == 0 && i < count && !slash_seen_; ++i) {
    Value value;
    if (repeats_left_ > 0) {
      --repeats_left_;
      value = repeated_;
    } else {
      message = find_value(&value);
      if (message != 0 || slash_seen_) break;
    }
    if (trace_ != nullptr) trace_value(i, value);
    message = store(targets[i], value);
    if (trace_ != nullptr && message == 0) ++trace_->stored;
    if (message == 0 && pair_open_ && value.kind == FieldKind::kNumeric &&
        targets[i].type == TargetType::kReal64) {
      if (repeats_left_ > 0) message = keep_repeated_value();
      if (message == 0) message = rest_of_pair();
    }
  }
  if (message == 0) unit_.resume_offset = reader_.next_record_offset();
  if (trace_ != nullptr) trace_end();
  return message;
}

// The trace's bookkeeping: where records, values and the rest are.
void ListReadStatement::trace_record(int message) {
  // Nothing but blanks seen yet: the record being left held only blanks.
  if (trace_->records > 0 && last_ == LastMark::kNothing)
    ++trace_->blank_records;
  if (message != 0)
    trace_->record_failed = true;
  else
    ++trace_->records;
}

void ListReadStatement::trace_value(size_t target, const Value& value) {
  if (target >= kMaxTracedTargets) return;
  using Found = StatementTrace::Found;
  StatementTrace::Value& seen = trace_->values[target];
  seen.found = value.kind == FieldKind::kNumeric ? Found::kNumber
               : value.kind == FieldKind::kNull  ? Found::kNull
                                                 : Found::kOther;
  // A string reads on to see whether a quote follows.
  seen.record =
      value.kind == FieldKind::kQuoted ? string_record_ : trace_->records;
  seen.text = value.text;
  seen.length = value.length;
  seen.integer_looking = value.integer_looking;
}

void ListReadStatement::trace_end() {
  trace_->slash = slash_seen_;
  if (cursor_ == nullptr) return;
  trace_->rest = cursor_;
  trace_->rest_length = static_cast<size_t>(end_ - cursor_);
}

// The statement's first record, then its field buffer.
__attribute__((always_inline)) inline int ListReadStatement::start() {
  int message = reader_.position_at(unit_.resume_offset);
  if (message == 0) message = next_record();
  if (message != 0) return message;
  if (unit_.field_buffer == nullptr) {
    unit_.field_buffer = static_cast<char*>(runtime_allocate(kFieldBufferSize));
    if (unit_.field_buffer == nullptr) return kInsufficientMemory;
    unit_.field_buffer_size = kFieldBufferSize;
  }
  return 0;
}

__attribute__((always_inline)) inline int ListReadStatement::next_record() {
  int message = reader_.read_record();
  if (trace_ != nullptr) trace_record(message);
  if (message != 0) return message;
  cursor_ = reader_.record_begin();
  end_ = reader_.record_end();
  return 0;
}

// Passes blanks, and records that hold only blanks.
int ListReadStatement::skip_to_value() {
  for (;;) {
    cursor_ = skip_blanks(cursor_, end_);
    if (cursor_ < end_) return 0;
    int message = next_record();
    if (message != 0) return message;
  }
}

bool starts_plain_number(char c) {
  return (c >= '0' && c <= '9') || c == '-' || c == '+';
}

// The common case first: a number on the current record, neither a repeat
// count nor a syntax error (those take the general way, which decides them
// anew).
__attribute__((always_inline)) inline int ListReadStatement::find_value(
    Value* value) {
  const char* at = skip_blanks(cursor_, end_);
  if (at < end_ && starts_plain_number(*at)) {
    NumericField field = scan_numeric_field(at, end_);
    if (field.message == 0 && !field.repeat_count) {
      cursor_ = field.end;
      last_ = LastMark::kOther;
      *value = Value{FieldKind::kNumeric, at, size_t(field.end - at),
                     field.integer_looking};
      return 0;
    }
  }
  return find_any_value(value, false);
}

// Finds the next value (a slash sets slash_seen_ instead). After a repeat
// count's asterisk the value starts right at the cursor.
int ListReadStatement::find_any_value(Value* value, bool after_asterisk) {
  bool skip = !after_asterisk;
  for (;; skip = true) {
    if (skip) {
      int message = skip_to_value();
      if (message != 0) return message;
    }
    const char* at = cursor_;
    switch (*at) {
      case ',':
        ++cursor_;
        if (last_ != LastMark::kOther) {
          last_ = LastMark::kComma;
          *value = Value{};
          return 0;
        }
        last_ = LastMark::kComma;
        continue;
      case '/':
        ++cursor_;
        slash_seen_ = true;
        return 0;
      case '"':
      case '\'':
        return quoted_string(value);
      case '(':
        if (pair_open_) return kListSyntaxError;
        pair_open_ = true;
        if (trace_ != nullptr) trace_->pair = true;
        ++cursor_;
        last_ = LastMark::kOther;
        continue;
      case ')':
      case ';':
        return kListSyntaxError;
      default:
        break;
    }
    last_ = LastMark::kOther;
    if (starts_logical_constant(at, end_)) {
      cursor_ = logical_constant_end(at, end_);
      *value = Value{FieldKind::kLogical, at, size_t(cursor_ - at), false};
      return 0;
    }
    NumericField field = scan_numeric_field(at, end_);
    if (field.message != 0) return field.message;
    // A repeated value that is itself a repeat count is not a value.
    if (field.repeat_count) {
      return after_asterisk ? kListSyntaxError : repeat_count(field, value);
    }
    cursor_ = field.end;
    *value = Value{FieldKind::kNumeric, at, size_t(field.end - at),
                   field.integer_looking};
    return 0;
  }
}

// "r*" then the value: the current target takes the first of r values, the
// next r - 1 targets take the same. A count of 0 serves the current target
// only; a negative count serves every remaining target.
int ListReadStatement::repeat_count(const NumericField& count, Value* value) {
  Result<int32_t> r =
      convert_integer_field(cursor_, size_t(count.end - cursor_));
  if (!r.ok()) return kConversionError;
  cursor_ = count.end + 1;
  if (trace_ != nullptr) trace_->repeat_count = true;
  if (cursor_ == end_ || *cursor_ == ' ' || *cursor_ == '\t' ||
      *cursor_ == ',') {
    if (cursor_ < end_) {
      if (*cursor_ == ',') last_ = LastMark::kComma;
      ++cursor_;
    }
    *value = Value{};
  } else {
    int message = find_any_value(value, true);
    if (message != 0 || slash_seen_) return message;
  }
  repeated_ = *value;
  repeats_left_ = r.value < 0 ? INT64_MAX : int64_t{r.value} - 1;
  if (repeats_left_ < 0) repeats_left_ = 0;
  return 0;
}

// Record ends add nothing to a string, so a quote that ends its record is
// doubled when the next record that is not empty begins with the same quote.
// The end of the file there leaves the quote closing the string; another
// failure of the reading is given in `message`.
bool ListReadStatement::quote_follows(char quote, int* message) {
  while (cursor_ == end_) {
    int read = next_record();
    if (read == kEndOfFileDuringRead) return false;
    if (read != 0) {
      *message = read;
      return false;
    }
  }
  return *cursor_ == quote;
}

// A string in quotes or apostrophes, a doubled one standing for one; it runs
// on across record ends, into the field buffer.
int ListReadStatement::quoted_string(Value* value) {
  const char quote = *cursor_++;
  last_ = LastMark::kOther;
  if (trace_ != nullptr) string_record_ = trace_->records;
  char* text = unit_.field_buffer;
  size_t length = 0;
  for (;;) {
    if (cursor_ == end_) {
      int message = next_record();
      if (message == kEndOfFileDuringRead) return kListSyntaxError;
      if (message != 0) return message;
      continue;
    }
    const char* found = static_cast<const char*>(
        std::memchr(cursor_, quote, size_t(end_ - cursor_)));
    const char* stop = found != nullptr ? found : end_;
    size_t piece = size_t(stop - cursor_);
    if (length + piece > kMaxStringLength) return kListSyntaxError;
    std::memcpy(text + length, cursor_, piece);
    length += piece;
    cursor_ = stop;
    if (found == nullptr) continue;
    cursor_ = found + 1;
    int message = 0;
    if (quote_follows(quote, &message)) {
      if (length == kMaxStringLength) return kListSyntaxError;
      text[length++] = quote;
      ++cursor_;
      continue;
    }
    if (message != 0) return message;
    last_ = LastMark::kOther;
    *value = Value{FieldKind::kQuoted, text, length, false};
    return 0;
  }
}

// The rest of a pair may read further records, which moves the buffered
// text: a number still to be repeated is kept in the field buffer first.
int ListReadStatement::keep_repeated_value() {
  if (repeated_.kind != FieldKind::kNumeric ||
      repeated_.text == unit_.field_buffer) {
    return 0;
  }
  if (repeated_.length > unit_.field_buffer_size) {
    if (!runtime_reallocate(&unit_.field_buffer, repeated_.length)) {
      return kInsufficientMemory;
    }
    unit_.field_buffer_size = repeated_.length;
  }
  std::memcpy(unit_.field_buffer, repeated_.text, repeated_.length);
  repeated_.text = unit_.field_buffer;
  return 0;
}

// After the first number of a pair read into a binary64 target: blanks, a
// comma, blanks, the second number, blanks and ")"; examined and dropped.
int ListReadStatement::rest_of_pair() {
  int message = skip_to_value();
  if (message != 0) return message;
  if (*cursor_ != ',') return kListSyntaxError;
  ++cursor_;
  message = skip_to_value();
  if (message != 0) return message;
  const char* p = cursor_;
  if (*p == '+' || *p == '-') ++p;
  if (p == end_) return kListSyntaxError;
  if (lower_case(*p) == 'n') {
    static constexpr char kNan[] = "nan";
    size_t matched = 1;
    for (++p; p < end_ && matched < 3 && lower_case(*p) == kNan[matched];
         ++p) {
      ++matched;
    }
    cursor_ = p;
    message = skip_to_value();
    if (message != 0) return message;
    if (*cursor_ == '(') {
      const void* close = std::memchr(cursor_, ')', size_t(end_ - cursor_));
      if (close == nullptr) return kListSyntaxError;
      cursor_ = static_cast<const char*>(close) + 1;
      if (cursor_ == end_ || *cursor_ != ')') return kListSyntaxError;
      ++cursor_;
      pair_open_ = false;
      return 0;
    }
    return close_pair();
  }
  message = pair_number_end(&p);
  if (message != 0) return message;
  cursor_ = p;
  return close_pair();
}

// The second number of a pair: as many letters of INFINITY as stand after
// an "I", or digits with an optional fraction and an unsigned exponent.
int ListReadStatement::pair_number_end(const char** end) {
  const char* p = *end;
  if (lower_case(*p) == 'i') {
    static constexpr char kInfinity[] = "infinity";
    size_t matched = 1;
    for (++p; p < end_ && matched < 8 && lower_case(*p) == kInfinity[matched];
         ++p) {
      ++matched;
    }
    *end = p;
    return 0;
  }
  if (!is_digit(*p)) return kListSyntaxError;
  while (p < end_ && is_digit(*p)) ++p;
  if (p < end_ && *p == '.') {
    for (++p; p < end_ && is_digit(*p);) ++p;
  }
  if (p < end_ && is_exponent_letter(*p)) {
    for (++p; p < end_ && is_digit(*p);) ++p;
  }
  *end = p;
  return 0;
}

int ListReadStatement::close_pair() {
  int message = skip_to_value();
  if (message != 0) return message;
  if (*cursor_ != ')') return kListSyntaxError;
  ++cursor_;
  pair_open_ = false;
  return 0;
}

constexpr int kNotHandled = -1;

// A field of the one-number statement that its plain reading leaves: for an
// integer target one with a '+', a point or an exponent ("+5", "1.5d2"),
// for either target a signed Inf or NaN word and a number that overflows
// or that the conversion refuses, whose message the statement gives.
// Scanned, then converted in full. Gives the statement's result, or
// kNotHandled for every other value (repeat counts, syntax errors, words
// without a sign), which the general statement decides.
__attribute__((noinline)) int read_scanned_number(InputUnit& unit,
                                                  const ReadTarget& target,
                                                  const char* at,
                                                  const char* end) {
  if (!starts_plain_number(*at)) return kNotHandled;
  NumericField field = scan_numeric_field(at, end);
  if (field.message != 0 || field.repeat_count) return kNotHandled;
  int message =
      store(target, Value{FieldKind::kNumeric, at, size_t(field.end - at),
                          field.integer_looking});
  if (message == 0) unit.resume_offset = unit.reader.next_record_offset();
  return message;
}

// read_single_number (below) once its record has been positioned, by the
// record found first: every field that the record's number does not end,
// and integer targets. Out of line, so that the common case keeps its one
// number scan and its registers to itself.
__attribute__((noinline)) int read_single_number_in_record(
    InputUnit& unit, const ReadTarget& target) {
  RecordReader& reader = unit.reader;
  int message = reader.read_record();
  if (message != 0) return message;
  const char* end = reader.record_end();
  const char* at = skip_blanks(reader.record_begin(), end);
  if (at == end) return kNotHandled;
  // Most fields convert in the same pass that finds their end.
  bool read =
      target.type == TargetType::kReal64
          ? read_plain_real(at, end, static_cast<double*>(target.place))
          : read_plain_integer(at, end, static_cast<int32_t*>(target.place));
  if (!read) return read_scanned_number(unit, target, at, end);
  unit.resume_offset = reader.next_record_offset();
  return 0;
}

// The statement of the driver's data file: one target whose value is a
// plain number on the statement's first record, on a unit whose first
// statement has obtained the field buffer. Gives the statement's result, or
// kNotHandled when the general statement must decide (which then starts over
// at the same resume offset).
__attribute__((always_inline)) inline int read_single_number(
    InputUnit& unit, const ReadTarget& target) {
  RecordReader& reader = unit.reader;
  // A failure here is the statement's failure: no system call is repeated.
  int message = reader.position_at(unit.resume_offset);
  if (message != 0) [[unlikely]]
    return message;
  // Most records hold one number and end right after it.
  if (target.type == TargetType::kReal64 &&
      read_real_record(reader, static_cast<double*>(target.place))) [[likely]] {
    unit.resume_offset = reader.next_record_offset();
    return 0;
  }
  return read_single_number_in_record(unit, target);
}

// Every statement that the one-number way does not take: the unit's first
// statement (connection, field buffer), several targets, any other value.
// `unit` is not nullptr.
__attribute__((noinline)) int read_statement(InputUnit& unit, int unit_number,
                                             const ReadTarget* targets,
                                             size_t count) {
  int message = unit.connected ? 0 : connect_unit(unit, unit_number);
  if (message != 0) return message;
  return ListReadStatement(unit).run(targets, count);
}

// Stands for a unit whose record could not be had, in its diagnostic.
Unit& unit_without_record(int unit_number) {
  static Unit placeholder;
  placeholder.number = unit_number;
  return placeholder;
}

// One statement, its failure reported from the frame it is inlined into:
// the one-number statement straight through, everything else out of line.
__attribute__((always_inline)) inline void run_statement(
    int unit_number, const ReadTarget* targets, size_t count) {
  InputUnit* unit = find_input_unit(unit_number);
  int message = kNotHandled;
  if (unit != nullptr && count == 1 && unit->connected &&
      unit->field_buffer != nullptr) [[likely]] {
    message = read_single_number(*unit, targets[0]);
    if (message == 0) [[likely]]
      return;
  }
  if (message == kNotHandled) {
    if (unit == nullptr) {
      report_statement_failure(unit_without_record(unit_number),
                               kInsufficientMemory);
      return;
    }
    message = read_statement(*unit, unit_number, targets, count);
    if (message == 0) return;
  }
  report_input_failure(*unit, message);
}

}  // namespace

int traced_list_read(int unit_number, const ReadTarget* targets,
                     size_t count, StatementTrace* trace) {
  InputUnit* unit = find_input_unit(unit_number);
  if (unit == nullptr) return kInsufficientMemory;
  int message = unit->connected ? 0 : connect_unit(*unit, unit_number);
  if (message != 0) return message;
  *trace = StatementTrace();
  message = ListReadStatement(*unit, trace).run(targets, count);
  if (message == kErrorDuringRead) unit->saved_error = unit->reader.system_error();
  // The end of the file met while looking for a doubled quote is no
  // failure of its own.
  if (message != kEndOfFileDuringRead && message != kErrorDuringRead &&
      message != kFileBufferExhausted)
    trace->record_failed = false;
  // A reader that looks on goes past the record it stopped on.
  if (message != 0 && !trace->record_failed)
    unit->resume_offset = unit->reader.next_record_offset();
  return message;
}

size_t traced_list_read_reals(int unit_number, double* places, size_t count) {
  InputUnit* unit = find_input_unit(unit_number);
  if (unit == nullptr || !unit->connected || unit->field_buffer == nullptr ||
      unit->reader.position_at(unit->resume_offset) != 0)
    return 0;
  // Positioned already: read_plain_reals cannot fail to be, which would
  // end the run.
  return read_plain_reals(unit_number, places, 0, count);
}

// A real frame of its own, so that a failure's stack listing shows the
// statement between the report and the driver.
__attribute__((noinline)) void list_read(int unit_number,
                                         const ReadTarget* targets,
                                         size_t count) {
  run_statement(unit_number, targets, count);
  // Keeps the report a call from this frame rather than a jump out of it.
  __asm__ volatile("" ::: "memory");
}

// The same frame as list_read's for each statement, entered once for all.
__attribute__((noinline)) COLLECT_HOT_PATH void list_read_reals(int unit_number,
                                                                double* places,
                                                                size_t count) {
  for (size_t i = read_plain_reals(unit_number, places, 0, count); i < count;
       i = read_plain_reals(unit_number, places, i + 1, count)) {
    const ReadTarget target = real_target(places + i);
    run_statement(unit_number, &target, 1);
  }
  __asm__ volatile("" ::: "memory");
}

}  // namespace collect
