/*
 * Runs the verb that the command line asks for and turns its outcome into messages and an exit
 * status. Converting opens the table, writes both results under temporary names in the target
 * directory and renames them once everything is written, so a failed conversion leaves earlier
 * results alone. Checking enters the directory first, works out the two file names, then prints
 * what check_files finds. Failures go to standard error, while the findings of a check go to
 * standard output.
 */
#include "table/tool.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "input/file_name.h"
#include "input/record_reader.h"
#include "input/record_terminator.h"
#include "runtime/messages.h"
#include "runtime/posix_io.h"
#include "table/command_line.h"
#include "table/data_check.h"
#include "table/table_convert.h"
#include "table/table_source.h"

#ifndef COLLECT_VERSION
// A build that sets this must give a quoted string, since it is appended to a std::string.
#define COLLECT_VERSION "0"
#endif

namespace collect::table {
namespace {

constexpr const char* kName = "collect-table";

void say(int fd, const std::string& line) {
  std::string text = line + "\n";
  (void)sys_write_all(fd, text.data(), text.size());
}

// Hands the status back so that a caller can report and return in one statement.
int complain(int status, const std::string& text) {
  say(2, std::string(kName) + ": " + text);
  return status;
}

std::string system_text(int error) { return std::strerror(error); }

// Borrows the descriptor: the NewFile it came from closes it, and so must outlive the sink.
class FileSink final : public TextSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  int write(const char* data, size_t size) override {
    SysResult written = sys_write_all(fd_, data, size);
    return written.ok() ? 0 : written.error;
  }

