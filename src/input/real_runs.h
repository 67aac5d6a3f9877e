// The run reader: the one-number statements of binary64 targets, read one
// after another in loops of their own, for as long as each record holds a
// common number alone.
//
// The roads a real number takes, from the most common on:
//
// 1. A run loop, read_real_records, entered by read_plain_reals once for
//    the statements of a row's values (ecb6e7f, badf1cc: a statement's entry
//    and exit, the unit's finding and positioning, paid once a run). It
//    takes records that start with a digit, a sign or a point and end right
//    after their number, or after blanks or a second field on them
//    (4846e90: records with trailing blanks had gone the whole general way
//    twice). The sampler (sample_plain_records) chooses one of three loop
//    kinds from the first 256 bytes:
//    - kAny: every other file. The number is scanned, then its record's end
//      found from where the scan stopped.
//    - kShort: records of 15 bytes or less on average, each ending right
//      after a digit within 32 bytes of its start. Each end is searched for
//      before its number is scanned, so that the next record's start waits
//      for that search only (312cc84, 22ec922: fifteen instructions a
//      record; short values 0.955x the run before).
//    - kMixedWords: kShort records of at most 8 bytes that mix numbers with
//      and without a point; each is read as one word, with no branch on the
//      point that such records mispredict (d315162: short values 0.77x,
//      half and half 0.63x).
// 2. A pending number, in each loop kind: a record's number is converted
//    while the next record is scanned (2918d58: e18 0.88x, g17-small 0.94x,
//    20-digit texts 0.95x). The first steps of the ladder decide it inline;
//    one they cannot decide (a product that needs its low half, a truncated
//    number's two ends, the library) is settled out of line
//    (settle_pending_in_full), the loop going on.
// 3. Blank-led records, read_blank_led_records: records that start with
//    blanks or tabs, as fixed-width writers pad every record. Their end is
//    found by a search of its own, so that the next record's start does not
//    wait for the scan of the blanks and the number (fa45108); a loop of
//    its own, as one such record mostly follows another.
// 4. The one-number statement (list_read.cc, read_single_number): the record
//    that ends a run (an empty record, an Inf or NaN word, a repeat count, a
//    value the conversion refuses, the end of the buffered bytes), and every
//    statement of an integer target; its failure is reported from the
//    statement's frame (10a0c32, 55a94b2).
// 5. The general statement (list_read.cc, ListReadStatement): the unit's
//    first statement, several targets, and every field that the one-number
//    statement does not read; it gives every message.
//
// The loops scan with the common scan (decimal_scan.h), which reads an
// integer part of 16 digits or more too, from its window's sixteenth digit
// on; a field it leaves holds no number and ends the run. Drawn shapes of
// such parts take 10 to 14 % fewer instructions so than when the loops
// read them by a full scan of their record, a road of its own (8b8be78,
// in place of the statement's general way after two common tries).
//
// collect-table's check reads through the same loops (traced_list_read_reals,
// 4ac636e: the statement one value at a time took 2.5x collect's time).
#pragma once

#include <cstddef>
#include <cstdint>

#include "input/decimal_to_binary.h"
#include "input/hot_path.h"
#include "input/input_unit.h"
#include "input/plain_number.h"
#include "input/record_reader.h"

namespace collect {

// How the records from `from` (the start of one, among the unread bytes of
// `reader`, which end at `data_end`) look, for the loop that reads them.
//
// kShort, short and plain: the 256 bytes from `from` hold at least 17
// terminators (records of 15 bytes or less, on average), each right after
// a digit (so no CR before an LF, no blank, no second value) and within the
// 32 bytes from its record's start, where RecordReader::terminator_near
// finds it. Where they do, finding each record's end before its number is
// scanned pays; a record that the search does not find there costs a
// mispredicted branch.
//
// kMixedWords, in addition, in the first 64 of those bytes: each record
// within 8 bytes and made of digits, a point and a sign at its start only,
// as scan_short_decimal reads them, and between an eighth and seven eighths
// of them with a point. Where records mix so, the common scan's branches on
// the point go either way, and the scan of a word, which has no such
// branch, pays; where all are alike, those branches are foreseen, and the
// common scan costs less.
//
// kAny for all other records, and when fewer than 256 bytes are buffered.
enum class PlainRecords { kAny, kShort, kMixedWords };
inline constexpr size_t kSampledRecordBytes = 256;
inline constexpr int kShortRecordTerminators = 17;
inline constexpr size_t kWordSampleBytes = 64;
PlainRecords sample_plain_records(const RecordReader& reader, const char* from,
                                  const char* data_end);

// A record's common number, scanned and not yet converted, so that its
// conversion overlaps the scan of the next record: its digits, and its
// power and sign in one word (power × 2 + sign, within ±2^61), so that it
// takes two registers while that scan runs. A truncated number has
// kTruncated added, and nothing pending is a word from 3 × 2^61 on: both far
// beyond every power the common steps take, so that they pass both on.
struct PendingReal {
  static constexpr int64_t kTruncated = int64_t{1} << 62;
  static constexpr int64_t kNothingPower = int64_t{3} << 60;
  // A power is the exponent, saturated, plus or minus digit counts of a
  // record in memory.
  static_assert(kSaturatedExponent + (int64_t{1} << 50) < (int64_t{1} << 60),
                "every power lies within +-2^60");

