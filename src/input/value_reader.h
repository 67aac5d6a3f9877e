// A unit's file read one statement at a time through collect's own read
// statement, with its records numbered from the start of the file: for a
// reader that shows where and why collect reads something else than the
// file's writer meant, without ending the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "input/list_read.h"
#include "runtime/unit.h"

namespace collect {

class ValueReader {
 public:
  explicit ValueReader(int unit_number) : unit_number_(unit_number) {}

  // One statement with `count` targets, as collect makes it (the first
  // connects the unit as collect's first statement does). Returns 0 or the
  // message number collect stops with; trace() tells what it saw. After a
  // failure the next statement starts at the record after the one this
  // one stopped on.
  int read(const ReadTarget* targets, size_t count);

  // Up to `count` statements, each with the one binary64 target
  // places[i], read as collect's run loops read them, as long as each
  // record holds one number and nothing but blanks besides. Returns how
  // many it read, each one record; the next statement is for read(), which
  // sees what stands on its record. trace() stays the last read()'s.
  size_t read_reals(double* places, size_t count);

  const StatementTrace& trace() const { return trace_; }
  // The file's record number (from 1) of the last statement's record
  // `record` (1 for its first).
  int64_t file_record(int64_t record) const { return first_ + record - 1; }
  // Where the last statement ended: its last record, or the one it could
  // not read (one past the last at the end of the file).
  int64_t stop_record() const {
    return file_record(trace_.records + (trace_.record_failed ? 1 : 0));
  }
  // The record the last statement ended on; valid until the next read.
  std::string_view record() const;
  // The unit, with its full file name once formed and the error number of
  // a failed open or read; nullptr when no unit record could be had.
  const Unit* unit() const;
  // False until a statement has connected the unit to its file.
  bool connected() const;

 private:
  int unit_number_;
  int64_t first_ = 1;     // the last statement's first record
  int64_t next_ = 1;      // the next statement's first record
  StatementTrace trace_;
};

}  // namespace collect
