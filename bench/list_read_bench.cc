// Reading a data file as the program does (an identifier record, a weight
// record and one record per column value for every row, one read statement
// per value), beside a plain loop over the same bytes that finds each record
// with memchr and converts it with std::from_chars.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "input/convert.h"
#include "input/input_unit.h"
#include "input/list_read.h"

namespace {

// Four benchmarks sum every number of the same generated file, each through a different amount of
// reading machinery, so that the differences between their times show what each layer costs.
// data_file writes a file on first request and hands the same one to later callers, along with the
// byte and record totals that finish turns into rates. The row counts and kinds registered by
// file_sizes are also written out in remove_files and assumed by the unit numbers in BM_ListRead,
// so the three must change together.
constexpr int kColumns = 200;
constexpr int kDataUnit = 1000;

enum ValueKind { kSeventeenDigits = 0, kShort = 1 };

struct DataFile {
  std::string path;
  size_t bytes = 0;
  size_t records = 0;
};

std::string format_value(std::mt19937_64& random, ValueKind kind) {
  char text[64];
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  if (kind == kSeventeenDigits) {
    std::snprintf(text, sizeof text, "%.16e", value(random));
  } else {
    // Dividing by 100 leaves -10.00 to 10.00: -734.56 becomes -7.3456 and is written as "-7.35".
    std::snprintf(text, sizeof text, "%.2f", value(random) / 100.0);
  }
  return text;
}

// The generated file for `rows` rows of `kind` values, made once per run.
const DataFile& data_file(int rows, ValueKind kind) {
  static std::map<std::pair<int, int>, DataFile> files;
  auto key = std::make_pair(rows, static_cast<int>(kind));
  auto known = files.find(key);
  if (known != files.end()) return known->second;
  // References to std::map elements survive later insertions, so a caller may keep this one while
  // other files are added.
  DataFile& file = files[key];
  const char* base = std::getenv("TMPDIR");
  // The process id keeps simultaneous runs apart. remove_files builds the same name again, so both
  // must change together.
  file.path = std::string(base != nullptr && *base ? base : "/tmp") +
              "/list_read_bench_" + std::to_string(rows) + "_" +
              std::to_string(kind) + "_" + std::to_string(getpid());
  std::FILE* out = std::fopen(file.path.c_str(), "w");
  // Each pair of rows and kind gets its own seed (2000, 2001, 200000 and 200001 here), so the
  // contents are the same from run to run.
  std::mt19937_64 random(rows * 2 + kind);
  std::uniform_real_distribution<double> weight(0.0, 2.0);
  for (int row = 1; row <= rows; ++row) {
    std::string block = std::to_string(100 + row) + "\n";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f\n", weight(random));
    block += text;
    for (int column = 0; column < kColumns; ++column) {
      block += format_value(random, kind);
      block += '\n';
    }
    std::fwrite(block.data(), 1, block.size(), out);
    file.bytes += block.size();
    // 202 records a row: 1000 rows make 202000.
    file.records += 2 + kColumns;
  }
  std::fclose(out);
  return file;
}

// Covers every registered combination, made or not: std::remove merely fails for a file that a
// benchmark filter left out, and the result is ignored.
void remove_files() {
  for (int rows : {1000, 100000}) {
    for (int kind : {0, 1}) {
      std::string prefix = "/list_read_bench_" + std::to_string(rows) + "_" +
                           std::to_string(kind) + "_" +
                           std::to_string(getpid());
      const char* base = std::getenv("TMPDIR");
      std::remove(
          (std::string(base != nullptr && *base ? base : "/tmp") + prefix)
              .c_str());
    }
  }
}

void finish(benchmark::State& state, const DataFile& file, double checksum) {
  benchmark::DoNotOptimize(checksum);
  state.SetBytesProcessed(
      static_cast<int64_t>(state.iterations() * file.bytes));
  // Every record counts as one statement in all four benchmarks, even where list_read_reals takes
  // 200 of them in one call, so the rates compare directly.
  state.counters["statements/s"] =
      benchmark::Counter(static_cast<double>(state.iterations() * file.records),
                         benchmark::Counter::kIsRate);
}

void BM_ListRead(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const DataFile& file = data_file(rows, ValueKind(state.range(1)));
  // One unit per file: a unit stays connected to its first file.
  const int unit_number =
      kDataUnit + (rows == 1000 ? 0 : 2) + static_cast<int>(state.range(1));
  setenv(("FORT" + std::to_string(unit_number)).c_str(), file.path.c_str(), 1);
  collect::InputUnit* unit = collect::find_input_unit(unit_number);
  int32_t identifier = 0;
  double weight = 0;
  double values[kColumns] = {};
  // Both targets are built once, before timing; each list_read then leaves its result in the local
  // variable, where the checksum picks it up.
  const collect::ReadTarget identifier_target =
      collect::integer_target(&identifier);
  const collect::ReadTarget weight_target = collect::real_target(&weight);
  double checksum = 0;
  for (auto _ : state) {
    unit->resume_offset = 0;  // back to the start of the file
    // A row as the driver reads it: the row's values in one run.
    for (int row = 0; row < rows; ++row) {
      collect::list_read(unit_number, &identifier_target, 1);
      collect::list_read(unit_number, &weight_target, 1);
      collect::list_read_reals(unit_number, values, kColumns);
      for (double value : values) checksum += value;
      checksum += weight + identifier;
    }
  }
  finish(state, file, checksum);
}

// The plain loop: the file read in blocks as the unit reads it (8192
// bytes), each record found with memchr and converted with from_chars.
void BM_MemchrFromChars(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const DataFile& file = data_file(rows, ValueKind(state.range(1)));
  constexpr size_t kBlock = 8192;
  std::vector<char> buffer(kBlock);
  double checksum = 0;
  for (auto _ : state) {
    // Opening and closing fall inside the timed loop, so their cost is part of each pass.
    int descriptor = open(file.path.c_str(), O_RDONLY);
    size_t held = 0;
    size_t record = 0;
    // A block usually ends inside a record. The bytes after the last LF move to the front, and the
    // next read continues behind them. The longest record, such as "-1.2345678901234567e+02" with
    // its LF, has 24 bytes, so the remainder cannot fill the buffer, which would make the read
    // size zero and end the loop early.
    for (;;) {
      ssize_t got =
          read(descriptor, buffer.data() + held, buffer.size() - held);
      if (got <= 0) break;
      held += static_cast<size_t>(got);
      const char* p = buffer.data();
      const char* end = p + held;
      while (const char* stop = static_cast<const char*>(
                 std::memchr(p, '\n', static_cast<size_t>(end - p)))) {
        // The count runs on across blocks, since a row of 202 records can straddle them: records
        // 0, 202 and 404 are identifiers, and those between are a weight and its values.
        if (record % (2 + kColumns) == 0) {
          int32_t identifier = 0;
          std::from_chars(p, stop, identifier);
          checksum += identifier;
        } else {
          double value = 0;
          std::from_chars(p, stop, value);
          checksum += value;
        }
        ++record;
        p = stop + 1;
      }
      held = static_cast<size_t>(end - p);
      std::memmove(buffer.data(), p, held);
    }
    close(descriptor);
  }
  finish(state, file, checksum);
}

// The same loop over the bytes already in memory: no system call at all.
void BM_MemchrFromCharsInMemory(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const DataFile& file = data_file(rows, ValueKind(state.range(1)));
  std::string bytes(file.bytes, '\0');
  std::FILE* in = std::fopen(file.path.c_str(), "rb");
  size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
  std::fclose(in);
  // Keeps only the bytes really read, so the loop never scans the zero padding.
  bytes.resize(got);
  double checksum = 0;
  for (auto _ : state) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    size_t record = 0;
    // After the last LF p equals end, and memchr over zero bytes returns null, which ends the
    // pass.
    while (const char* stop = static_cast<const char*>(
               std::memchr(p, '\n', static_cast<size_t>(end - p)))) {
      if (record % (2 + kColumns) == 0) {
        int32_t identifier = 0;
        std::from_chars(p, stop, identifier);
        checksum += identifier;
      } else {
        double value = 0;
        std::from_chars(p, stop, value);
        checksum += value;
      }
      ++record;
      p = stop + 1;
    }
  }
  finish(state, file, checksum);
}