  uint64_t digits = ~uint64_t{0};
  int64_t word = kNothingPower * 2;

  static PendingReal of(const DecimalNumber& number) {
    const int64_t word = number.power * 2 + int64_t{number.negative};
    return {number.digits, number.truncated ? word + kTruncated : word};
  }
  bool nothing() const { return word >= kNothingPower * 2; }
  bool truncated() const {
    return word > (int64_t{1} << 61) && word < kNothingPower * 2;
  }
  DecimalNumber number() const {
    const int64_t plain = truncated() ? word - kTruncated : word;
    return {digits,  plain >> 1, nullptr,          nullptr,
            nullptr, (plain & 1) != 0, truncated()};
  }
};

// settle_pending for a pending number that the common steps leave: the
// steps that need no text, else the record that holds it, at `record`, read
// again in full. Never inlined, so that the loops keep the registers of
// their common case.
__attribute__((noinline)) COLLECT_HOT_PATH bool settle_pending_in_full(
    const RecordReader& reader, uint64_t digits, int64_t word,
    const char* record, const char* data_end, double* value);

// Converts the pending number, if any, of the record at `record` among
// `reader`'s unread bytes (which end at `data_end`) into place[-1]: true
// when done; false, nothing stored, when the conversion fails (the general
// path reports it). With nothing pending, place[-1] is not touched.
__attribute__((always_inline)) inline bool settle_pending(
    const RecordReader& reader, PendingReal pending, const char* record,
    const char* data_end, double* place) {
  // The common steps see the word as it is: a truncated number's power and
  // that of nothing pending lie beyond their range.
  const DecimalNumber common{pending.digits, pending.word >> 1,
                             nullptr,        nullptr,
                             nullptr,        (pending.word & 1) != 0,
                             false};
  double value;
  if (decide_common(common, &value)) [[likely]] {
    place[-1] = value;
    return true;
  }
  if (pending.nothing()) return true;  // after a number read in full
  return settle_pending_in_full(reader, pending.digits, pending.word, record,
                                data_end, place - 1);
}

// The records from *record_at on (among the unread bytes of `reader`,
// which end at `data_end`) that each hold a common number and end right
// after it, or after blanks, as read_real_record_at reads them: read into
// place, place + 1, ... up to place_end, by the loop of kind kRecords (see
// sample_plain_records). Returns the place of the first record not read and
// leaves *record_at at that record. Out of line, one frame for each kind,
// so that each loop keeps its own registers.
template <PlainRecords kRecords>
double* read_real_records(const RecordReader& reader, const char** record_at,
                          const char* data_end, double* place,
                          double* place_end);
// Each kind is a function of its own, not an instantiation, which the
// linker would place apart from the other hot routines.
#define COLLECT_RECORDS_OF_KIND(kind)                                       \
  template <>                                                               \
  COLLECT_HOT_PATH double* read_real_records<kind>(                         \
      const RecordReader& reader, const char** record_at,                   \
      const char* data_end, double* place, double* place_end)
COLLECT_RECORDS_OF_KIND(PlainRecords::kAny);
COLLECT_RECORDS_OF_KIND(PlainRecords::kShort);
COLLECT_RECORDS_OF_KIND(PlainRecords::kMixedWords);

// The statements from places[first] on whose records each hold a common
// number and end right after it, on a unit that its first statement has
// made ready: read one after another, the unit found and the reader
// positioned once, as every statement leaves the reader at the record where
// the next one starts. Gives the place of the first statement not read, for
// the statement of its own; `count` after a failure to position, which
// ends the run (report_input_failure).
__attribute__((always_inline)) inline size_t read_plain_reals(
    int unit_number, double* places, size_t first, size_t count) {
  InputUnit* unit = find_input_unit(unit_number);
  if (unit == nullptr || !unit->connected || unit->field_buffer == nullptr)
      [[unlikely]]
    return first;
  RecordReader& reader = unit->reader;
  // A failure here is the statement's failure: no system call is repeated.
  const int message = reader.position_at(unit->resume_offset);
  if (message != 0) [[unlikely]] {
    report_input_failure(*unit, message);
    return count;
  }
  const char* record = reader.unread_begin();
  const char* const data_end = reader.unread_end();
  double* end;
  const PlainRecords records = sample_plain_records(reader, record, data_end);
  if (records == PlainRecords::kAny)
    end = read_real_records<PlainRecords::kAny>(
        reader, &record, data_end, places + first, places + count);
  else if (records == PlainRecords::kShort)
    end = read_real_records<PlainRecords::kShort>(
        reader, &record, data_end, places + first, places + count);
  else
    end = read_real_records<PlainRecords::kMixedWords>(
        reader, &record, data_end, places + first, places + count);
  // Where the statements read end: at the record of the first one not read.
  reader.pass_records_to(record);
  unit->resume_offset = reader.next_record_offset();
  return static_cast<size_t>(end - places);
}

}  // namespace collect
