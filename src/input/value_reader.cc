#include "input/value_reader.h"

#include <emmintrin.h>

#include "input/field_scan.h"
#include "input/input_unit.h"

namespace collect {
namespace {

// True when a blank, a comma or a slash stands in [begin, end): then a
// record there may hold more than its number. Sixteen bytes at a time, as
// most runs hold none.
bool holds_separator(const char* begin, const char* end) {
  const char* p = begin;
  for (; end - p >= 16; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i found = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'))),
        _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(',')),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('/'))));
    if (_mm_movemask_epi8(found) != 0) return true;
  }
  for (; p < end; ++p)
    if (*p == ' ' || *p == '\t' || *p == ',' || *p == '/') return true;
  return false;
}

// True when the record [begin, end), its line end included, is blanks, one
// field and blanks.
bool holds_one_field(const char* begin, const char* end) {
  const char* field = skip_blanks(begin, end);
  while (end > field && static_cast<unsigned char>(end[-1]) <= ' ') --end;
  return !holds_separator(field, end);
}

}  // namespace

int ValueReader::read(const ReadTarget* targets, size_t count) {
  first_ = next_;
  const int message = traced_list_read(unit_number_, targets, count, &trace_);
  // A statement that could not read a record leaves the unit where it
  // started, so the next one reads the same records again.
  next_ = trace_.record_failed ? first_ : first_ + trace_.records;
  return message;
}

size_t ValueReader::read_reals(double* places, size_t count) {
  InputUnit* unit = find_input_unit(unit_number_);
  if (unit == nullptr || !unit->connected ||
      unit->reader.position_at(unit->resume_offset) != 0)
    return 0;
  const int64_t start = unit->resume_offset;
  const char* const begin = unit->reader.unread_begin();
  const size_t read = traced_list_read_reals(unit_number_, places, count);
  const char* const end = unit->reader.unread_begin();
  size_t alone = read;
  if (read > 0 && holds_separator(begin, end)) {
    // The loops pass what follows a value separator: such a record and
    // those after it are left for read().
    const char* record = begin;
    for (alone = 0; alone < read; ++alone) {
      const char* found = unit->reader.terminator_from(record);
      const char* next = found == nullptr || found >= end ? end : found + 1;
      if (!holds_one_field(record, next)) break;
      record = next;
    }
    unit->resume_offset = start + (record - begin);
  }
  next_ += static_cast<int64_t>(alone);
  return alone;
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
