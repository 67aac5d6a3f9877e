// Writes a control file and a data file of one value shape in collect's
// layout: `generate ROWS COLUMNS SHAPE DIR`. The control file holds
// "ROWS nn np" with nn + np = COLUMNS; the data file, per row, the row's
// number, its weight and one record per column. The same arguments always
// give the same files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shapes/shapes.h"

namespace {

constexpr uint64_t kSeed = 0x5eed17;

void put_record(std::FILE* out, const char* text, size_t length) {
  std::fwrite(text, 1, length, out);
  std::fputc('\n', out);
}

}  // namespace

int main(int argc, char** argv) {
  shapes::Shape shape{};
  if (argc != 5 || !shapes::shape_from_name(argv[3], &shape)) {
    std::fprintf(stderr, "usage: %s ROWS COLUMNS SHAPE DIR\nshapes:", argv[0]);
    for (shapes::Shape each : shapes::kAllShapes)
      std::fprintf(stderr, " %s",
                   std::string(shapes::shape_name(each)).c_str());
    std::fputc('\n', stderr);
    return 2;
  }
  const long rows = std::atol(argv[1]);
  const long columns = std::atol(argv[2]);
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
  shapes::ShapeSource source(shape, kSeed);
  char text[shapes::kMaxTextLength];
  for (long row = 1; row <= rows; ++row) {
    std::fprintf(data, "%ld\n", row);
    put_record(data, text, source.weight(text));
    for (long column = 1; column <= columns; ++column)
      put_record(data, text, source.value(text));
  }
  if (std::fclose(data) != 0) {
    std::perror("fort.1000");
    return 1;
  }
  return 0;
}
