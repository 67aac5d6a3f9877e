/*
 * Runs the statements collect runs over its two files and turns what each statement leaves in its
 * trace into report lines. The control file is read first, in one statement of three integers, and
 * its counts decide how many values are then asked of the data file. Rows are walked in order, one
 * value to a statement, with runs of plain column values taken in bulk; what is left after the
 * last row is counted at the end. The trace describes only the latest statement, so each result is
 * judged before the next read. Problems gather in one report until the limit is reached or a file
 * can be read no further.
 */
#include "table/data_check.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "input/convert.h"
#include "input/value_reader.h"
#include "runtime/messages.h"

namespace collect::table {
namespace {

constexpr int kControlUnit = 333;
constexpr int kDataUnit = 1000;
constexpr size_t kShownText = 40;

// Bytes from 0x80 up pass through as they stand, so UTF-8 text stays legible. The cast to unsigned
// char matters for them: as a negative char they would fail the 0x20 test and index kHex out of
// range.
void append_escaped(char c, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  switch (c) {
    case '\r': out->append("\\r"); return;
    case '\n': out->append("\\n"); return;
    case '\t': out->append("\\t"); return;
    default: break;
  }
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte != 0x7f) {
    out->push_back(c);
    return;
  }
  // The high half of the byte goes first: ESC, 0x1b, gives 1 and then b, hence "\x1b".
  out->append("\\x");
  out->push_back(kHex[byte >> 4]);
  out->push_back(kHex[byte & 15]);
}

// What collect's own message says, without its unit and file: "end-of-file
// during read".
std::string message_words(int message) {
  const Message* entry = find_message(message);
  if (entry == nullptr) return "";
  std::string text = entry->text;
  // The message text is a printf format, so it is cut before its first argument; a text without a
  // unit is kept whole.
  const size_t unit = text.find(", unit %d");
  return unit == std::string::npos ? text : text.substr(0, unit);
}

// "stops with 24 (end-of-file during read)".
std::string stop_text(int message) {
  std::string text = "stops with " + std::to_string(message);
  const std::string words = message_words(message);
  return words.empty() ? text : text + " (" + words + ")";
}

std::string stops_with(int message) { return "collect " + stop_text(message); }

// The messages after which no further record can be had. Callers end the check on these, while
// other messages concern one value and let the data check go on with the next read.
bool record_failure(int message) {
  return message == kEndOfFileDuringRead || message == kErrorDuringRead ||
         message == kFileBufferExhausted;
}

// "row R, identifier", "row R, weight" or "row R, value J" for the value
// numbered 0, 1, or J + 1 of its row.
std::string value_name(int64_t row, int64_t value) {
  std::string name = "row " + std::to_string(row);
  if (value == 0) return name + ", identifier";
  if (value == 1) return name + ", weight";
  return name + ", value " + std::to_string(value - 1);
}

std::string records_text(int64_t count) {
  return std::to_string(count) + (count == 1 ? " record" : " records");
}

// Why a record that collect cannot read may hold a CR.
std::string carriage_return_hint(std::string_view record) {
  if (record.empty() || record.find('\r') == std::string_view::npos) return "";
  // The record comes without its line end, so a CR still at its back is a second one, as in
  // "12\r\r\n".
  if (record.back() == '\r')
    return "; the line ends in two CRs: collect drops one as part of the "
           "line end and reads the other as part of the value";
  return "; the record holds a CR: lines ended by a CR alone are one record "
         "to collect, which ends records at LF";
}

// A value without text gives an empty view, so that no string_view is built from a null pointer.
std::string_view field_text(const StatementTrace::Value& value) {
  if (value.text == nullptr) return {};
  return std::string_view(value.text, value.length);
}

// Holds the state of one check: a reader for each unit, the report being filled, and where the
// identifiers last looked right. It serves a single run(), as the readers only move forward and
// the report is not reset.
class Checker {
 public:
  Checker(const std::string& control, const std::string& data, int limit)
      : control_name_(control), data_name_(data), limit_(limit) {}
  CheckReport run();

