#include "input/value_reader.h"

#include "input/input_unit.h"

namespace collect {

int ValueReader::read(const ReadTarget* targets, size_t count) {
  first_ = next_;
  const int message = traced_list_read(unit_number_, targets, count, &trace_);
  // A statement that could not read a record leaves the unit where it
  // started, so the next one reads the same records again.
  next_ = trace_.record_failed ? first_ : first_ + trace_.records;
  return message;
}

std::string_view ValueReader::record() const {
  const InputUnit* unit = find_input_unit(unit_number_);
  if (unit == nullptr || !unit->connected || trace_.records == 0) return {};
  const RecordReader& reader = unit->reader;
  return std::string_view(reader.record_begin(),
                          static_cast<size_t>(reader.record_end() -
                                              reader.record_begin()));
}

const Unit* ValueReader::unit() const { return find_input_unit(unit_number_); }

bool ValueReader::connected() const {
  const InputUnit* unit = find_input_unit(unit_number_);
  return unit != nullptr && unit->connected;
}

}  // namespace collect