 private:
  int fd_;
};

// A file of its own name created afresh, removed again unless kept.
class NewFile {
 public:
  explicit NewFile(std::string path) : path_(std::move(path)) {}
  // Each flag guards one step: fd_ is -1 once keep_as has closed the file, and created_ is false
  // when create failed, so a file that somebody else made under this name is not removed.
  ~NewFile() {
    if (fd_ >= 0) (void)sys_close(fd_);
    if (created_ && !kept_) (void)sys_unlink(path_.c_str());
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  int create() {
    // O_EXCL makes an existing file of this name an error instead of truncating it.
    SysResult opened =
        sys_open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (!opened.ok()) return opened.error;
    fd_ = static_cast<int>(opened.value);
    created_ = true;
    return 0;
  }
  // Closes the file and gives it the name `to`; errno or 0.
  int keep_as(const std::string& to) {
    // Closing comes before renaming because close can still report a failed write, and such a file
    // must not take the final name.
    SysResult closed = sys_close(fd_);
    // Reset before the result is looked at, so that the destructor does not close the same number
    // a second time.
    fd_ = -1;
    if (!closed.ok()) return closed.error;
    SysResult renamed = sys_rename(path_.c_str(), to.c_str());
    if (!renamed.ok()) return renamed.error;
    // Set only after the rename; on an earlier return the destructor still removes the temporary
    // file.
    kept_ = true;
    return 0;
  }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

std::string in_directory(const std::string& directory, const std::string& name) {
  // An empty directory leaves the name relative, while "out" and "out/" both give "out/fort.333".
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

int run_convert(const Command& command) {
  TableInput table;
  const std::string refusal = table.open(command.table);
  if (!refusal.empty()) {
    // Before the file is open the refusal lacks the program's name, so complain adds it; later
    // refusals already begin with the table's name.
    if (!table.opened()) return complain(1, refusal);
    say(2, refusal);
    return 1;
  }
  // The "." serves the test below and the messages; the paths are built from command.directory,
  // which may be empty.
  const std::string directory = command.directory.empty() ? "." : command.directory;
  struct stat status;
  if (!sys_stat(directory.c_str(), &status).ok() || !S_ISDIR(status.st_mode))
    return complain(1, directory +
                           " is not a directory: give one that exists, to "
                           "write fort.333 and fort.1000 in");
  // Process 4321 writes .fort.1000.4321 and .fort.333.4321, so runs side by side in one directory
  // do not collide. Being in the target directory also keeps the rename within one file system.
  std::string suffix(1, '.');
  suffix.append(std::to_string(sys_process_id()));
  NewFile data(in_directory(command.directory, ".fort.1000" + suffix));
  NewFile control(in_directory(command.directory, ".fort.333" + suffix));
  int error = data.create();
  if (error == 0) error = control.create();
  if (error != 0)
    return complain(1, "cannot write in " + directory + ": " + system_text(error));
  FileSink sink(data.fd());
  ConvertResult result =
      convert_table(table.bytes(), table.shown_name(), command.convert, &sink);
  // A failed write is reported first and ends the run, whatever else the result holds.
  if (result.write_error != 0)
    return complain(1, "cannot write " + data.path() + ": " +
                           system_text(result.write_error));
  // Only the text is replaced here; the status that convert_table gave still decides whether it is
  // printed.
  if (result.read_error != 0)
    result.message = table.shown_name() + ": cannot read the table: " +
                     table.failure_text(result.read_error);
  if (result.status != 0) {
    say(2, result.message);
    return result.status;
  }
  FileSink control_sink(control.fd());
  // The control text is complete only after the whole table is converted, so it is written last.
  // From here each step runs only while error is 0, and fort.333 gets its name after fort.1000.
  error = control_sink.write(result.control.data(), result.control.size());
  if (error == 0) error = data.keep_as(in_directory(command.directory, "fort.1000"));
  if (error == 0) error = control.keep_as(in_directory(command.directory, "fort.333"));
  if (error != 0)
    return complain(1, "cannot write the files in " + directory + ": " +
                           system_text(error));
  return 0;
}

// The name a report gives the file of `unit`: fort.<unit> in the directory
// as the user named it, or the full name that FORT<unit> gives by collect's
// own rule (in the working directory, which check has made the directory
// collect runs in). Empty when FORT<unit> names no file.
std::string shown_name(int unit, const std::string& directory) {
  const std::string variable = "FORT" + std::to_string(unit);
  // Only an unset variable selects the default name; one that is set but empty still goes through
  // unit_file_name.
  if (sys_environment_value(variable.c_str()) == nullptr)
    return in_directory(directory, "fort." + std::to_string(unit));
  char full[kMaxFileName + 1];
  if (unit_file_name(unit, full) != 0) return "";
  return full;
}

int run_check(const Command& command) {
  // collect names its files from the directory it runs in.
  if (!command.directory.empty()) {
    // This must precede the naming and the reading of the files, as relative names are resolved
    // from the working directory.
    SysResult moved = sys_chdir(command.directory.c_str());
    if (!moved.ok())
      return complain(1, "cannot enter " + command.directory + ": " +
                             system_text(moved.error));
  }
  const TerminatorSetting terminators =
      parse_terminator_setting(sys_environment_value("FOR_FMT_TERMINATOR"));
  std::string names[2];
  // The order matters: names[0] is the file of unit 333 and names[1] that of unit 1000, as passed
  // to check_files.
  const int units[2] = {333, 1000};
  for (int i = 0; i < 2; ++i) {
    names[i] = shown_name(units[i], command.directory);
    if (names[i].empty())
      return complain(1, "FORT" + std::to_string(units[i]) +
                             " names no file: collect stops with " +
                             std::to_string(kFileNameError));
  }
  // collect's own warning would go to standard error as collect's; check
  // says it among its findings instead.
  (void)sys_set_environment_value("FOR_DISABLE_DIAGNOSTIC_DISPLAY", "1");
  // This notice is not one of the report's problems, so it does not by itself change the exit
  // status.
  if (terminators.malformed)
    say(1, "FOR_FMT_TERMINATOR is malformed: collect warns (96) and reads "
           "both files with LF line ends");
  CheckReport report = check_files(names[0], names[1], command.limit);
  for (const std::string& problem : report.problems) say(1, problem);
  if (report.stopped)
    say(1, std::string(kName) + ": stopped after " +
               std::to_string(report.problems.size()) +
               " problems; --limit N shows more");
  // A negative row count is shown as 0. With 200 columns the line ends in "1 + 1 + 200 values, as
  // collect will read them".
  if (report.problems.empty())
    say(1, names[1] + ": " + rows_text(report.rows < 0 ? 0 : report.rows) +
               " of 1 + 1 + " + std::to_string(report.columns) +
               " values, as collect will read them");
  return report.problems.empty() ? 0 : 1;
}

}  // namespace

int run_tool(int count, const char* const* arguments) {
  Command command;
  std::string error = parse_command_line(count, arguments, &command);
  // Nothing has been opened or written at this point, so a usage error leaves no trace on disk.
  if (!error.empty())
    return complain(2, error + "; see " + kName + " --help");
  switch (command.verb) {
    case Verb::kHelp:
      (void)sys_write_all(1, usage_text(), std::strlen(usage_text()));
      return 0;
    case Verb::kVersion:
      say(1, std::string(kName) + " " + COLLECT_VERSION);
      return 0;
    case Verb::kConvert:
      return run_convert(command);
    case Verb::kCheck:
      return run_check(command);
  }
  // Reached only if verb holds a value outside the cases above, since each of them returns.
  return 2;
}

}  // namespace collect::table