// The same loop with the program's own conversions instead of from_chars:
// what the conversion costs, apart from the statement around it.
void BM_MemchrConvertInMemory(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const DataFile& file = data_file(rows, ValueKind(state.range(1)));
  std::string bytes(file.bytes, '\0');
  std::FILE* in = std::fopen(file.path.c_str(), "rb");
  size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
  std::fclose(in);
  bytes.resize(got);
  double checksum = 0;
  for (auto _ : state) {
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    size_t record = 0;
    while (const char* stop = static_cast<const char*>(
               std::memchr(p, '\n', static_cast<size_t>(end - p)))) {
      // The length leaves out the LF, so the conversions see the same bytes as from_chars does in
      // the loop above.
      size_t length = static_cast<size_t>(stop - p);
      if (record % (2 + kColumns) == 0) {
        checksum += collect::convert_integer_field(p, length).value;
      } else {
        checksum += collect::convert_real_field(p, length).value;
      }
      ++record;
      p = stop + 1;
    }
  }
  finish(state, file, checksum);
}

// The order of the arguments matters: range(0) is the row count and range(1) the ValueKind, where
// short:1 in a benchmark's name means kShort.
void file_sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"rows", "short"});
  for (int rows : {1000, 100000}) {
    for (int kind : {kSeventeenDigits, kShort}) benchmark->Args({rows, kind});
  }
  benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ListRead)->Apply(file_sizes);
BENCHMARK(BM_MemchrFromChars)->Apply(file_sizes);
BENCHMARK(BM_MemchrFromCharsInMemory)->Apply(file_sizes);
BENCHMARK(BM_MemchrConvertInMemory)->Apply(file_sizes);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the files can be deleted after the last benchmark;
// they have to outlive all of them because data_file shares them.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  remove_files();
  return 0;
}
