// The tables of rows, the weighting, the total weight and the column means.
// Rows and columns are numbered from 1. Storage grows with the values
// actually stored, a row at a time as the slots are asked for; nothing is
// allocated from the counts alone, and a run without rows or without columns
// allocates nothing.
//
// Only the current row's identifier and weight are kept: nothing reads them
// once the row's values are weighted and its weight is added, and keeping
// them for every row would cost 12 bytes a row on top of the values. The
// values take 8 bytes each, row after row; the column means are formed in
// the slots of row 1, so no second table of the column count is needed.
#pragma once

#include <cstdint>

#include "runtime/heap.h"

namespace collect {

// Starts empty tables for `column_count` columns (a count below 1 means no
// column): releases any earlier storage, total weight +0.0, no current row,
// every column mean +0.0. Called once by the driver, before the first row.
void begin_tables(int32_t column_count);

// The row count that the driver was given, before the first row: for a
// large table the tables set aside address space for the rows claimed, so
// that they grow where they stand (no copy; memory is asked for a step
// ahead of the values, not page by page, in huge pages where the system
// offers them and they come quickly). Allocates no memory; storage still
// grows with the values actually stored, at most a step ahead, and rows
// beyond the claim are still accepted.
void claim_rows(int32_t row_count);

// The slots that a read statement stores into; each holds 0 until assigned.
// Asking for a slot of a row after the current one makes that row current
// (its identifier and weight start at 0). A slot of an earlier row, a row or
// column outside 1 .. the column count, gives nullptr.
//
// value_slot may grow the tables, which may move them: ask for the slot
// right before the statement that fills it, and do not keep it across
// another call. When the tables cannot grow (out of memory) it gives
// nullptr; the caller reports message 41 "insufficient virtual memory"
// through report_diagnostic, since the tables cannot report it themselves.
// identifier_slot and weight_slot never allocate.
int32_t* identifier_slot(int32_t row);
double* weight_slot(int32_t row);
inline double* value_slot(int32_t row, int32_t column);

// The slots of (row, column), (row, column + 1), ... one after another, as
// value_slot would give them one by one: *count of them (at least 1, at most
// kMostSlotsAtOnce, never past the row's last column), each holding 0 until
// assigned. Asking for them may grow the tables exactly where asking for the
// first of them one by one would, and never reserves memory ahead of it;
// nullptr, *count unchanged, in every case where value_slot gives nullptr.
// The slots stay put until the next call that may grow the tables.
double* value_slots(int32_t row, int32_t column, int32_t* count);
inline constexpr int32_t kMostSlotsAtOnce = 512;

// rr(row, column) <- rr(row, column) * su(row), for the current row. A slot
// that was never asked for holds 0 and is weighted all the same.
inline void weight_value(int32_t row, int32_t column);

// weight_value for the slot that value_slot(row, column) gave, the tables
// unchanged since: the same product without looking the slot up again.
inline void weight_given_slot(int32_t row, double* slot);

// total <- total + su(row), for the current row.
void add_row_weight(int32_t row);

// pp(j) = +0.0 + the sum over rows 1 .. row_count of rr(i, j) / total, for
// j = 1 .. column_count, in the caller's floating-point mode (each term
// divided on its own; the order of addition is free). Slots never asked for
// count as 0. All +0.0 when row_count < 1. Called once, after the last row:
// it ends the reading (the value slots then hold the means), and later calls
// change nothing.
void compute_column_means(int32_t row_count, int32_t column_count);

// pp(column): +0.0 before compute_column_means, for a row count below 1, and
// for a column outside 1 .. the column count it was given.
double column_mean(int32_t column);

// The state behind the functions above. It is here only so that the slot of
// the next value of the current row, the case of almost every statement, is
// found inline; growth, new rows and every odd case go out of line.
namespace tables_detail {

inline constexpr int64_t kNoRow = -1;

// Row-major values: row i's values are contiguous from slot (i - 1) * C, so
// the column sums run along contiguous memory one row at a time.
struct Tables {
  uint64_t columns = 0;
  double* values = nullptr;
  uint64_t capacity = 0;  // slots allocated
  uint64_t claimed = 0;   // slots of the rows claimed
  // When it holds a reservation, values lie at its start; else they are a
  // heap block.
  ReservedBlock reservation;
  uint64_t filled = 0;    // slots [0, filled) hold a value or 0
  int64_t current_row = 0;
  int32_t identifier = 0;
  double weight = 0.0;
  double total = 0.0;
  bool computed = false;
  int64_t mean_rows = 0;     // row count given to compute_column_means
  int64_t mean_columns = 0;  // column count given to compute_column_means
  uint64_t mean_slots = 0;   // means held in slots [0, mean_slots)
  double absent_mean = 0.0;  // mean of a column that has no slot in row 1
};

extern Tables tables;

double* value_slot_slow(int32_t row, int32_t column);

// The slot of (row, column) when it lies in the current row and is already
// allocated, else nullptr.
inline double* current_row_slot(int32_t row, int32_t column) {
  if (row != tables.current_row || column < 1 ||
      static_cast<uint64_t>(column) > tables.columns) {
    return nullptr;
  }
  const uint64_t slot = static_cast<uint64_t>(row - 1) * tables.columns +
                        static_cast<uint64_t>(column - 1);
  if (slot < tables.filled) return tables.values + slot;
  // The next slot in order: it only needs its zero.
  if (slot == tables.filled && slot < tables.capacity) {
    tables.values[slot] = 0.0;
    tables.filled = slot + 1;
    return tables.values + slot;
  }
  return nullptr;
}

}  // namespace tables_detail

inline double* value_slot(int32_t row, int32_t column) {
  double* slot = tables_detail::current_row_slot(row, column);
  return slot != nullptr ? slot : tables_detail::value_slot_slow(row, column);
}

inline void weight_value(int32_t row, int32_t column) {
  if (row != tables_detail::tables.current_row) return;
  double* slot = value_slot(row, column);
  if (slot != nullptr) *slot *= tables_detail::tables.weight;
}

inline void weight_given_slot(int32_t row, double* slot) {
  if (row == tables_detail::tables.current_row)
    *slot *= tables_detail::tables.weight;
}

}  // namespace collect
