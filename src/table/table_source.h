// The table a command line names, as the bytes the table reader cuts into
// rows: a file, or standard input for "-"; decompressed on the way when it
// is gzip data, which its first bytes tell, whatever its name.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "input/record_reader.h"
#include "table/gzip_source.h"

namespace collect::table {

class TableInput {
 public:
  TableInput();
  ~TableInput();
  TableInput(const TableInput&) = delete;
  TableInput& operator=(const TableInput&) = delete;

  // Opens the table `name` ("-" for standard input, which is not closed)
  // and looks at its first bytes. Returns "", or the one line that says
  // why the table cannot be read (without the program's name): the file
  // cannot be opened or read, or it is gzip data and this build cannot
  // decompress it.
  std::string open(const std::string& name);

  // True once the file is open: the failures of open after that are about
  // the table's bytes, and name the table first.
  bool opened() const { return descriptor_ >= 0; }

  // The table's bytes, valid once open succeeded.
  ByteSource* bytes() { return bytes_; }

  // The table's name in messages: as given, or "standard input".
  const std::string& shown_name() const { return shown_name_; }

  // True when the table is decompressed on the way.
  bool compressed() const { return gzip_ != nullptr; }

  // The reason a read of bytes() failed with `error`: what was wrong with
  // the compressed data, or the system's text of the error.
  std::string failure_text(int error) const;

 private:
  class Replay;

  int descriptor_ = -1;
  bool owns_descriptor_ = false;
  std::string shown_name_;
  FileByteSource file_;
  std::unique_ptr<Replay> replay_;
  std::unique_ptr<GzipSource> gzip_;
  ByteSource* bytes_ = nullptr;
};

// The name messages give the table named `name` on the command line.
std::string table_shown_name(const std::string& name);

}  // namespace collect::table
