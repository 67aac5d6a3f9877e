// The bare loop that keeps what collect must keep: every weighted value, in
// an array grown by realloc as the values arrive, since each term of a mean
// is divided by the total weight, which is known only at the end.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "matrix/records.h"

int main() {
  const matrix::Counts counts = matrix::read_counts("fort.333");
  const long columns = counts.columns > 0 ? counts.columns : 0;
  matrix::Records data("fort.1000");
  double* values = nullptr;
  size_t stored = 0;
  size_t capacity = 0;
  double total = 0.0;
  for (long row = 0; row < counts.rows; ++row) {
    (void)matrix::field<long>(data);
    const double weight = matrix::field<double>(data);
    for (long column = 0; column < columns; ++column) {
      if (stored == capacity) {
        capacity = capacity == 0 ? 1024 : 2 * capacity;
        values = static_cast<double*>(
            std::realloc(values, capacity * sizeof *values));
        if (values == nullptr) return 1;
      }
      values[stored++] = matrix::field<double>(data) * weight;
    }
    total += weight;
  }
  // Rows in order, so that each column's terms are added in row order while
  // the array is walked from front to back.
  std::vector<double> means(columns);
  for (const double* row = values; row < values + stored; row += columns) {
    for (long column = 0; column < columns; ++column)
      means[column] += row[column] / total;
  }
  for (double mean : means) std::printf("%12.5E\n", mean);
  std::free(values);
  return 0;
}
