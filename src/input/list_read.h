// The free-form (list-directed) read statement.
#pragma once

#include <cstddef>
#include <cstdint>

namespace collect {

enum class TargetType { kInteger32, kReal64 };

struct ReadTarget {
  TargetType type;
  void* place;  // int32_t* or double*
};

inline ReadTarget integer_target(int32_t* place) {
  return ReadTarget{TargetType::kInteger32, place};
}
inline ReadTarget real_target(double* place) {
  return ReadTarget{TargetType::kReal64, place};
}

// One read statement on `unit` with `count` targets (count >= 1). Connects
// the unit on its first statement. Every failure ends the run through
// report_statement_failure and does not return.
void list_read(int unit, const ReadTarget* targets, size_t count);

// `count` statements on `unit`, one after another, each with the single
// binary64 target places[i]: list_read(unit, &target, 1) for each in turn,
// with the statement's entry and exit paid once for all of them. A failure
// ends the run in the statement where it occurs, as list_read's do.
void list_read_reals(int unit, double* places, size_t count);

// What one statement saw, for a reader that shows where collect reads
// something else than a file's writer meant; collect's own statements keep
// none. Records count from 1 at the statement's first; texts point into the
// unit's buffers and are valid until its next statement.
inline constexpr size_t kMaxTracedTargets = 3;
struct StatementTrace {
  enum class Found { kNothing, kNumber, kNull, kOther };
  struct Value {
    Found found = Found::kNothing;  // kNothing: a slash or a failure came first
    int64_t record = 0;             // where its field (or null comma) stands
    const char* text = nullptr;
    size_t length = 0;
    bool integer_looking = false;
  };
  Value values[kMaxTracedTargets];  // of the first targets
  size_t stored = 0;            // targets given a value (or left by a null)
  int64_t records = 0;          // records the statement made current
  bool record_failed = false;   // it failed as a record could not be read
  int64_t blank_records = 0;    // passed over before any other character
  bool repeat_count = false;    // an "r*" gave a value
  bool pair = false;            // a parenthesised pair was read
  bool slash = false;           // a slash ended the statement
  // What the statement left of its last record.
  const char* rest = nullptr;
  size_t rest_length = 0;
};

// One read statement on `unit`, made as list_read makes it (connecting the
// unit on its first statement), that returns 0 or its message number
// instead of ending the run, and fills `trace`. After a failure the unit's
// next statement starts at the record after the one this one stopped on.
int traced_list_read(int unit, const ReadTarget* targets, size_t count,
                     StatementTrace* trace);

// The statements from places[0] on, up to `count`, that list_read_reals
// reads in its run loops: each one record of a common number (blanks
// around it, or what follows a value separator, passed over as collect
// passes it). Returns how many it read, each one record; the next one is
// for traced_list_read. Reads none on a unit that no statement has made
// ready, and leaves a failure of positioning to traced_list_read.
size_t traced_list_read_reals(int unit, double* places, size_t count);

}  // namespace collect
