/*
 * Replays the reads collect makes and notes each place where they go wrong or give something
 * unexpected. Checker::run() first reads three counts from the control file, and these set how
 * many rows and values it then asks of the data file. Each data value is a statement of its own
 * that starts on a new record, so one misplaced record shifts the values after it. The problems
 * gather in report_, whose size against the limit decides when the check stops.
 */
#include "table/data_check.h"

#include <string_view>

#include "table/statement.h"

namespace collect::table {
namespace {

constexpr size_t kReadBuffer = 1 << 16;
constexpr size_t kShownText = 40;

// Quotes a text for a message, cut so that a long record cannot swamp the report: 40 bytes are
// shown whole, 41 become the first 40 and "...".
std::string shown(std::string_view text) {
  std::string out(1, '"');
  out.append(text.substr(0, kShownText));
  if (text.size() > kShownText) out.append("...");
  out.push_back('"');
  return out;
}

}  // namespace

std::string rows_text(int64_t rows) {
  return std::to_string(rows) + (rows == 1 ? " row" : " rows");
}

namespace {

// Puts a message number from the reader or from a Statement into words. A number without a case of
// its own is still reported, by its value.
std::string failure_text(int message) {
  switch (message) {
    case 24: return "collect stops with 24 (end-of-file during read)";
    case 39: return "the file cannot be read: collect stops with 39";
    case 59: return "collect cannot read this value: it stops with 59 "
                    "(list-directed I/O syntax error)";
    case 64: return "collect cannot read this value: it stops with 64 "
                    "(input conversion error)";
    case 98: return "a line too long for memory: collect stops with 98";
    default: return "collect stops with " + std::to_string(message);
  }
}

class Checker {
 public:
  Checker(const CheckedFile& control, const CheckedFile& data, int limit)
      : control_(control), data_(data), limit_(limit) {}
  CheckReport run();

 private:
  // Compared as int because the limit is one; check_files() makes sure that it is at least 1.
  bool full() const { return static_cast<int>(report_.problems.size()) >= limit_; }
  // A problem that comes when the list is full is dropped, but it marks the report as stopped, so
  // callers can add without looking at the limit first.
  void add(const std::string& file, int64_t line, const std::string& text) {
    if (full()) {
      report_.stopped = true;
      return;
    }
    report_.problems.push_back(file + ":" + std::to_string(line) + ": " + text);
  }
  bool read_counts();
  // One statement of the data file for one value; false when the file
  // has ended.
  bool check_value(Statement* statement, TargetKind kind, int64_t row,
                   int64_t value);
  void check_surplus(Statement* statement);

