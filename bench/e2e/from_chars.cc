// The least work the job needs, for comparison: the data file read in
// large blocks, each record found with memchr and converted with bare
// std::from_chars, the weighted values kept column by column.
#include <charconv>
#include <cstdio>
#include <vector>

#include "matrix/records.h"

using matrix::field;
using matrix::Records;

int main() {
  Records control("fort.333");
  const char* begin = nullptr;
  const char* end = nullptr;
  long counts[3] = {0, 0, 0};
  if (control.next(begin, end)) {
    for (long& count : counts) {
      while (begin < end && *begin == ' ') ++begin;
      begin = std::from_chars(begin, end, count).ptr;
    }
  }
  const long rows = counts[0];
  const long columns = counts[1] + counts[2];
  Records data("fort.1000");
  std::vector<double> values(rows > 0 && columns > 0 ? rows * columns : 0);
  double total = 0.0;
  for (long row = 0; row < rows; ++row) {
    (void)field<long>(data);
    const double weight = field<double>(data);
    for (long column = 0; column < columns; ++column)
      values[column * rows + row] = field<double>(data) * weight;
    total += weight;
  }
  for (long column = 0; column < columns; ++column) {
    double mean = 0.0;
    for (long row = 0; row < rows; ++row)
      mean += values[column * rows + row] / total;
    std::printf("%12.5E\n", mean);
  }
  return 0;
}
