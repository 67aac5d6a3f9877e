// Reading a control file and a data file the way collect will, through
// collect's own read statement, and telling where what collect reads
// differs from what the files were meant to say: each problem as
// "FILE:LINE: row R, value V: ..." (the identifier and the weight are named
// as such, the column values are numbered from 1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace collect::table {

struct CheckReport {
  std::vector<std::string> problems;  // each a line without its line end
  bool stopped = false;    // the limit was reached before the end
  int64_t rows = 0;        // the counts the control file gives
  int64_t columns = 0;
};

// "1 row", "2 rows".
std::string rows_text(int64_t rows);

// `text` in double quotes, at most 40 bytes of it (then "..."), control
// characters shown as escapes ("\r", "\t", "\n", "\x1b"), so that a report
// line stays one line on a terminal.
std::string quoted_text(std::string_view text);

// Checks the files of collect's control unit (333) and data unit (1000),
// connected as collect connects them (in the working directory, through
// FORT333 and FORT1000), named `control_name` and `data_name` in the
// report; stops after `limit` problems (at least 1).
CheckReport check_files(const std::string& control_name,
                        const std::string& data_name, int limit);

}  // namespace collect::table