  // References, not copies: both files must outlive the Checker.
  const CheckedFile& control_;
  const CheckedFile& data_;
  int limit_;
  CheckReport report_;
};

// Reads the three counts with one statement, so they may share a line or be spread over several,
// and "3*5" sets all three to 5. False means that a count is missing or unreadable, and report_
// then keeps its zero counts. A negative count is noted as a problem but still gives true.
bool Checker::read_counts() {
  RecordReader records;
  if (records.attach(control_.source, control_.terminator, kReadBuffer) != 0) {
    add(control_.name, 1, "the file cannot be buffered");
    return false;
  }
  Statement statement(&records);
  int message = statement.begin();
  if (message != 0) {
    add(control_.name, 1,
        "no counts: " + failure_text(message == 24 ? 24 : message));
    return false;
  }
  static const char* const kCounts[] = {"the row count", "the first column count",
                                        "the second column count"};
  int64_t counts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    ReadValue value = statement.next(TargetKind::kInteger);
    if (value.kind == ReadValue::kFailure) {
      // The end of the file is after the last line.
      int64_t line = value.line + (value.message == 24 ? 1 : 0);
      add(control_.name, line, std::string(kCounts[i]) + ": " +
                                   failure_text(value.message));
      return false;
    }
    // A null or a slash carries no number. In "5,,2" the row count is 5 and the first column count
    // is the null between the commas.
    if (value.kind != ReadValue::kValue) {
      add(control_.name, value.line,
          std::string(kCounts[i]) + " is left unset by a " +
              (value.kind == ReadValue::kNull ? "null value" : "slash") +
              ": collect reads no number for it");
      return false;
    }
    counts[i] = value.integer;
  }
  // The column sum below is taken unsigned because signed overflow is undefined. It wraps as
  // collect's does: 2147483647 and 1 give -2147483648, which is then reported as below 0.
  report_.rows = counts[0];
  // Collect forms the column count as a 32-bit sum.
  report_.columns = static_cast<int32_t>(static_cast<uint32_t>(counts[1]) +
                                         static_cast<uint32_t>(counts[2]));
  if (report_.rows < 0)
    add(control_.name, statement.line(),
        "the row count " + std::to_string(report_.rows) +
            " is below 0: collect reads no row");
  if (report_.columns < 0)
    add(control_.name, statement.line(),
        "the column count " + std::to_string(report_.columns) +
            " is below 0: collect reads no column value");
  return true;
}

// "row R, identifier", "row R, weight" or "row R, value J" for the value
// numbered 0, 1, or J + 1 of its row.
std::string value_name(int64_t row, int64_t value) {
  std::string name = "row " + std::to_string(row);
  if (value == 0) return name + ", identifier";
  if (value == 1) return name + ", weight";
  return name + ", value " + std::to_string(value - 1);
}

// Checks one value and notes what is odd about it. The result tells only whether to go on: a bad
// value gives true, since the next one starts on its own record, while false means that no record
// was left to read. One call can add two problems, one for blank records and one for the value.
bool Checker::check_value(Statement* statement, TargetKind kind, int64_t row,
                          int64_t number) {
  int message = statement->begin();
  if (message != 0) {
    const std::string where = value_name(row, number);
    // A failed read does not advance line(), so the place where the value should have stood is one
    // further on.
    add(data_.name, statement->line() + 1,
        where + ": the file ends before this value: " + failure_text(message));
    return false;
  }
  ReadValue value = statement->next(kind);
  // The common case: one value alone on its record.
  if (value.kind == ReadValue::kValue && statement->blank_records() == 0 &&
      !value.repeat && statement->rest().empty()) [[likely]]
    return true;
  // The name is built only past the quick return above, which spares the usual value any string
  // work.
  const std::string where = value_name(row, number);
  if (statement->blank_records() > 0) {
    int64_t count = statement->blank_records();
    add(data_.name, statement->first_blank_line(),
        where + ": " +
            (count == 1 ? std::string("an empty record")
                        : std::to_string(count) + " empty records") +
            " before this value: collect passes over it, which shifts "
            "every later value by one record");
  }
  const std::string prefix = where + ": ";
  switch (value.kind) {
    case ReadValue::kFailure: {
      // begin() found a record, but it and what followed held no value, as when the file closes
      // with blank lines.
      if (value.message == 24) {
        add(data_.name, statement->line() + 1,
            prefix + "the file ends before this value: " + failure_text(24));
        return false;
      }
      std::string text =
          shown(statement->record()) + ": " + failure_text(value.message);
      if (statement->record_ends_in_cr())
        text += "; the line ends in a CR that is not part of a CR LF line "
                "end (a last line without its LF?)";
      add(data_.name, value.line, prefix + text);
      return true;
    }
    case ReadValue::kNull:
      add(data_.name, value.line,
          prefix + "a null value (an empty field before a comma): collect "
                   "leaves the value at 0");
      return true;
    case ReadValue::kSlash:
      add(data_.name, value.line,
          prefix + "a slash: collect ends the read there and leaves the "
                   "value at 0");
      return true;
    case ReadValue::kValue:
      break;
  }
  // Tested before the rest of the record, so "3*5 7" gives one problem and not two. A repeat
  // without a value, such as "3*", has already been reported as a null.
  if (value.repeat) {
    add(data_.name, value.line,
        prefix + "a repeat count: collect reads one value from it and "
                 "ignores the rest of the record");
    return true;
  }
  std::string_view rest = statement->rest();
  if (!rest.empty()) {
    std::string read(value.text);
    // rest() keeps a leading comma, which tells the two cases apart: "1,5" leaves ",5" and "1 5"
    // leaves "5".
    if (rest.front() == ',') {
      add(data_.name, value.line,
          prefix + shown(std::string(value.text) + std::string(rest)) +
              ": the comma separates values, so collect reads " + read +
              " and ignores the rest of the record (a decimal comma?)");
    } else {
      add(data_.name, value.line,
          prefix + "the record holds more than one value (" +
              shown(std::string(value.text) + " " + std::string(rest)) +
              "): collect reads " + read + " and ignores the rest");
    }
  }
  return true;
}

// Counts the records left after the last row and reports them as one problem at the first of them.
// Any outcome but the end of the file counts, even a value that cannot be read. Blank lines at the
// end do not, because next() passes over them and then gives 24.
void Checker::check_surplus(Statement* statement) {
  int64_t surplus = 0;
  int64_t first = 0;
  while (statement->begin() == 0) {
    ReadValue value = statement->next(TargetKind::kReal);
    if (value.kind == ReadValue::kFailure && value.message == 24) break;
    if (surplus++ == 0) first = value.line;
  }
  if (surplus > 0)
    add(data_.name, first,
        std::to_string(surplus) + " record" + (surplus == 1 ? "" : "s") +
            " after the last row: collect ignores " +
            (surplus == 1 ? "it" : "them") + " (the control file says " +
            rows_text(report_.rows) + " of 1 + 1 + " +
            std::to_string(report_.columns) +
            " values; a row too many, or values shifted?)");
}

CheckReport Checker::run() {
  if (control_.source == nullptr) {
    // Added without add(), as a file that did not open has no line to name.
    report_.problems.push_back(control_.name + ": " + control_.open_failure);
    return report_;
  }
  // With no rows to read the data file is not looked at, so its absence is no problem then.
  if (!read_counts() || report_.rows <= 0 || full()) return report_;
  // Collect opens the data file only when it reads a row.
  if (data_.source == nullptr) {
    report_.problems.push_back(data_.name + ": " + data_.open_failure);
    return report_;
  }
  RecordReader records;
  if (records.attach(data_.source, data_.terminator, kReadBuffer) != 0) {
    add(data_.name, 1, "the file cannot be buffered");
    return report_;
  }
  // One Statement serves all rows, because its line number counts on from value to value.
  Statement statement(&records);
  for (int64_t row = 1; row <= report_.rows; ++row) {
    if (!check_value(&statement, TargetKind::kInteger, row, 0) ||
        !check_value(&statement, TargetKind::kReal, row, 1))
      return report_;
    // A column count of 0 or less skips this loop, and each row is then just an identifier and a
    // weight.
    for (int64_t j = 1; j <= report_.columns; ++j) {
      if (!check_value(&statement, TargetKind::kReal, row, j + 1))
        return report_;
      if (full()) {
        report_.stopped = true;
        return report_;
      }
    }
    // Needed for rows without column values, where the test inside the loop above is not reached.
    if (full()) {
      report_.stopped = true;
      return report_;
    }
  }
  check_surplus(&statement);
  return report_;
}

}  // namespace

CheckReport check_files(const CheckedFile& control, const CheckedFile& data,
                        int limit) {
  // With a limit of 0 the list would count as full from the start and no problem would be shown.
  Checker checker(control, data, limit < 1 ? 1 : limit);
  return checker.run();
}

}  // namespace collect::table
