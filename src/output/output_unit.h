// The output unit: result lines to standard output or to the FOR_PRINT file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/record_terminator.h"
#include "output/output_sizes.h"
#include "runtime/unit.h"

namespace collect {

// The unit that stands for standard output (unit -1 in diagnostics). It
// exists unconnected from start-up; the first write statement connects it
// and enters it into the unit table, where end_of_run_closing writes out
// what it holds. Descriptor 1 is never closed; a FOR_PRINT file is closed by
// that walk.
class OutputUnit final : public Unit {
 public:
  OutputUnit() { number = kOutputUnitNumber; }
  ~OutputUnit() override { release(); }

  // Back to the unconnected state of start-up (held lines are dropped).
  void reset();
  bool connected() const { return connected_; }

  // One write statement: connects on the first call, then places the result
  // line of `value` and its terminator and passes it on (at once when
  // unbuffered). Returns 0, or the number of the message that ends the
  // statement; `saved_error` then holds the errno of a failed system call
  // when one is to be shown.
  int write_line(double value);

  // Writes out the lines held in buffered mode. A failure is reported here
  // (message 38) and ends the run.
  void write_held_output() override;
  bool holds_output() const override { return held_size_ > 0; }
  void release() override;

  bool named_file() const { return named_file_; }
  bool buffered() const { return buffered_; }
  RecordTerminator terminator() const { return terminator_; }
  const OutputSizes& sizes() const { return sizes_; }

 private:
  int connect();
  int connect_standard_output();
  int connect_named_file(const char* value);
  int query_status();
  bool reserve(size_t needed);
  int place_held(const char* line, size_t length);
  // The length of the next system write of `length` held bytes: at most
  // the block size, and whole lines.
  size_t part_size(size_t length) const;
  int write_out(const char* data, size_t length);
  int flush_held();
  int cut_once();

  bool connected_ = false;
  bool named_file_ = false;
  bool read_only_ = false;
  bool positioned_ = false;
  bool cut_pending_ = false;
  bool buffered_ = false;
  RecordTerminator terminator_ = RecordTerminator::kLF;
  OutputSizes sizes_;
  // Lines held in buffered mode; grows by doubling up to the buffer
  // capacity, so only what is held takes memory.
  char* held_ = nullptr;
  size_t held_size_ = 0;
  size_t held_room_ = 0;
};

// The one output unit of the run, of static storage: it exists unconnected
// from the moment the program is loaded.
OutputUnit& output_unit();

// One write statement: connects the output unit on its first call, then
// writes the result line of `value` with the unit's terminator. Every
// failure ends the run through report_statement_failure.
void write_result_line(double value);

}  // namespace collect
