// The least work the job needs: every record found with memchr and its
// value read with bare std::from_chars; only one running sum per column is
// kept, so that nothing grows with the file.
#include <cstdio>
#include <vector>

#include "matrix/records.h"

int main() {
  const matrix::Counts counts = matrix::read_counts("fort.333");
  matrix::Records data("fort.1000");
  std::vector<double> sums(counts.columns > 0 ? counts.columns : 0);
  double total = 0.0;
  for (long row = 0; row < counts.rows; ++row) {
    (void)matrix::field<long>(data);
    const double weight = matrix::field<double>(data);
    for (double& sum : sums) sum += matrix::field<double>(data) * weight;
    total += weight;
  }
  for (double sum : sums) std::printf("%12.5E\n", sum / total);
  return 0;
}
