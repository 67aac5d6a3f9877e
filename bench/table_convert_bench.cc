// Throughput of collect-table's conversion of tables held in memory (no
// file is read or written): one quoted cell of 100,000 lines, about 1 MB,
// which must take a time linear in its size (well under a second); rows
// with a quoted text cell each, which the reader cuts byte by byte; and
// rows of plain numbers, which take the one-pass path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "table/table_convert.h"

namespace {

using collect::ByteSource;
using collect::SysResult;
using collect::table::ConvertOptions;
using collect::table::ConvertResult;
using collect::table::TextSink;

// A table in memory, handed out in reads of 64 KiB as a pipe would.
class MemoryTable final : public ByteSource {
 public:
  explicit MemoryTable(const std::string& bytes) : bytes_(bytes) {}
  SysResult read(void* buffer, size_t size) override {
    const size_t count = std::min({size, size_t{65536}, bytes_.size() - at_});
    std::memcpy(buffer, bytes_.data() + at_, count);
    at_ += count;
    return SysResult{static_cast<long>(count), 0};
  }
  SysResult seek(int64_t offset) override {
    at_ = static_cast<size_t>(offset);
    return SysResult{static_cast<long>(offset), 0};
  }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
};

class CountingSink final : public TextSink {
 public:
  int write(const char*, size_t size) override {
    bytes += size;
    return 0;
  }
  size_t bytes = 0;
};

void convert(benchmark::State& state, const std::string& table,
             const ConvertOptions& options) {
  for (auto _ : state) {
    MemoryTable source(table);
    CountingSink sink;
    ConvertResult result = collect::table::convert_table(&source, "t", options, &sink);
    if (result.status != 0) state.SkipWithError(result.message.c_str());
    benchmark::DoNotOptimize(sink.bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * table.size()));
}

ConvertOptions values_of_column_3() {
  ConvertOptions options;
  options.columns.values = "3";
  return options;
}

void BM_QuotedCellOf100000Lines(benchmark::State& state) {
  std::string table = "id,w,a,note\n1,1,2,\"";
  for (int line = 0; line < 100000; ++line) table += "some text\n";
  table += "\"\n2,1,3,y\n";
  convert(state, table, values_of_column_3());
}
BENCHMARK(BM_QuotedCellOf100000Lines)->Unit(benchmark::kMillisecond);

void BM_RowsWithAQuotedTextCell(benchmark::State& state) {
  std::string table = "id,w,a,note\n";
  for (int row = 1; row <= 100000; ++row)
    table += std::to_string(row) + ",0.5,-617.8417343407898,\"Sao Paulo, \"\"SP\"\"\"\n";
  convert(state, table, values_of_column_3());
}
BENCHMARK(BM_RowsWithAQuotedTextCell)->Unit(benchmark::kMillisecond);

void BM_RowsOfPlainNumbers(benchmark::State& state) {
  std::string table = "id,w";
  for (int column = 1; column <= 200; ++column) table += ",c" + std::to_string(column);
  table += '\n';
  for (int row = 1; row <= 1000; ++row) {
    table += std::to_string(row) + ",0.5";
    for (int column = 0; column < 200; ++column)
      table += column % 2 == 0 ? ",-617.8417343407898" : ",12.25";
    table += '\n';
  }
  convert(state, table, {});
}
BENCHMARK(BM_RowsOfPlainNumbers)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
