// Writes a control file and a data file of R rows by C columns into a
// directory: `generate ROWS COLUMNS long|short DIR`. "long" values carry 17
// significant digits, "short" ones at most 4. The same arguments always
// give the same files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint64_t state = 0x9E3779B97F4A7C15u;

// splitmix64: fast, and reproducible everywhere.
uint64_t next_random() {
  uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

// Uniform in [low, high).
double uniform(double low, double high) {
  return low +
         (high - low) * static_cast<double>(next_random() >> 11) * 0x1.0p-53;
}

void put_value(std::FILE* out, double value, bool long_form) {
  if (long_form) {
    std::fprintf(out, "%.17g\n", value);
  } else {
    std::fprintf(out, "%.4g\n", value);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[3], "long") != 0 &&
                    std::strcmp(argv[3], "short") != 0)) {
    std::fprintf(stderr, "usage: %s ROWS COLUMNS long|short DIR\n", argv[0]);
    return 2;
  }
  const long rows = std::atol(argv[1]);
  const long columns = std::atol(argv[2]);
  const bool long_form = std::strcmp(argv[3], "long") == 0;
  const std::string dir = argv[4];

  std::FILE* control = std::fopen((dir + "/fort.333").c_str(), "w");
  std::FILE* data = std::fopen((dir + "/fort.1000").c_str(), "w");
  if (control == nullptr || data == nullptr) {
    std::perror(dir.c_str());
    return 1;
  }
  std::fprintf(control, "%ld %ld %ld\n", rows, columns / 2,
               columns - columns / 2);
  std::fclose(control);
  static char buffer[1 << 20];
  std::setvbuf(data, buffer, _IOFBF, sizeof buffer);
  for (long row = 1; row <= rows; ++row) {
    std::fprintf(data, "%ld\n", row);
    put_value(data, uniform(0.01, 1.0), long_form);
    for (long column = 1; column <= columns; ++column) {
      put_value(data, uniform(-1000.0, 1000.0), long_form);
    }
  }
  if (std::fclose(data) != 0) {
    std::perror("fort.1000");
    return 1;
  }
  return 0;
}
