// Turning a table into collect's control file and data file: per row the
// identifier, the weight and the chosen values, each on a line of its own,
// each written as it stands in the table once it is known that collect
// reads that text as the number the table means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "input/record_reader.h"
#include "table/columns.h"
#include "table/fixed_width.h"
#include "table/table_lines.h"

namespace collect::table {

enum class HeaderRule { kDetect, kYes, kNo };

struct ConvertOptions {
  bool separator_given = false;
  Separator separator = Separator::kComma;
  HeaderRule header = HeaderRule::kDetect;
  ColumnChoice columns;
  int64_t split = -1;  // the first column count; -1 for all the columns
  bool empty_given = false;
  std::string empty;   // what an empty weight or value cell stands for
  FieldWidths widths;  // --widths: the table's fields are fixed-width
  std::vector<std::string> missing;  // texts that stand for an empty cell
  bool decimal_comma = false;  // a comma in a number is its point
};

// Where the data file's bytes go.
class TextSink {
 public:
  virtual ~TextSink() = default;
  // Writes all of `data`; returns 0 or the errno of the failure.
  virtual int write(const char* data, size_t size) = 0;
};

inline constexpr int kStatusDataError = 1;
inline constexpr int kStatusUsageError = 2;

struct ConvertResult {
  int status = 0;        // 0, kStatusDataError or kStatusUsageError
  std::string message;   // the one line of a failure, without line end
  std::string control;   // the control file, "R C1 C2\n", on success
  int64_t rows = 0;
  int write_error = 0;   // errno when the sink failed
  int read_error = 0;    // errno when the table's source failed (the
                         // message then gives the system's text of it)
};

// Converts the table read from `table` (named `table_name` in messages) and
// writes the data file to `data`. On failure the message says where
// ("TABLE:LINE: column N (NAME): ...") and what to do; what was written to
// `data` is then to be thrown away.
ConvertResult convert_table(ByteSource* table, const std::string& table_name,
                            const ConvertOptions& options, TextSink* data);

}  // namespace collect::table
