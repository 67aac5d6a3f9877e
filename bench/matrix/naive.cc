// The obvious program for the same job, for comparison: streams, operator>>
// into double, printf of each mean.
#include <cstdio>
#include <fstream>
#include <vector>

int main() {
  std::ifstream control("fort.333");
  long rows = 0, nn = 0, np = 0;
  control >> rows >> nn >> np;
  const long columns = nn + np;
  std::ifstream data("fort.1000");
  // Laid out column by column: with 3 rows, row 1 of column 2 is element 7. A zero or negative
  // count leaves the array empty.
  std::vector<double> values(rows > 0 && columns > 0 ? rows * columns : 0);
  double total = 0.0;
  for (long row = 0; row < rows; ++row) {
    long identifier = 0;
    double weight = 0.0;
    data >> identifier >> weight;
    for (long column = 0; column < columns; ++column) {
      double value = 0.0;
      // Once the stream has failed, this leaves the 0.0 in place, so a short file still ends the
      // loops.
      data >> value;
      values[column * rows + row] = value * weight;
    }
    total += weight;
  }
  // Waits for every weight, since each term is divided by the total.
  for (long column = 0; column < columns; ++column) {
    double mean = 0.0;
    for (long row = 0; row < rows; ++row)
      mean += values[column * rows + row] / total;
    std::printf("%12.5E\n", mean);
  }
  return 0;
}
