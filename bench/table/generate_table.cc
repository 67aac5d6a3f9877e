// Writes a table of ROWS rows of an identifier, a weight and COLUMNS values
// to standard output, in one of the forms collect-table reads:
//   generate_table ROWS COLUMNS csv     a line of names, commas, the
//                                       shortest text that gives each value
//   generate_table ROWS COLUMNS array   blanks, "%.18e", no names
//   generate_table ROWS COLUMNS fixed   fields of 23 bytes, "%23.16E", no
//                                       names: a negative number touches
//                                       the one before it (--widths 23*N)
// The values come from a fixed pseudo-random sequence, so every run writes
// the same bytes.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint64_t state = 0x9E3779B97F4A7C15ULL;

// A value in [-1000, 1000) with all 53 bits of randomness.
double next_value() {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return static_cast<double>(state >> 11) * 0x1.0p-53 * 2000.0 - 1000.0;
}

enum class Form { kCsv, kArray, kFixed };

void put(std::string* line, double value, Form form) {
  char text[40];
  if (form == Form::kFixed) {
    int length = std::snprintf(text, sizeof text, "%23.16E", value);
    line->append(text, static_cast<size_t>(length));
  } else if (form == Form::kCsv) {
    auto result = std::to_chars(text, text + sizeof text, value);
    line->append(text, result.ptr);
  } else {
    int length = std::snprintf(text, sizeof text, "%.18e", value);
    line->append(text, static_cast<size_t>(length));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: generate_table ROWS COLUMNS csv|array|fixed\n");
    return 2;
  }
  const long rows = std::atol(argv[1]);
  const long columns = std::atol(argv[2]);
  const bool csv = std::strcmp(argv[3], "csv") == 0;
  const Form form = csv ? Form::kCsv
                        : std::strcmp(argv[3], "fixed") == 0 ? Form::kFixed
                                                             : Form::kArray;
  // Fixed-width fields are put side by side.
  const std::string separator = csv ? "," : form == Form::kFixed ? "" : " ";
  std::string line;
  if (csv) {
    line = "id,weight";
    for (long j = 1; j <= columns; ++j) line += ",c" + std::to_string(j);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  for (long i = 1; i <= rows; ++i) {
    line.clear();
    put(&line, static_cast<double>(i), form);
    line += separator;
    put(&line, 0.5 + (next_value() + 1000.0) / 1000.0, form);
    for (long j = 0; j < columns; ++j) {
      line += separator;
      put(&line, next_value(), form);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  return 0;
}
