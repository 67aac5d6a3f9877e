// Filling the tables through their slots as the driver does, the column
// sums, and the peak memory that a table of N values takes.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "collect/tables.h"
#include "runtime/float_mode.h"

namespace collect {
namespace {

// The driver's order: identifier, weight, then each value and its weighting,
// then the row's weight. False when the tables could not grow.
bool fill(int32_t rows, int32_t columns) {
  begin_tables(columns);
  for (int32_t row = 1; row <= rows; ++row) {
    *identifier_slot(row) = row;
    *weight_slot(row) = 0.5 + row % 3;
    for (int32_t column = 1; column <= columns; ++column) {
      double* slot = value_slot(row, column);
      if (slot == nullptr) return false;
      *slot = static_cast<double>(row ^ column);
      weight_value(row, column);
    }
    add_row_weight(row);
  }
  return true;
}

void BM_FillTables(benchmark::State& state) {
  SavedFloatMode saved;
  enable_flush_to_zero();
  const auto rows = static_cast<int32_t>(state.range(0));
  const auto columns = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    if (!fill(rows, columns)) state.SkipWithError("out of memory");
  }
  state.SetItemsProcessed(state.iterations() * int64_t{rows} * columns);
  begin_tables(0);
}
BENCHMARK(BM_FillTables)
    ->Args({1000, 200})
    ->Args({200000, 1})
    ->Args({1, 200000})
    ->Unit(benchmark::kMicrosecond);

void BM_ComputeColumnMeans(benchmark::State& state) {
  SavedFloatMode saved;
  enable_flush_to_zero();
  const auto rows = static_cast<int32_t>(state.range(0));
  const auto columns = static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    state.PauseTiming();
    fill(rows, columns);
    state.ResumeTiming();
    compute_column_means(rows, columns);
    benchmark::DoNotOptimize(column_mean(1));
  }
  state.SetItemsProcessed(state.iterations() * int64_t{rows} * columns);
  begin_tables(0);
}
BENCHMARK(BM_ComputeColumnMeans)
    ->Args({1000, 200})
    ->Args({200000, 1})
    ->Args({200000, 5})
    ->Args({2000, 1000})
    ->Unit(benchmark::kMicrosecond);

// Kilobytes of a /proc/self/status line such as "VmHWM:".
long status_kilobytes(const char* key) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kilobytes = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, key, std::strlen(key)) == 0) {
      std::sscanf(line + std::strlen(key), "%ld", &kilobytes);
    }
  }
  std::fclose(status);
  return kilobytes;
}

// In a child process, so that the peak is the table's own: the growth of the
// peak resident size over the size before filling, per value, and beyond 8
// bytes per value.
void BM_PeakMemory(benchmark::State& state) {
  const auto rows = static_cast<int32_t>(state.range(0));
  const auto columns = static_cast<int32_t>(state.range(1));
  const double values = static_cast<double>(rows) * columns;
  for (auto _ : state) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) state.SkipWithError("pipe");
    const pid_t child = fork();
    if (child == 0) {
      const long before = status_kilobytes("VmRSS:");
      fill(rows, columns);
      compute_column_means(rows, columns);
      const long growth = status_kilobytes("VmHWM:") - before;
      (void)!write(pipe_ends[1], &growth, sizeof growth);
      _exit(0);
    }
    long growth = -1;
    (void)!read(pipe_ends[0], &growth, sizeof growth);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
    waitpid(child, nullptr, 0);
    state.counters["bytes_per_value"] = growth * 1024.0 / values;
    state.counters["MB_beyond_8_per_value"] =
        (growth * 1024.0 - 8 * values) / (1 << 20);
  }
}
BENCHMARK(BM_PeakMemory)
    ->Args({20000000, 1})
    ->Args({100000, 200})
    ->Args({1, 20000000})
    ->Args({1000, 200})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace collect

BENCHMARK_MAIN();
