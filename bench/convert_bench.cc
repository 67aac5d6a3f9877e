// Throughput of the field conversions beside bare std::from_chars on the same
// texts: 17-significant-digit numbers, short ones like "0.25" and integers;
// and of fields with a D exponent, which only the conversion reads. All run
// with flush-to-zero and denormals-are-zero set, as in the program.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "input/convert.h"
#include "runtime/float_mode.h"

namespace {

constexpr int kFieldCount = 4096;

// Fields laid end to end as in a record buffer.
struct Fields {
  std::string text;
  std::vector<size_t> start;  // kFieldCount + 1 entries
};

Fields make_fields(int (*write)(std::mt19937_64&, char*, size_t)) {
  std::mt19937_64 random(42);
  Fields fields;
  char buffer[64];
  for (int i = 0; i < kFieldCount; ++i) {
    fields.start.push_back(fields.text.size());
    int length = write(random, buffer, sizeof buffer);
    fields.text.append(buffer, length);
  }
  fields.start.push_back(fields.text.size());
  return fields;
}

// A random value between 1e-20 and 1e20, with all 17 digits.
int write_long(std::mt19937_64& random, char* out, size_t size) {
  std::uniform_real_distribution<double> power(-20, 20);
  std::uniform_real_distribution<double> mantissa(1, 10);
  double value = mantissa(random) * std::pow(10.0, std::floor(power(random)));
  return std::snprintf(out, size, "%.16e", value);
}

// One to four digits with a point among them: "0.25", "12.5", "3".
int write_short(std::mt19937_64& random, char* out, size_t size) {
  int digits = 1 + static_cast<int>(random() % 4);
  int scale = static_cast<int>(random() % (digits + 1));
  int value = static_cast<int>(random() % 10000) %
              static_cast<int>(std::pow(10, digits));
  return std::snprintf(out, size, "%.*f", scale, value / std::pow(10, scale));
}

// The same numbers as write_long with a D exponent, which the library does
// not read: the field is rewritten into a stack buffer first.
int write_long_d(std::mt19937_64& random, char* out, size_t size) {
  int length = write_long(random, out, size);
  for (int i = 0; i < length; ++i) {
    if (out[i] == 'e') out[i] = 'D';
  }
  return length;
}

// Row identifiers and counts: integers of one to nine digits.
int write_integer(std::mt19937_64& random, char* out, size_t size) {
  int digits = 1 + static_cast<int>(random() % 9);
  return std::snprintf(
      out, size, "%d",
      static_cast<int>(random() % static_cast<uint64_t>(std::pow(10, digits))));
}

const Fields& long_fields() {
  static const Fields fields = make_fields(write_long);
  return fields;
}
const Fields& long_d_fields() {
  static const Fields fields = make_fields(write_long_d);
  return fields;
}
const Fields& integer_fields() {
  static const Fields fields = make_fields(write_integer);
  return fields;
}
const Fields& short_fields() {
  static const Fields fields = make_fields(write_short);
  return fields;
}

template <typename Convert>
void run(benchmark::State& state, const Fields& fields, Convert convert) {
  collect::SavedFloatMode saved;
  collect::enable_flush_to_zero();
  const char* text = fields.text.data();
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kFieldCount; ++i) {
      sum += convert(text + fields.start[i],
                     fields.start[i + 1] - fields.start[i]);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kFieldCount);
  state.SetBytesProcessed(state.iterations() * fields.text.size());
}

double by_from_chars(const char* text, size_t length) {
  double value = 0;
  std::from_chars(text, text + length, value);
  return value;
}

double by_from_chars_integer(const char* text, size_t length) {
  int32_t value = 0;
  std::from_chars(text, text + length, value);
  return value;
}

double by_convert_integer_field(const char* text, size_t length) {
  return collect::convert_integer_field(text, length).value;
}

double by_convert_real_field(const char* text, size_t length) {
  return collect::convert_real_field(text, length).value;
}

void BM_FromChars_17Digits(benchmark::State& state) {
  run(state, long_fields(), by_from_chars);
}
void BM_ConvertRealField_17Digits(benchmark::State& state) {
  run(state, long_fields(), by_convert_real_field);
}
void BM_FromChars_Short(benchmark::State& state) {
  run(state, short_fields(), by_from_chars);
}
void BM_ConvertRealField_Short(benchmark::State& state) {
  run(state, short_fields(), by_convert_real_field);
}

void BM_ConvertRealField_17DigitsWithD(benchmark::State& state) {
  run(state, long_d_fields(), by_convert_real_field);
}
void BM_FromChars_Integer(benchmark::State& state) {
  run(state, integer_fields(), by_from_chars_integer);
}
void BM_ConvertIntegerField(benchmark::State& state) {
  run(state, integer_fields(), by_convert_integer_field);
}

BENCHMARK(BM_FromChars_17Digits);
BENCHMARK(BM_ConvertRealField_17Digits);
BENCHMARK(BM_FromChars_Short);
BENCHMARK(BM_ConvertRealField_Short);
BENCHMARK(BM_ConvertRealField_17DigitsWithD);
BENCHMARK(BM_FromChars_Integer);
BENCHMARK(BM_ConvertIntegerField);

}  // namespace

BENCHMARK_MAIN();
