// Cost of one result line, and how much of it the float-mode switch takes.
#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <vector>

#include "output/result_line.h"
#include "runtime/float_mode.h"

namespace collect {
namespace {

constexpr size_t kValueCount = 4096;

// Column means as the program forms them: normal values over a wide range of
// exponents, of either sign.
std::vector<double> normal_values() {
  std::mt19937_64 random(7);
  std::vector<double> values;
  while (values.size() < kValueCount) {
    const uint64_t bits = random();
    const uint64_t exponent = (bits >> 52) & 0x7FF;
    if (exponent != 0 && exponent != 0x7FF) {
      values.push_back(std::bit_cast<double>(bits));
    }
  }
  return values;
}

std::vector<double> subnormal_values() {
  std::mt19937_64 random(8);
  std::vector<double> values;
  while (values.size() < kValueCount) {
    values.push_back(
        std::bit_cast<double>((random() & 0x000FFFFFFFFFFFFF) | 1));
  }
  return values;
}

// The program formats with flush-to-zero and denormals-are-zero set.
void format_all(benchmark::State& state, const std::vector<double>& values) {
  SavedFloatMode saved;
  enable_flush_to_zero();
  char text[kResultLineWidth];
  size_t next = 0;
  for (auto _ : state) {
    format_result_line(values[next], text);
    benchmark::DoNotOptimize(text);
    next = (next + 1) % values.size();
  }
}

void BM_FormatResultLine(benchmark::State& state) {
  format_all(state, normal_values());
}
BENCHMARK(BM_FormatResultLine);

void BM_FormatResultLineSubnormal(benchmark::State& state) {
  format_all(state, subnormal_values());
}
BENCHMARK(BM_FormatResultLineSubnormal);

// The library conversion alone, and with the mode cleared and restored
// around it: the difference is what clearing the mode on every call costs.
void BM_ToCharsAlone(benchmark::State& state) {
  const std::vector<double> values = normal_values();
  char buffer[16];
  size_t next = 0;
  for (auto _ : state) {
    std::to_chars(buffer, buffer + sizeof buffer, values[next],
                  std::chars_format::scientific, 5);
    benchmark::DoNotOptimize(buffer);
    next = (next + 1) % values.size();
  }
}
BENCHMARK(BM_ToCharsAlone);

void BM_ToCharsWithModeCleared(benchmark::State& state) {
  const std::vector<double> values = normal_values();
  SavedFloatMode outer;
  enable_flush_to_zero();
  char buffer[16];
  size_t next = 0;
  for (auto _ : state) {
    {
      SavedFloatMode saved;
      write_float_mode(read_float_mode() & ~(kFlushToZero | kDenormalsAreZero));
      std::to_chars(buffer, buffer + sizeof buffer, values[next],
                    std::chars_format::scientific, 5);
    }
    benchmark::DoNotOptimize(buffer);
    next = (next + 1) % values.size();
  }
}
BENCHMARK(BM_ToCharsWithModeCleared);

// The switch alone: clearing the two bits and putting the mode back.
void BM_ModeSwitchAlone(benchmark::State& state) {
  SavedFloatMode outer;
  enable_flush_to_zero();
  for (auto _ : state) {
    SavedFloatMode saved;
    write_float_mode(read_float_mode() & ~(kFlushToZero | kDenormalsAreZero));
  }
}
BENCHMARK(BM_ModeSwitchAlone);

}  // namespace
}  // namespace collect

BENCHMARK_MAIN();
