/*
 * Reads the arguments after the program's name into a Command, or returns the text of the usage
 * error, with "" for success. The verb comes first and decides which options are accepted; options
 * and operands may then come in any order. Arguments hands out the words one by one, and
 * convert_option stores what belongs to convert. Conflicts between options and the number of
 * operands are judged only after the last word, when everything given is known. The table itself
 * is not opened here, so column names and numbers are kept as text for later.
 */
#include "table/command_line.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "table/cell_text.h"
#include "table/fixed_width.h"

namespace collect::table {
namespace {

// Takes plain digits only, without sign or blanks, and leaves `*value` alone on failure. Zero
// passes, so a caller that needs at least 1 must test for it.
bool parse_count(const std::string& text, int64_t limit, int64_t* value) {
  // Ten digits are enough for INT32_MAX (2147483647), and the largest such number, 9999999999,
  // fits an int64_t, so the sum below cannot overflow before it is compared with the limit.
  if (text.empty() || text.size() > 10) return false;
  int64_t sum = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    sum = sum * 10 + (c - '0');
  }
  if (sum > limit) return false;
  *value = sum;
  return true;
}

// A cursor over copies of the argument strings. It moves forward only: a word that was taken, as
// an option or as its value, is not seen again.
class Arguments {
 public:
  Arguments(int count, const char* const* arguments)
      : list_(arguments, arguments + count) {}
  bool done() const { return next_ >= list_.size(); }
  // Must not be called once done() is true, as the index is not checked.
  std::string take() { return list_[next_++]; }
  // The value of option `name`: "--name=VALUE" or "--name VALUE".
  bool value_of(const std::string& argument, const char* name,
                std::string* value, std::string* error) {
    // True means that the argument is this option, even when its value is missing; the caller must
    // therefore look at `*error` too. On false nothing has been taken, which lets convert_option
    // try one name after another.
    std::string option = std::string("--") + name;
    if (argument == option) {
      // The next word is the value whatever it looks like: "--na -" takes the dash, and "--id
      // --help" takes "--help" as a column name.
      if (done()) {
        *error = option + " needs a value";
        return true;
      }
      *value = take();
      return true;
    }
    // The "=" is part of the comparison, so "--identity=3" is not mistaken for --id. "--id=" gives
    // an empty value without an error.
    if (argument.rfind(option + "=", 0) == 0) {
      *value = argument.substr(option.size() + 1);
      return true;
    }
    return false;
  }

 private:
  std::vector<std::string> list_;
  size_t next_ = 0;
};

// Stores one option of convert, taking its value from `arguments` when that is the next word.
// `*known` is false when no name matched, and the text returned is the error of an option that
// did. An option given twice keeps its last value here, except --na, which gathers its texts.
// Options may already be changed when an error comes back, so the caller must drop them.
std::string convert_option(Arguments* arguments, const std::string& argument,
                           ConvertOptions* options, bool* known) {
  std::string value, error;
  *known = true;
  if (argument == "--header") {
    options->header = HeaderRule::kYes;
  } else if (argument == "--no-header") {
    options->header = HeaderRule::kNo;
  } else if (arguments->value_of(argument, "separator", &value, &error)) {
    if (error.empty() && !parse_separator(value, &options->separator))
      error = "--separator " + value +
              ": say comma, tab, semicolon or blank (or the character)";
    // Records that the user chose the separator, which the later test against --widths needs.
    options->separator_given = true;
  } else if (arguments->value_of(argument, "id", &value, &error)) {
    options->columns.id = value;
  } else if (arguments->value_of(argument, "weight", &value, &error)) {
    options->columns.weight = value;
  } else if (arguments->value_of(argument, "values", &value, &error)) {
    options->columns.values = value;
  } else if (arguments->value_of(argument, "exclude", &value, &error)) {
    options->columns.exclude = value;
  } else if (arguments->value_of(argument, "na", &value, &error)) {
    if (error.empty() && value.empty())
      error = "--na needs a text (an empty cell is missing without it)";
    options->missing.push_back(value);
  } else if (argument == "--decimal-comma") {
    options->decimal_comma = true;
  } else if (arguments->value_of(argument, "widths", &value, &error)) {
    if (error.empty()) error = parse_widths(value, &options->widths);
  } else if (arguments->value_of(argument, "split", &value, &error)) {
    // Only the form is checked here, as the number of value columns is not known before the table
    // is read.
    if (error.empty() && !parse_count(value, INT32_MAX, &options->split))
      error = "--split " + value + ": not a count of columns";
  } else if (arguments->value_of(argument, "empty", &value, &error)) {
    // The value must pass the same judgement as a cell: "99" is accepted, while "12,5" gets
    // kDecimalComma and "1 2" gets kHoldsBlank, and both are refused.
    if (error.empty() && judge_real_cell(value) != CellVerdict::kNumber)
      error = "--empty " + value +
              ": not a number collect reads as it stands (a text that marks "
              "missing values is given with --na, and --empty says what they "
              "stand for)";
    options->empty_given = true;
    options->empty = value;
  } else {
    *known = false;
  }
  return error;
}

}  // namespace

