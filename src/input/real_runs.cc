#include "input/real_runs.h"

#include <cstddef>

#include "input/decimal_scan.h"
#include "input/number_text.h"

namespace collect {
namespace {

// Records that start with blanks, read one at a time from `record` on into
// place, place + 1, ..., as long as places are left: fixed-width writers pad
// every record, so one such record mostly follows another. Gives the first
// record not read and its place; `read` is false when read_real_record_at
// does not read it. Out of line, with a frame of its own, so that its loop
// keeps its place and record in registers; at a 64-byte boundary, as its
// short loop is the whole work on a fixed-width file (which ran 2 to 3 %
// slower where the loop fell without it).
struct BlankLedRun {
  const char* record;
  double* place;
  bool read;
};
__attribute__((noinline, aligned(64))) COLLECT_HOT_PATH BlankLedRun
read_blank_led_records(const RecordReader& reader, const char* record,
                       const char* data_end, double* place, double* place_end) {
  do {
    const char* next = read_real_record_at(reader, record, data_end, place);
    if (next == nullptr) return {record, place, false};
    record = next;
    ++place;
  } while (place != place_end && static_cast<unsigned char>(*record) <= ' ');
  return {record, place, true};
}

// Bit i set where byte i of the 16 at `p` is a sign.
uint32_t sign_mask(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<uint32_t>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('+')),
                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8('-')))));
}

// The first kWordSampleBytes bytes of a sample, bit i for byte i: whether
// their records are word-sized and mixed (see PlainRecords::kMixedWords).
struct WordSample {
  static_assert(kWordSampleBytes == 64, "one bit a byte in a word");
  uint64_t hits = 0;
  uint64_t points = 0;
  uint64_t plain = 0;  // digits, points and terminators

  // The 32 bytes from byte k on.
  void add(size_t k, uint32_t hit_bytes, uint32_t digit_bytes,
           uint32_t point_bytes) {
    hits |= uint64_t{hit_bytes} << k;
    points |= uint64_t{point_bytes} << k;
    plain |= uint64_t{digit_bytes | point_bytes | hit_bytes} << k;
  }

  // `from` is the sample's first byte. The count of points comes first:
  // files of numbers all alike end there.
  bool mixed_words(const char* from) const {
    const int records = __builtin_popcountll(hits);
    const int with_point = __builtin_popcountll(points);
    if (8 * with_point < records || 8 * with_point > 7 * records) return false;
    uint64_t signs = 0;
    for (size_t k = 0; k < kWordSampleBytes; k += 16)
      signs |= uint64_t{sign_mask(from + k)} << k;
    // A record starts at byte 0 and after each terminator.
    const uint64_t all_plain = plain | (signs & (hits << 1 | 1));
    // Each of the 9 bytes from every byte on, up to the last 8, holds a
    // terminator: the records in them are within 8 bytes.
    uint64_t ahead = hits | hits >> 1;
    ahead |= ahead >> 2;
    ahead |= ahead >> 4;
    ahead |= hits >> 8;
    constexpr uint64_t kAllButTheLast8 = ~uint64_t{0} >> 8;
    return all_plain == ~uint64_t{0} &&
           (ahead & kAllButTheLast8) == kAllButTheLast8;
  }
};

}  // namespace

