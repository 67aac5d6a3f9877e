#include "collect/tables.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "runtime/heap.h"

namespace collect {

namespace tables_detail {
Tables tables;
}  // namespace tables_detail

namespace {

using tables_detail::tables;

constexpr uint64_t kFirstCapacity = 1024;
// The largest slot count whose byte size fits a signed size.
constexpr uint64_t kMostSlots = PTRDIFF_MAX / sizeof(double);

// From 256 KiB on: a reservation costs a few system calls more than the
// heap, about what a few page faults cost, and its memory then comes in
// steps instead of a fault per page (1000x200 values, 1.6 MB, ran 5-8 %
// faster so than from the heap). Address space costs no memory, but a
// claim beyond the largest reservation is left to the heap like any other.
constexpr uint64_t kSmallestReservation =
    (uint64_t{256} << 10) / sizeof(double);
constexpr uint64_t kLargestReservation = (uint64_t{64} << 30) / sizeof(double);

void reserve_for_claim() {
  const uint64_t slots = tables.claimed;
  if (slots < kSmallestReservation || slots > kLargestReservation) return;
  const size_t bytes = slots * sizeof(double);
  if (runtime_reserve(&tables.reservation, bytes)) {
    tables.values = reinterpret_cast<double*>(tables.reservation.start);
  }
}

uint64_t reserved_slots() {
  return tables.reservation.reserved / sizeof(double);
}

// Rows beyond the claim: the values move to the heap, which grows on from
// there.
bool leave_reservation() {
  const uint64_t slots = std::max<uint64_t>(tables.capacity, 1);
  void* block = runtime_allocate(slots * sizeof(double));
  if (block == nullptr) return false;
  std::memcpy(block, tables.values, tables.filled * sizeof(double));
  // The tables hold the new block before the old one is given back.
  tables.values = static_cast<double*>(block);
  runtime_unreserve(&tables.reservation);
  return true;
}

bool reallocate_values(uint64_t slots) {
  if (tables.reservation.start != nullptr) {
    if (!runtime_make_usable(&tables.reservation, slots * sizeof(double))) {
      return false;
    }
  } else if (!runtime_reallocate(&tables.values, slots * sizeof(double))) {
    return false;
  }
  tables.capacity = slots;
  return true;
}

// Doubling keeps the number of moves logarithmic; large blocks are moved by
// remapping their pages, so growth neither copies nor touches new memory.
// When the doubled block cannot be had, a block a sixteenth larger may.
// Inside a reservation nothing moves, and no block passes its end.
bool ensure_capacity(uint64_t needed) {
  if (needed <= tables.capacity) return true;
  if (needed > kMostSlots) return false;
  if (tables.values == nullptr) reserve_for_claim();
  uint64_t most = kMostSlots;
  if (tables.reservation.start != nullptr) {
    most = reserved_slots();
    if (needed > most) {
      if (!leave_reservation()) return false;
      most = kMostSlots;
    }
  }
  const uint64_t doubled =
      std::min(std::max(tables.capacity * 2, kFirstCapacity), most);
  if (reallocate_values(std::max(needed, doubled))) return true;
  const uint64_t modest =
      std::min(tables.capacity + tables.capacity / 16, most);
  return reallocate_values(std::max(needed, modest));
}

// Zeroes the allocated slots from the filled end to `end`, which become
// filled. In a reservation their memory is asked for ahead of them first.
void fill_to(uint64_t end) {
  if (tables.reservation.start != nullptr) {
    runtime_back_ahead(&tables.reservation, end * sizeof(double));
  }
  std::memset(tables.values + tables.filled, 0,
              (end - tables.filled) * sizeof(double));
  tables.filled = end;
}

// Makes `row` current when it comes after the current row. False for an
// earlier row, whose identifier and weight are gone.
bool reach_row(int32_t row) {
  if (row < 1 || tables.computed || row < tables.current_row) return false;
  if (row > tables.current_row) {
    tables.current_row = row;
    tables.identifier = 0;
    tables.weight = 0.0;
  }
  return true;
}

// Never aliased: the sums are row 1 or a local block, the terms a later row.
void add_quotients(double* __restrict sums, const double* __restrict terms,
                   uint64_t count, double total) {
  for (uint64_t t = 0; t < count; ++t) sums[t] += terms[t] / total;
}

// A long row is its own block: the sums of rows 2 .. are added into the
// quotients of row 1 in place.
void sum_long_rows(uint64_t stored, double total) {
  const uint64_t width = tables.columns;
  double* values = tables.values;
  const uint64_t first = std::min(width, stored);
  for (uint64_t t = 0; t < first; ++t) values[t] = 0.0 + values[t] / total;
  for (uint64_t start = width; start < stored; start += width) {
    add_quotients(values, values + start, std::min(width, stored - start),
                  total);
  }
}

// Short rows are summed several at a time into a local block of partial
// sums whose length is a multiple of the column count, so that the vector
// loop stays long; the partial sums of a column are combined at the end.
constexpr uint64_t kLongRow = 64;

void sum_short_rows(uint64_t stored, double total) {
  const uint64_t width = tables.columns;
  if (stored == 0) return;
  const uint64_t block = (kLongRow + width - 1) / width * width;
  double sums[2 * kLongRow] = {};
  for (uint64_t start = 0; start < stored; start += block) {
    add_quotients(sums, tables.values + start, std::min(block, stored - start),
                  total);
  }
  for (uint64_t j = 0; j < std::min(width, stored); ++j) {
    double mean = sums[j];
    for (uint64_t t = j + width; t < block; t += width) mean += sums[t];
    tables.values[j] = mean;
  }
}

}  // namespace

void begin_tables(int32_t column_count) {
  // Forgotten before released: a signal sent again from inside the release
  // is reported with the tables already empty.
  double* values = tables.values;
  ReservedBlock reservation = tables.reservation;
  tables = tables_detail::Tables{};
  if (reservation.start != nullptr) {
    runtime_unreserve(&reservation);
  } else {
    runtime_release(values);
  }
  tables.columns = column_count > 0 ? static_cast<uint64_t>(column_count) : 0;
}

void claim_rows(int32_t row_count) {
  if (row_count < 1 || tables.values != nullptr) return;
  // Below 2^62 for any 32-bit count.
  tables.claimed = static_cast<uint64_t>(row_count) * tables.columns;
}

int32_t* identifier_slot(int32_t row) {
  return reach_row(row) ? &tables.identifier : nullptr;
}

double* weight_slot(int32_t row) {
  return reach_row(row) ? &tables.weight : nullptr;
}

double* tables_detail::value_slot_slow(int32_t row, int32_t column) {
  if (column < 1 || static_cast<uint64_t>(column) > tables.columns) {
    return nullptr;
  }
  if (!reach_row(row)) return nullptr;
  // Below 2^62 for any 32-bit row and column.
  const uint64_t slot = static_cast<uint64_t>(row - 1) * tables.columns +
                        static_cast<uint64_t>(column - 1);
  if (slot >= tables.filled) {
    if (!ensure_capacity(slot + 1)) return nullptr;
    fill_to(slot + 1);
  }
  return tables.values + slot;
}

double* value_slots(int32_t row, int32_t column, int32_t* count) {
  double* first = value_slot(row, column);
  if (first == nullptr) return nullptr;
  // Slots already allocated, up to the row's end and the bound; the new ones
  // are zeroed now, a few kilobytes at most beyond the first.
  const uint64_t slot = static_cast<uint64_t>(first - tables.values);
  const uint64_t to_row_end = tables.columns - static_cast<uint64_t>(column);
  const uint64_t more = std::min({to_row_end, tables.capacity - slot - 1,
                                  uint64_t{kMostSlotsAtOnce - 1}});
  const uint64_t end = slot + 1 + more;
  if (end > tables.filled) fill_to(end);
  *count = static_cast<int32_t>(more + 1);
  return first;
}

void add_row_weight(int32_t row) {
  if (row != tables.current_row || tables.computed) return;
  tables.total += tables.weight;
}

void compute_column_means(int32_t row_count, int32_t column_count) {
  if (tables.computed) return;
  tables.computed = true;
  // No row is current any more, so the inline slot path gives no slot.
  tables.current_row = tables_detail::kNoRow;
  tables.mean_rows = row_count;
  tables.mean_columns = column_count;
  if (row_count < 1) return;
  const double total = tables.total;
  const uint64_t width = tables.columns;
  const uint64_t rows = static_cast<uint64_t>(row_count);
  const uint64_t stored = std::min(tables.filled, rows * width);
  if (width >= kLongRow) {
    sum_long_rows(stored, total);
  } else {
    sum_short_rows(stored, total);
  }
  tables.mean_slots = std::min(width, stored);
  // A slot never asked for holds 0; its term 0 / total is a zero (which adds
  // nothing) or NaN (for a zero or NaN total), the same for every such slot.
  const double zero_term = 0.0 / total;
  tables.absent_mean = 0.0 + zero_term;
  const uint64_t last_row_start = (rows - 1) * width;
  const uint64_t first_missing =
      tables.filled > last_row_start ? tables.filled - last_row_start : 0;
  for (uint64_t j = first_missing; j < tables.mean_slots; ++j) {
    tables.values[j] += zero_term;
  }
}

double column_mean(int32_t column) {
  if (!tables.computed || tables.mean_rows < 1 || column < 1 ||
      column > tables.mean_columns) {
    return 0.0;
  }
  const uint64_t slot = static_cast<uint64_t>(column - 1);
  return slot < tables.mean_slots ? tables.values[slot] : tables.absent_mean;
}

}  // namespace collect
