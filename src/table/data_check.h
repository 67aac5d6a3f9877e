// Reading a control file and a data file the way collect will, and telling
// where what collect reads differs from what the files were meant to say:
// each problem as "FILE:LINE: row R, value V: ..." (the identifier and the
// weight are named as such, the column values are numbered from 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/record_reader.h"
#include "input/record_terminator.h"

namespace collect::table {

struct CheckedFile {
  ByteSource* source = nullptr;  // nullptr when the file cannot be opened
  std::string open_failure;      // then why, as collect's diagnostic would
  std::string name;  // as shown in the report
  RecordTerminator terminator = RecordTerminator::kLF;
};

struct CheckReport {
  std::vector<std::string> problems;  // each a line without its line end
  bool stopped = false;    // the limit was reached before the end
  int64_t rows = 0;        // the counts the control file gives
  int64_t columns = 0;
};

// "1 row", "2 rows".
std::string rows_text(int64_t rows);

// Checks the two files, stopping after `limit` problems (at least 1).
CheckReport check_files(const CheckedFile& control, const CheckedFile& data,
                        int limit);

}  // namespace collect::table
