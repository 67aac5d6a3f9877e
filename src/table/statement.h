// Reading a file the way one of collect's read statements does, value by
// value, with what collect passes over or leaves aside made visible: the
// blank records it skips and the text it ignores after the last value.
#pragma once

#include <cstdint>
#include <string_view>

#include "input/record_reader.h"

namespace collect::table {

enum class TargetKind { kInteger, kReal };

struct ReadValue {
  enum Kind { kValue, kNull, kSlash, kFailure } kind = kValue;
  int message = 0;         // with kFailure: 24, 39, 59, 64 or 98
  int64_t line = 0;        // the line of the value (or of the failure)
  std::string_view text;   // the value's text within its record
  bool repeat = false;     // given by a repeat count ("3*5")
  int32_t integer = 0;
  double real = 0;
};

class Statement {
 public:
  explicit Statement(RecordReader* records) : records_(records) {}

  // Starts a statement at the next record. Returns 0, or 24, 39 or 98
  // (then nothing is to be read).
  int begin();
  // The next value for a target of `kind`.
  ReadValue next(TargetKind kind);
  // What stands after the last value in its record, blanks skipped first:
  // what collect ignores when the statement ends there.
  std::string_view rest() const;
  // The blank records passed over since begin(), and the first of them.
  int64_t blank_records() const { return blank_records_; }
  int64_t first_blank_line() const { return first_blank_line_; }
  // The current record's text.
  std::string_view record() const {
    return std::string_view(records_->record_begin(),
                            static_cast<size_t>(records_->record_end() -
                                                records_->record_begin()));
  }
  // The number of the current record (from 1).
  int64_t line() const { return line_; }
  // True when the current record ends in a CR: one that is not part of a
  // CR LF line end (a final line "1.5" CR without its LF, or CR CR LF),
  // which collect reads as part of the value.
  bool record_ends_in_cr() const;

 private:
  int read_record();
  ReadValue field_value(const char* start, TargetKind kind);
  ReadValue failure(int message) const;

  RecordReader* records_;
  const char* cursor_ = nullptr;
  int64_t line_ = 0;
  int64_t blank_records_ = 0;
  int64_t first_blank_line_ = 0;
  bool text_seen_ = false;
  bool comma_last_ = false;  // the last non-blank character was a comma
  bool slash_seen_ = false;
  int64_t repeats_left_ = 0;
  ReadValue repeated_;
};

}  // namespace collect::table
