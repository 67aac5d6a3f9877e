#include "input/plain_number.h"

#include <cstddef>

namespace collect {

const char* read_plain_real_in_full(const char* start, const char* end,
                                    double* value) {
  DecimalNumber number;
  const char* stop = scan_decimal(start, end, end + kReadGuard, &number);
  if (stop == nullptr || !ends_plain_field(stop, end) ||
      !store_binary(number, value))
    return nullptr;
  return stop;
}

const char* read_number_ending_record_in_full(const RecordReader& reader,
                                              const char* at,
                                              const char* data_end,
                                              double* value) {
  // With every buffered byte read, the record is the search's to find.
  if (at == data_end) return nullptr;
  DecimalNumber number;
  const char* stop = scan_decimal(at, data_end, data_end + kReadGuard, &number);
  if (stop == nullptr) return nullptr;
  const char* next = record_after_number(reader, stop, data_end);
  return next != nullptr && store_binary(number, value) ? next : nullptr;
}

namespace {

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

bool settle_pending_in_full(uint64_t digits, int64_t word, const char* record,
                            const char* data_end, double* value) {
  const PendingReal pending{digits, word};
  if (pending.nothing()) return true;  // after a number read in full
  const Result<double> converted =
      beyond_common_product(pending.number(record, data_end));
  if (!converted.ok()) return false;
  *value = converted.value;
  return true;
}

}  // namespace collect