// Each number is converted while the next record is scanned: the two
// chains of work overlap, where one after the other each would wait for the
// other.
//
// For short records (kShort and kMixedWords, see sample_plain_records),
// each record's end is searched for from its start before its number is
// scanned: the next record's start then waits for that search only, not
// for the scan (sign, zeros, window, exponent), and the scans of
// consecutive records overlap too. The search and its check cost about
// fifteen instructions a record; they pay for short records only, whose
// scans are short beside that wait. Word-sized records that mix numbers
// with and without a point (kMixedWords) are read as one word each where
// they can be (scan_short_decimal).
template <PlainRecords kRecords>
__attribute__((always_inline)) inline double* read_records_of_kind(
    const RecordReader& reader, const char** record_at, const char* data_end,
    double* place, double* const place_end) {
  constexpr bool kEndsFoundFirst = kRecords != PlainRecords::kAny;
  const char* record = *record_at;
  // The number pending belongs to place[-1] and comes from the record at
  // pending_record; a failed conversion leaves it pending and ends the
  // loop. A number read otherwise is stored at once.
  PendingReal pending;
  const char* pending_record = record;
  const __m128i terminator_lanes = reader.terminator_lanes();
  for (; place != place_end; ++place) {
    if (static_cast<unsigned char>(*record) <= ' ') [[unlikely]] {
      if (!pending.nothing() &&
          !settle_pending(reader, pending, pending_record, data_end, place))
        break;
      pending = PendingReal();
      const BlankLedRun run =
          read_blank_led_records(reader, record, data_end, place, place_end);
      record = run.record;
      place = run.place;
      if (!run.read || place == place_end) break;
      --place;
      continue;
    }
    size_t terminator = 0;  // how far from the record its end lies
    if constexpr (kEndsFoundFirst)
      terminator = RecordReader::terminator_near(terminator_lanes, record);
    DecimalNumber number;
    const char* next;
    if (kRecords == PlainRecords::kMixedWords &&
        scan_short_decimal(record, terminator, &number)) {
      next = record + (terminator + 1);
    } else {
      const char* stop =
          scan_common_decimal(record, data_end, data_end + kReadGuard, &number);
      if (stop == nullptr) [[unlikely]] {
        // No number that a run reads (no digit, a letter and a sign without
        // digits): the statement of its own reports the field.
        if (settle_pending(reader, pending, pending_record, data_end, place))
          pending = PendingReal();
        break;
      }
      if constexpr (kEndsFoundFirst) {
        // Taken from the search, not from the scan's stop, which only checks
        // it: a CR, blanks or more after the number are found the other way,
        // and so is a terminator not found (kNoTerminatorNear + 1 is 0).
        next = record + (terminator + 1);
        if (static_cast<size_t>(stop - record) != terminator) [[unlikely]]
          next = record_after_number(reader, stop, data_end);
      } else {
        next = record_after_number(reader, stop, data_end);
      }
    }
    if (!settle_pending(reader, pending, pending_record, data_end, place))
        [[unlikely]]
      break;
    if (next == nullptr) [[unlikely]] {
      pending = PendingReal();
      break;
    }
    pending = PendingReal::of(number);
    pending_record = record;
    record = next;
  }
  if (place == place_end && !pending.nothing() &&
      settle_pending(reader, pending, pending_record, data_end, place)) {
    pending = PendingReal();
  }
  if (!pending.nothing()) {  // its statement is the first one not read
    --place;
    record = pending_record;
  }
  *record_at = record;
  return place;
}

#define COLLECT_DEFINE_RECORDS_OF_KIND(kind)                                \
  COLLECT_RECORDS_OF_KIND(kind) {                                         \
    return read_records_of_kind<kind>(reader, record_at, data_end, place, \
                                      place_end);                         \
  }
COLLECT_DEFINE_RECORDS_OF_KIND(PlainRecords::kAny)
COLLECT_DEFINE_RECORDS_OF_KIND(PlainRecords::kShort)
COLLECT_DEFINE_RECORDS_OF_KIND(PlainRecords::kMixedWords)
#undef COLLECT_DEFINE_RECORDS_OF_KIND

PlainRecords sample_plain_records(const RecordReader& reader, const char* from,
                                  const char* data_end) {
  if (data_end - from < static_cast<ptrdiff_t>(kSampledRecordBytes) ||
      reader.terminators_in(from, kSampledRecordBytes) <
          kShortRecordTerminators)
    return PlainRecords::kAny;
  uint32_t digit_before = 0;  // bit 0: whether the byte before is a digit
  WordSample words;
  uint32_t hits = reader.terminator_hits(from);
  for (size_t k = 0; k < kSampledRecordBytes; k += 32) {
    const char* bytes = from + k;
    const SixteenLanes low = sixteen_lanes(bytes, bytes + 16);
    const SixteenLanes high = sixteen_lanes(bytes + 16, bytes + 32);
    const uint32_t digits = low.digit_mask | high.digit_mask << 16;
    if ((hits & ~(digits << 1 | digit_before)) != 0) return PlainRecords::kAny;
    digit_before = digits >> 31;
    // The 32 bytes from each of these on hold a terminator: else a record
    // reaches past them (the bytes after the sample are data or guard).
    const uint32_t next_hits = reader.terminator_hits(bytes + 32);
    uint64_t spread = hits | uint64_t{next_hits} << 32;
    for (int width = 1; width < 32; width *= 2) spread |= spread >> width;
    if (static_cast<uint32_t>(spread) != ~uint32_t{0})
      return PlainRecords::kAny;
    if (k < kWordSampleBytes)
      words.add(k, hits, digits, low.point_mask | high.point_mask << 16);
    hits = next_hits;
  }
  return words.mixed_words(from) ? PlainRecords::kMixedWords
                                 : PlainRecords::kShort;
}

namespace {

// Out of line, so that settle_pending_in_full keeps a small frame: only the
// library on the text decides the few numbers that come here.
__attribute__((noinline)) bool read_again(const RecordReader& reader,
                                          const char* record,
                                          const char* data_end, double* value) {
  return read_real_record_at(reader, record, data_end, value) != nullptr;
}

}  // namespace

bool settle_pending_in_full(const RecordReader& reader, uint64_t digits,
                            int64_t word, const char* record,
                            const char* data_end, double* value) {
  const DecimalNumber number = PendingReal{digits, word}.number();
  Result<double> converted;
  if (decide_left_without_text(number, &converted)) {
    if (!converted.ok()) return false;
    *value = converted.value;
    return true;
  }
  return read_again(reader, record, data_end, value);
}

}  // namespace collect