// `list` starts at the verb, without the program's name. `*command` is reset first and may be
// partly filled when an error is returned.
std::string parse_command_line(int count, const char* const* list,
                               Command* command) {
  *command = Command{};
  Arguments arguments(count, list);
  if (arguments.done()) return "no verb (convert or check)";
  std::string verb = arguments.take();
  if (verb == "--help" || verb == "-h") {
    command->verb = Verb::kHelp;
    return "";
  }
  if (verb == "--version") {
    command->verb = Verb::kVersion;
    return "";
  }
  if (verb == "convert") {
    command->verb = Verb::kConvert;
  } else if (verb == "check") {
    command->verb = Verb::kCheck;
  } else {
    return "unknown verb " + verb + " (convert or check)";
  }
  std::vector<std::string> operands;
  bool options_end = false;
  while (!arguments.done()) {
    std::string argument = arguments.take();
    // The test for an empty argument must stay ahead of argument[0]. A lone "-" is an operand
    // because it stands for standard input as TABLE.
    if (options_end || argument.empty() || argument[0] != '-' || argument == "-") {
      operands.push_back(argument);
      continue;
    }
    // Lets a name that begins with a dash be an operand: in "convert -- -t.csv" the table is
    // "-t.csv".
    if (argument == "--") {
      options_end = true;
      continue;
    }
    // Help wins over whatever follows it, but an error in an earlier argument has already been
    // returned by then.
    if (argument == "--help" || argument == "-h") {
      command->verb = Verb::kHelp;
      return "";
    }
    std::string value, error;
    if (command->verb == Verb::kCheck) {
      if (arguments.value_of(argument, "limit", &value, &error)) {
        int64_t limit = 0;
        // parse_count lets 0 through, so it is refused here. The upper limit of INT32_MAX makes
        // the cast to int below lossless.
        if (error.empty() && (!parse_count(value, INT32_MAX, &limit) || limit < 1))
          error = "--limit " + value + ": not a count of 1 or more";
        if (!error.empty()) return error;
        command->limit = static_cast<int>(limit);
        continue;
      }
      return "unknown option " + argument + " for check";
    }
    bool known = false;
    error = convert_option(&arguments, argument, &command->convert, &known);
    // Tested before the error text, which is empty for an unknown option and would otherwise let
    // it pass unnoticed.
    if (!known) return "unknown option " + argument + " for convert";
    if (!error.empty()) return error;
  }
  if (command->verb == Verb::kConvert) {
    const ColumnChoice& columns = command->convert.columns;
    // An empty value, as in "--values=", counts as not given, just as resolve_layout treats it.
    if (!columns.values.empty() && !columns.exclude.empty())
      return "--values and --exclude: give one of them";
    const ConvertOptions& convert = command->convert;
    // widths.given and separator_given are compared after the loop, so the conflict is found in
    // whichever order the two options came.
    if (convert.widths.given && convert.separator_given)
      return "--widths and --separator: a table has fixed-width fields or "
             "separators, give one of them";
    if (convert.widths.automatic && convert.header == HeaderRule::kNo)
      return "--widths auto reads the widths from the line of column names, "
             "which --no-header says there is not";
    if (operands.empty()) return "convert needs a TABLE";
    if (operands.size() > 2) return "convert takes a TABLE and a DIRECTORY, no more";
    command->table = operands[0];
    // Without a second operand the directory keeps the default of Command; the same holds for
    // check without an operand.
    if (operands.size() == 2) command->directory = operands[1];
  } else {
    if (operands.size() > 1) return "check takes one DIRECTORY, no more";
    if (operands.size() == 1) command->directory = operands[0];
  }
  return "";
}

const char* usage_text() {
  // The raw string is the help text byte for byte, line breaks included. It restates defaults that
  // the code sets elsewhere, such as the weight column in resolve_layout, so a change there must
  // be made here as well.
  return R"(usage: collect-table convert [options] TABLE [DIRECTORY]
       collect-table check [--limit N] [DIRECTORY]
       collect-table --help | --version

convert writes collect's control file fort.333 and data file fort.1000 in
DIRECTORY (default: the working directory) from TABLE, a table of one row
per line: comma-, tab-, semicolon- or blank-separated, quoted cells allowed,
LF or CR LF line ends. Each row gives an identifier, a weight and its values.
TABLE may be gzip-compressed, and - reads it from standard input.
Nothing is written when the table cannot be converted faithfully.
  --separator S   comma, tab, semicolon or blank (or the character itself);
                  default: found from the first line
  --header        the first line names the columns
  --no-header     the first line is a row (default: found from the lines)
  --id COLUMN     the identifier column, by number from 1 or by name;
                  "none" numbers the rows 1, 2, ... (default: 1)
  --weight COLUMN the weight column (default: the first other column)
  --values LIST   the value columns, such as 3-7,9, names or ranges of
                  names such as x01-x29 (default: all other columns, in
                  table order)
  --split N       the first N values make the control file's first column
                  count, the others the second (default: all in the first)
  --exclude LIST  the value columns are all others but these (and but the
                  identifier and the weight)
  --empty VALUE   what an empty weight or value cell stands for (default:
                  an empty cell stops the conversion)
  --widths LIST   fixed-width fields of these widths in bytes, such as
                  6,12*9 (9 fields of 12); "auto": each column ends where
                  its name, right-aligned over it, ends
  --na TEXT       a cell that is TEXT is missing, as an empty one is
                  (repeatable: --na NA --na -)
  --decimal-comma a comma in a number is its decimal point; the separator
                  is then found among tab, semicolon and blanks

check reads fort.333 and fort.1000 in DIRECTORY (or the files FORT333 and
FORT1000 name) the way collect will, and shows where collect would read
something else than the rows the control file announces.
  --limit N       show at most N problems (default: 20)

Exit status: 0 done (check: no problem), 1 a problem in the data, 2 usage.
)";
}

}  // namespace collect::table
