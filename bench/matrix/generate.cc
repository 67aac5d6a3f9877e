// Writes a control file and a data file of one value shape in collect's
// layout: `generate ROWS COLUMNS SHAPE DIR`, SHAPE a named one or a drawn
// one ("drawn-S-K", see shapes/drawn.h). The control file holds
// "ROWS nn np" with nn + np = COLUMNS; the data file, per row, the row's
// number, its weight and one record per column. The same arguments always
// give the same files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shapes/drawn.h"
#include "shapes/shapes.h"

namespace {

constexpr uint64_t kSeed = 0x5eed17;

void put_record(std::FILE* out, const char* text, size_t length) {
  std::fwrite(text, 1, length, out);
  std::fputc('\n', out);
}

// The records of one shape, named or drawn, each with its line end.
class Source {
 public:
  // A drawn shape's digits come from a sequence of its own, `drawn_seed`.
  Source(shapes::Shape shape, const shapes::DrawnForm* drawn,
         uint64_t drawn_seed)
      : named_(shape, kSeed),
        drawn_(drawn != nullptr ? *drawn : shapes::DrawnForm{}, drawn_seed),
        is_drawn_(drawn != nullptr),
        crlf_(drawn != nullptr && drawn->crlf) {}

  void identifier(std::FILE* out, long row) const {
    std::fprintf(out, crlf_ ? "%ld\r\n" : "%ld\n", row);
  }
  void weight(std::FILE* out) {
    size_t at, length;
    put_record(out, text_, is_drawn_ ? drawn_.weight(text_, &at, &length)
                                     : named_.weight(text_));
  }
  void value(std::FILE* out) {
    size_t at, length;
    put_record(out, text_, is_drawn_ ? drawn_.value(text_, &at, &length)
                                     : named_.value(text_));
  }

 private:
  shapes::ShapeSource named_;
  shapes::DrawnSource drawn_;
  bool is_drawn_;
  bool crlf_;
  char text_[shapes::kMaxDrawnRecord];
};

}  // namespace

int main(int argc, char** argv) {
  shapes::Shape shape{};
  uint64_t drawn_seed = 0;
  int drawn_index = 0;
  const bool drawn = argc == 5 && shapes::drawn_from_name(argv[3], &drawn_seed,
                                                          &drawn_index);
  if (argc != 5 || (!drawn && !shapes::shape_from_name(argv[3], &shape))) {
    std::fprintf(stderr,
                 "usage: %s ROWS COLUMNS SHAPE DIR\nshapes: drawn-SEED-K",
                 argv[0]);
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
  const shapes::DrawnForm form = shapes::draw_form(drawn_seed, drawn_index);
  Source source(shape, drawn ? &form : nullptr,
                kSeed ^ (drawn_seed << 32) ^ static_cast<uint64_t>(drawn_index));
  for (long row = 1; row <= rows; ++row) {
    source.identifier(data, row);
    source.weight(data);
    for (long column = 1; column <= columns; ++column) source.value(data);
  }
  if (std::fclose(data) != 0) {
    std::perror("fort.1000");
    return 1;
  }
  return 0;
}
