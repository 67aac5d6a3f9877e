// The tables of rows, the weighting, the total weight and the column means.
// Rows and columns are numbered from 1. Storage grows with the rows actually
// read; nothing is allocated from the counts alone.
#pragma once

#include <cstdint>

namespace collect {

// Slots that the read statements store into; each call may grow the tables
// and returns a slot holding 0 until it is assigned. The column count is the
// one given to begin_tables.
void begin_tables(int32_t column_count);
int32_t* identifier_slot(int32_t row);
double* weight_slot(int32_t row);
double* value_slot(int32_t row, int32_t column);

// rr(i, j) <- rr(i, j) * su(i).
void weight_value(int32_t row, int32_t column);
// total <- total + su(i).
void add_row_weight(int32_t row);
// pp(j) = sum over rows of rr(i, j) / total; all +0.0 when rows < 1.
void compute_column_means(int32_t row_count, int32_t column_count);
double column_mean(int32_t column);

}  // namespace collect