 private:
  enum class Target { kInteger, kReal };

  // Callers ask this between steps to stop early; add() asks it too, so a step that finds several
  // problems cannot pass the limit.
  bool full() const {
    return static_cast<int>(report_.problems.size()) >= limit_;
  }
  void add(const std::string& file, int64_t line, const std::string& text);
  void add_unopened(const std::string& file, const ValueReader& reader,
                    int message);
  bool read_counts();
  bool read_rows();
  // One statement of the data file for one value; false when the check
  // cannot go on (the file has ended or cannot be read).
  bool check_value(Target target, int64_t row, int64_t number);
  void check_read_value(Target target, int32_t integer,
                        const std::string& where);
  void check_identifier(int32_t integer, const std::string& where);
  void report_blank_records(const std::string& where);
  void check_surplus();
  int64_t failure_line() const;
  std::string failed_text() const;

  // Both names are references to the caller's strings, which must outlive the checker.
  const std::string& control_name_;
  const std::string& data_name_;
  int limit_;
  ValueReader control_{kControlUnit};
  ValueReader data_{kDataUnit};
  CheckReport report_;
  // The last row whose identifier collect read as the integer it holds,
  // and its line; 0 before the first.
  int64_t intended_row_ = 0;
  int64_t intended_line_ = 0;
  bool shifted_ = false;  // the last identifier read was not an integer
  static constexpr int64_t kRun = 256;
  // Scratch room for read_reals: only the number of values read is used, not the values.
  double run_values_[kRun];
};

// A problem found when the report is full is dropped, but marks the report as stopped, so the
// reader learns that there was more.
void Checker::add(const std::string& file, int64_t line,
                  const std::string& text) {
  if (full()) {
    report_.stopped = true;
    return;
  }
  report_.problems.push_back(file + ":" + std::to_string(line) + ": " + text);
}

// A unit that could not be connected: the open's error or the setting
// that collect refuses.
void Checker::add_unopened(const std::string& file, const ValueReader& reader,
                           int message) {
  // A saved error of 0 means that the open itself did not fail, so the message alone gives the
  // reason. There is no line to name, hence no call of add().
  const Unit* unit = reader.unit();
  const int error = unit != nullptr ? unit->saved_error : 0;
  std::string text = file + ": ";
  if (error != 0)
    text += "cannot be opened (" + std::string(std::strerror(error)) +
            "): collect stops with " + std::to_string(message);
  else
    text += stops_with(message);
  report_.problems.push_back(text);
}

bool Checker::read_counts() {
  static const char* const kCounts[] = {"the row count", "the first column count",
                                        "the second column count"};
  int32_t counts[3] = {0, 0, 0};
  const ReadTarget targets[] = {integer_target(&counts[0]),
                                integer_target(&counts[1]),
                                integer_target(&counts[2])};
  // One statement for all three counts, so they may share a record or be spread over several, as
  // list-directed input allows.
  const int message = control_.read(targets, 3);
  if (!control_.connected()) {
    add_unopened(control_name_, control_, message);
    return false;
  }
  const StatementTrace& trace = control_.trace();
  // The values stored before the stop give the index of the one that failed: with 1 stored, it is
  // "the first column count". The cap of 2 keeps the index inside kCounts when all three were
  // stored.
  const size_t count = trace.stored < 3 ? trace.stored : 2;
  if (message != 0) {
    // A file that ends or fails before any count is reported as "no counts"; a value that cannot
    // be read is named by its own count.
    const bool unread = record_failure(message);
    add(control_name_, control_.stop_record(),
        (trace.stored == 0 && unread ? std::string("no counts")
                                     : kCounts[count]) +
            (unread ? ": " + stops_with(message)
                    : ": collect cannot read this value: it " +
                          stop_text(message)));
    return false;
  }
  // A statement can succeed and still leave a count unset, through a null value or a slash. The 0
  // in its place must not be taken for a count, so the check ends at the first such one. A null
  // value has a record of its own to point at; for a slash it is the record where the statement
  // stopped.
  for (size_t i = 0; i < 3; ++i) {
    const StatementTrace::Value& value = trace.values[i];
    if (value.found == StatementTrace::Found::kNumber) continue;
    const bool null = value.found == StatementTrace::Found::kNull;
    add(control_name_,
        null ? control_.file_record(value.record) : control_.stop_record(),
        std::string(kCounts[i]) + " is left unset by a " +
            (null ? "null value" : "slash") + ": collect reads no number for it");
    return false;
  }
  report_.rows = counts[0];
  // Collect forms the column count as a 32-bit sum.
  report_.columns = static_cast<int32_t>(static_cast<uint32_t>(counts[1]) +
                                         static_cast<uint32_t>(counts[2]));
  const int64_t line = control_.stop_record();
  if (report_.rows < 0)
    add(control_name_, line,
        "the row count " + std::to_string(report_.rows) +
            " is below 0: collect reads no row");
  if (report_.columns < 0)
    add(control_name_, line,
        "the column count " + std::to_string(report_.columns) +
            " is below 0: collect reads no column value");
  // Negative counts are reported but are not a failure here; run() decides what can still be
  // checked with them.
  return true;
}

void Checker::report_blank_records(const std::string& where) {
  const int64_t count = data_.trace().blank_records;
  const bool one = count == 1;
  std::string text =
      where + ": " +
      (one ? std::string("an empty record") : std::to_string(count) + " empty records") +
      " before this value: collect passes over " + (one ? "it" : "them");
  text += one ? ", so it changes nothing unless it stands in place of a value, "
                "which shifts every later value by one record"
              : ", so they change nothing unless they stand in place of "
                "values, each of which shifts every later value by one record";
  add(data_name_, data_.file_record(1), text);
}

// An identifier that is not an integer: collect drops its fraction without
// a word. Where the rows were written with integer identifiers, the first
// such one after a row read as intended is where the records have shifted:
// a line deleted or repeated in the rows since. The shift lasts until an
// identifier is written as an integer again: a whole value such as "12.00"
// that the shift brings there does not end it.
void Checker::check_identifier(int32_t integer, const std::string& where) {
  const StatementTrace::Value& value = data_.trace().values[0];
  if (value.integer_looking) {
    shifted_ = false;
    return;
  }
  const std::string_view text = field_text(value);
  // A whole value such as "12.00" loses nothing when its fraction is dropped and is not reported,
  // while "12.5" is. While shifted_ is set, later identifiers are passed over too, so one lost
  // line does not give a problem for each row after it.
  Result<double> real = convert_real_field(text.data(), text.size());
  if ((real.ok() && std::trunc(real.value) == real.value) || shifted_) return;
  shifted_ = true;
  std::string problem = where + ": " + quoted_text(text) +
                        " is not an integer: collect reads " +
                        std::to_string(integer) + " without a word";
  if (intended_row_ > 0)
    problem += "; the records have shifted since row " +
               std::to_string(intended_row_) + " (line " +
               std::to_string(intended_line_) +
               "), the last read as intended: a line deleted or repeated "
               "there?";
  add(data_name_, data_.file_record(value.record), problem);
}

// Judges a statement that succeeded but not in the plain way. The cases go from those that leave
// the value unset to those that read it and ignore something, and the first that applies is the
// only one reported. The identifier test is the exception: text after the value may be reported as
// well.
void Checker::check_read_value(Target target, int32_t integer,
                               const std::string& where) {
  const StatementTrace& trace = data_.trace();
  const StatementTrace::Value& value = trace.values[0];
  const std::string prefix = where + ": ";
  const int64_t line = data_.file_record(value.record);
  if (trace.slash) {
    add(data_name_, data_.stop_record(),
        prefix + "a slash: collect ends the read there and leaves the value "
                 "at 0");
    return;
  }
  if (value.found == StatementTrace::Found::kNull) {
    add(data_name_, line,
        prefix + "a null value (an empty field before a comma): collect "
                 "leaves the value at 0");
    return;
  }
  if (trace.repeat_count) {
    add(data_name_, line,
        prefix + "a repeat count: collect reads one value from it and "
                 "ignores the rest of the record");
    return;
  }
  const std::string read(field_text(value));
  if (trace.pair) {
    add(data_name_, line,
        prefix + "a parenthesised pair: collect reads " + read +
            " and passes over the second number");
    return;
  }
  if (target == Target::kInteger) check_identifier(integer, where);
  // The rest is what stands on the record after the value; blanks alone lose nothing. For "3,5"
  // the value is "3" and the rest ",5", whose first non-blank is a comma, so a decimal comma is
  // suspected. For "3 5" it is "5", a second value.
  const std::string_view rest(trace.rest, trace.rest_length);
  const size_t start = rest.find_first_not_of(" \t");
  if (start == std::string_view::npos) return;
  const std::string all = read + std::string(rest);
  if (rest[start] == ',')
    add(data_name_, line,
        prefix + quoted_text(all) +
            ": the comma separates values, so collect reads " + read +
            " and ignores the rest of the record (a decimal comma?)");
  else
    add(data_name_, line,
        prefix + "the record holds more than one value (" + quoted_text(all) +
            "): collect reads " + read + " and ignores the rest");
}

bool Checker::check_value(Target target, int64_t row, int64_t number) {
  int32_t integer = 0;
  double real = 0;
  const ReadTarget place = target == Target::kInteger ? integer_target(&integer)
                                                      : real_target(&real);
  const int message = data_.read(&place, 1);
  // Comes before any look at the trace or the message's kind: without a connected unit there is no
  // record to name.
  if (!data_.connected()) {
    add_unopened(data_name_, data_, message);
    return false;
  }
  const StatementTrace& trace = data_.trace();
  // The plain case leaves here before any text is built. An identifier must also look like an
  // integer, since collect takes "12.5" without an error and only the trace shows it.
  if (message == 0 && trace.blank_records == 0 && trace.rest_length == 0 &&
      !trace.repeat_count && !trace.pair && !trace.slash &&
      trace.values[0].found == StatementTrace::Found::kNumber &&
      (target == Target::kReal || trace.values[0].integer_looking)) [[likely]] {
    if (target == Target::kInteger) {
      intended_row_ = row;
      intended_line_ = data_.file_record(trace.values[0].record);
      shifted_ = false;
    }
    return true;
  }
  const std::string where = value_name(row, number);
  // Reported ahead of the outcome, since blank records may precede a value that is missing or
  // wrong as well as a good one.
  if (trace.blank_records > 0) report_blank_records(where);
  if (message == kEndOfFileDuringRead) {
    add(data_name_, data_.stop_record(),
        where + ": the file ends before this value: " + stops_with(message));
    return false;
  }
  if (record_failure(message)) {
    const Unit* unit = data_.unit();
    const int error = unit != nullptr ? unit->saved_error : 0;
    add(data_name_, data_.stop_record(),
        where + ": the file cannot be read" +
            (error != 0 ? " (" + std::string(std::strerror(error)) + ")" : "") +
            ": " + stops_with(message));
    return false;
  }
  if (message != 0) {
    // The check goes on after a value that cannot be read, so one run can report several of them.
    add(data_name_, failure_line(), where + ": " + quoted_text(failed_text()) +
                                        ": collect cannot read this value: it " +
                                        stop_text(message) +
                                        carriage_return_hint(data_.record()));
    return true;
  }
  check_read_value(target, integer, where);
  // A whole identifier such as "12.00" met outside a shift leaves shifted_ false, so its row still
  // counts as read as intended.
  if (target == Target::kInteger && !shifted_) {
    intended_row_ = row;
    intended_line_ = data_.file_record(trace.values[0].record);
  }
  return true;
}

// A value that collect found but could not take is named at its own
// record: a quoted string reads on to see whether a quote follows.
int64_t Checker::failure_line() const {
  const StatementTrace::Value& value = data_.trace().values[0];
  return value.found == StatementTrace::Found::kNothing
             ? data_.stop_record()
             : data_.file_record(value.record);
}

// The record of a value collect cannot read, or the string's own text
// where reading on has left its record.
std::string Checker::failed_text() const {
  const StatementTrace& trace = data_.trace();
  const StatementTrace::Value& value = trace.values[0];
  std::string record;
  // The reader's record is the value's own only if the statement read no further than it;
  // otherwise a later record would be quoted.
  if (value.found == StatementTrace::Found::kNothing ||
      value.record == trace.records)
    record = data_.record();
  // The trace holds the string without its quotes, so they are put back to show it as it stands in
  // the file.
  if (record.empty() && value.found == StatementTrace::Found::kOther)
    record.append(1, '"').append(field_text(value)).append(1, '"');
  return record;
}

void Checker::check_surplus() {
  int64_t surplus = 0;
  int64_t first = 0;
  double ignored = 0;
  const ReadTarget place = real_target(&ignored);
  for (;;) {
    const int message = data_.read(&place, 1);
    // Only a record failure ends the count. A record whose value cannot be read is still one that
    // collect leaves unread, so it counts.
    if (record_failure(message)) break;
    if (surplus++ == 0) first = data_.stop_record();
  }
  if (surplus > 0)
    add(data_name_, first,
        records_text(surplus) + " after the last row: collect ignores " +
            (surplus == 1 ? "it" : "them") + " (the control file says " +
            rows_text(report_.rows) + " of 1 + 1 + " +
            std::to_string(report_.columns) +
            " values; a row too many, or values shifted?)");
}

bool Checker::read_rows() {
  for (int64_t row = 1; row <= report_.rows; ++row) {
    if (!check_value(Target::kInteger, row, 0) ||
        !check_value(Target::kReal, row, 1))
      return false;
    // There is no step in the loop header, because j moves on by as many values as read_reals
    // took. If 10 of a run of 256 are taken from j = 1, j becomes 11 and check_value reads value
    // 11 in full.
    for (int64_t j = 1; j <= report_.columns;) {
      // Most values stand alone on their records, read as collect's run
      // loops read them; the first other one is looked at in full.
      const int64_t left = report_.columns - j + 1;
      // The run is cut to what is left of the row, so that the next row's identifier is not read
      // as a column value: 600 columns go in runs of at most 256, 256 and 88.
      const size_t run = static_cast<size_t>(left < kRun ? left : kRun);
      j += static_cast<int64_t>(data_.read_reals(run_values_, run));
      if (j > report_.columns) break;
      // The identifier and the weight are numbers 0 and 1, so column value j has number j + 1.
      if (!check_value(Target::kReal, row, j + 1)) return false;
      ++j;
      if (full()) {
        report_.stopped = true;
        return false;
      }
    }
  }
  return true;
}

CheckReport Checker::run() {
  // Without a row to read, or with the report already full, the data file is not opened. A column
  // count below 0 does not stop the check: each row's identifier and weight are still read.
  if (!read_counts() || report_.rows <= 0 || full()) return report_;
  // Surplus records are counted only when the rows were read to their end; after an early stop,
  // what remains would be unread rows.
  if (read_rows()) check_surplus();
  return report_;
}

}  // namespace

std::string rows_text(int64_t rows) {
  return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

std::string quoted_text(std::string_view text) {
  std::string out(1, '"');
  // The limit counts bytes of the text, not of the output: an ESC takes one of the 40 but is
  // written as four characters.
  for (char c : text.substr(0, kShownText)) append_escaped(c, &out);
  if (text.size() > kShownText) out.append("...");
  out.push_back('"');
  return out;
}

CheckReport check_files(const std::string& control_name,
                        const std::string& data_name, int limit) {
  // A limit below 1 would make the report full from the start, and no problem could be added.
  Checker checker(control_name, data_name, limit < 1 ? 1 : limit);
  return checker.run();
}

}  // namespace collect::table
