// Any control file, data file and record-terminator setting, through the
// driver's read statements, the tables and the write statements: every run
// ends with its result lines or with the severe diagnostic of one of the
// reading and connecting messages, never with a crash or a hang.
//
// Input layout: byte 0 holds flags, byte 1 the length of the terminator
// setting that follows, then one byte with the length of the control file,
// the control file, and the data file (the rest).
//
// The run's files live in a private directory under /dev/shm, named through
// FORT333, FORT1000, FOR_PRINT and FOR_DIAGNOSTIC_LOG_FILE; the end of a
// failing run comes back here through the process-end hook.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "collect/driver.h"
#include "collect/tables.h"
#include "input/list_read.h"
#include "input/record_terminator.h"
#include "input/testing_hooks.h"
#include "output/output_unit.h"
#include "runtime/diagnostics.h"
#include "runtime/io_settings.h"
#include "runtime/testing_hooks.h"
#include "runtime/unit_table.h"
#include "whole_file.h"

namespace {

// Result lines written per run at most: the documented column limit. The
// rows need no cap, since each statement takes at least one record of the
// data file.
constexpr int32_t kMaxColumnsWritten = 200;

// Flag bits of byte 0.
constexpr uint8_t kSmallBlocks = 1;  // 512-byte read buffer: records outgrow it
constexpr uint8_t kListing = 2;      // stack listing on
constexpr uint8_t kNoSetting = 4;    // FOR_FMT_TERMINATOR unset
constexpr uint8_t kNoDataFile = 8;   // the data file does not exist
constexpr uint8_t kRealDriver = 16;  // collect_main itself, uncapped
// After the counts, the data file is read by statements of several targets
// of both types, which the driver never issues: repetitions and pairs then
// run across targets.
constexpr uint8_t kWideStatements = 32;
constexpr int kMaxWideStatements = 64;

// The output file may grow to this size; a write beyond it fails (EFBIG),
// which ends an uncapped run that writes too many lines with message 38.
constexpr rlim_t kOutputLimit = 1 << 20;

std::string directory;
std::string control_path, data_path, output_path, log_path;
jmp_buf run_end;
int end_status = 0;
int32_t lines_expected = 0;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "list_read_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

void back_to_harness(int status) {
  end_status = status;
  std::longjmp(run_end, 1);
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
  if (!collect::fuzz::write_whole_file(path, data, size)) {
    fail("cannot write", path);
  }
}

std::string read_file(const std::string& path) {
  return collect::fuzz::read_whole_file(path);
}

// The run's files go with the process.
void remove_directory() {
  for (const std::string* path :
       {&control_path, &data_path, &output_path, &log_path}) {
    ::unlink(path->c_str());
  }
  ::rmdir(directory.c_str());
}

void set_up_once() {
  if (!directory.empty()) return;
  char pattern[] = "/dev/shm/collect-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) fail("mkdtemp", pattern);
  directory = pattern;
  control_path = directory + "/control";
  data_path = directory + "/data";
  output_path = directory + "/out";
  log_path = directory + "/log";
  std::atexit(remove_directory);
  ::setenv("FORT333", control_path.c_str(), 1);
  ::setenv("FORT1000", data_path.c_str(), 1);
  ::setenv("FOR_PRINT", output_path.c_str(), 1);
  ::setenv("FOR_DIAGNOSTIC_LOG_FILE", log_path.c_str(), 1);
  ::setenv("FOR_DISABLE_DIAGNOSTIC_DISPLAY", "1", 1);
  collect::set_process_end_hook(back_to_harness);
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = kOutputLimit;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

// Statements of three targets (real, integer, real) on the data file until
// it ends (message 24) or the statement count is reached.
void run_wide_statements() {
  for (int statement = 0; statement < kMaxWideStatements; ++statement) {
    double first = 0, third = 0;
    int32_t second = 0;
    const collect::ReadTarget targets[] = {collect::real_target(&first),
                                           collect::integer_target(&second),
                                           collect::real_target(&third)};
    collect::list_read(1000, targets, 3);
  }
}

// The driver's statement sequence, with the written columns capped.
void run_statements() {
  int32_t nj = 0, nn = 0, np = 0;
  const collect::ReadTarget counts[] = {collect::integer_target(&nj),
                                        collect::integer_target(&nn),
                                        collect::integer_target(&np)};
  collect::list_read(333, counts, 3);
  const int32_t columns = collect::column_count(nn, np);
  collect::begin_tables(columns > 0 ? columns : 0);
  for (int64_t row = 1; row <= nj; ++row) {
    const int32_t i = static_cast<int32_t>(row);
    const collect::ReadTarget id =
        collect::integer_target(collect::identifier_slot(i));
    collect::list_read(1000, &id, 1);
    const collect::ReadTarget weight =
        collect::real_target(collect::weight_slot(i));
    collect::list_read(1000, &weight, 1);
    for (int32_t j = 1; j <= columns; ++j) {
      const collect::ReadTarget value =
          collect::real_target(collect::value_slot(i, j));
      collect::list_read(1000, &value, 1);
      collect::weight_value(i, j);
    }
    collect::add_row_weight(i);
  }
  if (columns < 1) return;
  const int32_t written =
      columns < kMaxColumnsWritten ? columns : kMaxColumnsWritten;
  collect::compute_column_means(nj, written);
  lines_expected = written;
  for (int32_t j = 1; j <= written; ++j) {
    collect::write_result_line(collect::column_mean(j));
  }
}

// Counts and sizes the lines that the output file holds.
int32_t result_lines_written() {
  // The output file exists only when a line was written.
  std::string out = read_file(output_path);
  if (out.empty()) return 0;
  size_t line = out.find('\n') != std::string::npos ? out.find('\n') + 1 : 13;
  if (line != 13 && line != 14) fail("result line length", out);
  // A write that the size limit cut short leaves a partial line.
  if (out.size() > kOutputLimit - 14)
    out.resize(out.size() - out.size() % line);
  if (out.size() % line != 0) fail("partial result line", out);
  for (size_t at = 0; at < out.size(); at += line) {
    const char last = out[at + line - 1];
    if (last != '\n' && last != '\r') fail("result line end", out);
  }
  return static_cast<int32_t>(out.size() / line);
}

bool reachable_message(int number) {
  // Connecting a unit and reading from it; 38 cannot arise on /dev/shm.
  static const int kNumbers[] = {9,  24, 29, 30,  39,  41,  42,  43, 59,
                                 64, 98, 99, 106, 107, 108, 119, 603};
  for (int known : kNumbers) {
    if (known == number) return true;
  }
  return false;
}

// The log holds warnings 96 (each on a line of its own) and then the one
// severe line of the failure, which names the status.
void check_log(int status) {
  const std::string log = read_file(log_path);
  const std::string severe =
      "forrtl: severe (" + std::to_string(status) + "): ";
  size_t at = log.find(severe);
  if (at == std::string::npos) fail("no severe line for the status", log);
  if (log.find("forrtl: severe", at + 1) != std::string::npos) {
    fail("two severe lines", log);
  }
  for (size_t line = 0; line < at; line = log.find('\n', line) + 1) {
    if (log.compare(line, 22, "forrtl: warning (96): ") != 0) {
      fail("unexpected line before the failure", log);
    }
  }
}

void reset_run_state() {
  collect::reset_terminator_setting_for_testing();
  collect::output_unit().reset();
  ::unlink(output_path.c_str());
  ::unlink(log_path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 16384) return -1;
  set_up_once();
  const uint8_t flags = data[0];
  size_t setting_length = data[1] % 64;
  if (2 + setting_length + 1 > size) return -1;
  std::string setting(reinterpret_cast<const char*>(data + 2), setting_length);
  setting = setting.c_str();  // an environment value ends at its first NUL
  const uint8_t* rest = data + 2 + setting_length;
  size_t rest_size = size - 2 - setting_length;
  size_t control_length = rest[0];
  if (1 + control_length > rest_size) return -1;
  const uint8_t* control = rest + 1;
  const uint8_t* data_file = control + control_length;
  size_t data_length = rest_size - 1 - control_length;

  reset_run_state();
  write_file(control_path, control, control_length);
  if (flags & kNoDataFile) {
    ::unlink(data_path.c_str());
  } else {
    write_file(data_path, data_file, data_length);
  }
  if (flags & kNoSetting) {
    ::unsetenv("FOR_FMT_TERMINATOR");
  } else {
    ::setenv("FOR_FMT_TERMINATOR", setting.c_str(), 1);
  }
  if (flags & kSmallBlocks) {
    ::setenv("FORT_BLOCKSIZE", "512", 1);
  } else {
    ::unsetenv("FORT_BLOCKSIZE");
  }
  if (flags & kListing) {
    ::unsetenv("FOR_DISABLE_STACK_TRACE");
  } else {
    ::setenv("FOR_DISABLE_STACK_TRACE", "1", 1);
  }
  collect::read_startup_settings();
  lines_expected = 0;

  const bool real_driver = flags & kRealDriver;
  if (setjmp(run_end) == 0) {
    if (real_driver) {
      collect::collect_main();
    } else if (flags & kWideStatements) {
      int32_t counts[3] = {};
      const collect::ReadTarget targets[] = {
          collect::integer_target(&counts[0]),
          collect::integer_target(&counts[1]),
          collect::integer_target(&counts[2])};
      collect::list_read(333, targets, 3);
      run_wide_statements();
    } else {
      run_statements();
    }
    collect::end_of_run_closing();
    // A normal end: no severe diagnostic, and the lines are whole.
    const std::string log = read_file(log_path);
    if (log.find("forrtl: severe") != std::string::npos) {
      fail("severe diagnostic in a normal end", log);
    }
    const int32_t lines = result_lines_written();
    if (!real_driver && lines != lines_expected) {
      fail("result line count", std::to_string(lines_expected));
    }
  } else {
    const int32_t lines = result_lines_written();
    // Only the size limit of the output file can make a write fail here.
    const bool output_full = end_status == 38 && real_driver &&
                             read_file(output_path).size() > kOutputLimit - 14;
    if (!reachable_message(end_status) && !output_full) {
      fail("unexpected end status", std::to_string(end_status));
    }
    check_log(end_status);
    // A failure while reading leaves no result line.
    if (!output_full && lines != 0) fail("lines after a failure", "");
  }
  return 0;
}
