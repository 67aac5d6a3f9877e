/*
 * Copies lines into one buffer and turns them into data text on a second thread. The order is add,
 * start, wait, then text() and the lines left over, then clear; from start to wait the buffers
 * belong to the writer.
 */
#include "table/fixed_batches.h"

namespace collect::table {

void FixedBatch::add(std::string_view line, int64_t number) {
  starts_.push_back(lines_.size());
  numbers_.push_back(number);
  lines_.append(line);
  lines_.push_back('\n');
}

std::string_view FixedBatch::line(size_t k) const {
  // The last line has no next start, so its end is found by taking off the padding, which is there
  // only after start.
  const size_t end =
      k + 1 < starts_.size() ? starts_[k + 1] : lines_.size() - kPadding;
  return std::string_view(lines_.data() + starts_[k], end - starts_[k] - 1);
}

void FixedBatch::start() {
  lines_.append(kPadding, '\n');
  const size_t most = lines_.size() + count() * ends_.size();
  if (text_.size() < most) text_.resize(most);
  if (sys_start_thread(&FixedBatch::write_lines, this, &writer_) != 0) write();
}

void* FixedBatch::write_lines(void* batch) {
  static_cast<FixedBatch*>(batch)->write();
  return nullptr;
}

void FixedBatch::write() {
  char* const begin = text_.data();
  char* out = begin;
  size_t k = 0;
  for (; k < count(); ++k) {
    if (reading_.may_hold_missing_number(line(k))) break;
    char* end = DataText::fixed_numbers_into(line(k), readable_end(), ends_,
                                             row_, out);
    // `out` still marks the end of the last whole row, so a row given up halfway adds nothing to
    // text_size_.
    if (end == nullptr) break;
    out = end;
  }
  written_ = k;
  text_size_ = static_cast<size_t>(out - begin);
}

void FixedBatch::wait() { sys_join_thread(&writer_); }

void FixedBatch::clear() {
  wait();
  lines_.clear();
  starts_.clear();
  numbers_.clear();
  text_size_ = 0;
  written_ = 0;
}

}  // namespace collect::table
