// The lines of a fixed-width table in batches, each written as the data
// file's text on a thread of its own while the converter gathers the next:
// the scan of every cell (collect's own, three quarters of a conversion's
// instructions) then overlaps the reading of the table and itself. The
// converter takes the batches in order and writes the lines that go the
// long way itself, so that the data file and every message are those of a
// conversion line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/posix_thread.h"
#include "table/cell_reading.h"
#include "table/data_text.h"

namespace collect::table {

class FixedBatch {
 public:
  // Lines cut at `ends`, rows as `row` says (with their identifiers); a
  // line that may hold one of `reading`'s missing-value texts goes the
  // long way.
  FixedBatch(const std::vector<size_t>& ends, const FastRow& row,
             const CellReading& reading)
      : ends_(ends), row_(row), reading_(reading) {}
  ~FixedBatch() { wait(); }
  FixedBatch(const FixedBatch&) = delete;
  FixedBatch& operator=(const FixedBatch&) = delete;

  // Takes a copy of `line`, line `number` of the table.
  void add(std::string_view line, int64_t number);
  bool full() const { return lines_.size() >= kBatchBytes; }
  // Writes the lines taken, on a thread of their own where the system
  // gives one, else at once.
  void start();
  // Waits until start's writing has ended.
  void wait();

  // Once written: the text of the first written() lines, each a row of
  // plain numbers. The line after them, if any, is the first that goes the
  // long way; the ones after it are not written.
  std::string_view text() const {
    return std::string_view(text_.data(), text_size_);
  }
  size_t written() const { return written_; }
  size_t count() const { return numbers_.size(); }
  std::string_view line(size_t k) const;
  int64_t number(size_t k) const { return numbers_[k]; }
  // Up to where bytes from each line on may be loaded.
  const char* readable_end() const { return lines_.data() + lines_.size(); }
  // Makes the batch empty, to take lines anew.
  void clear();

 private:
  static constexpr size_t kBatchBytes = 1 << 20;
  // After the last line: room for a scan's loads and a cell's block copy.
  static constexpr size_t kPadding = 64;

  static void* write_lines(void* batch);
  void write();

  const std::vector<size_t>& ends_;
  const FastRow& row_;
  const CellReading& reading_;
  std::string lines_;  // each line and an LF, then kPadding LFs once started
  std::vector<size_t> starts_;
  std::vector<int64_t> numbers_;
  std::string text_;
  size_t text_size_ = 0;
  size_t written_ = 0;
  SysThread writer_;
};

}  // namespace collect::table
