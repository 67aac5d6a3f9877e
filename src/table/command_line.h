// The command line of collect-table: a verb, its options and operands.
#pragma once

#include <string>

#include "table/table_convert.h"

namespace collect::table {

enum class Verb { kHelp, kVersion, kConvert, kCheck };

inline constexpr int kDefaultLimit = 20;

struct Command {
  Verb verb = Verb::kHelp;
  ConvertOptions convert;
  int limit = kDefaultLimit;
  std::string table;
  std::string directory;  // "" when not given
};

// Reads the arguments after the program's name into `*command`. Returns
// "", or the text of the usage error.
std::string parse_command_line(int count, const char* const* arguments,
                               Command* command);

// The text of --help.
const char* usage_text();

}  // namespace collect::table
