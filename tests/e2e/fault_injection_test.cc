// System calls that misbehave under a run, through the fault injector: every
// failure is reported with its message and exit status and never passes as
// success; interrupted and partial transfers are completed without a trace;
// the input files are never changed.
#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

const char kControl[] = "2 1 1\n";
const char kData[] = "101\n0.5\n1.0\n2.0\n102\n1.5\n3.0\n4.0\n";
const char kLines[] = " 2.50000E+00\n 3.50000E+00\n";
const char kFirstLine[] = " 2.50000E+00\n";
// Every call the injector knows but close, which is not repeated when
// interrupted (the descriptor is gone by then).
const char kRepeatableCalls[] = "read,write,lseek,ftruncate,fstat,open";

Env with(Env env, const Env& more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// A record longer than the read buffer, so that the reader grows it and
// reads several times for one record.
std::string long_record_data() {
  return "101\n0.5\n" + std::string(100000, ' ') +
         "1.0\n2.0\n102\n1.5\n3.0\n4.0\n";
}

enum class Stdout { kPipe, kRegularFile, kDevFull };

struct FailureCase {
  const char* name;
  Env env;  // "{dir}" is the run's directory
  int status;
  // The leading lines of standard error, exactly ("{dir}", "{pid}"); a
  // stack listing or nothing follows.
  std::vector<std::string> err_lines;
  std::string out;  // what reached standard output
  std::string data = kData;
  Stdout stdout_kind = Stdout::kPipe;

  friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

const char kControlName[] = "{dir}/fort.333";
const char kDataName[] = "{dir}/fort.1000";
// Standard output that is no terminal, a pipe or a regular file alike.
const std::string kStdoutName = "/proc/{pid}/fd/1";

std::string on_unit(const std::string& text, int unit,
                    const std::string& file) {
  return text + ", unit " + std::to_string(unit) + ", file " + file;
}

std::vector<FailureCase> failure_cases() {
  const std::string io = "forrtl: Input/output error";
  const std::string write_error = "forrtl: severe (38): error during write";
  const std::string close_error = "forrtl: severe (28): CLOSE error";
  const std::string stat_error = "forrtl: severe (108): cannot stat file";
  const std::string no_space = "forrtl: No space left on device";
  const std::string many = "forrtl: Too many open files";
  const std::string many_line = "forrtl: severe (603): too many open files";
  return {
      // Opening the output file, after the control file and the data file
      // (the input files' own failures are with the other input failures).
      {"TooManyOpenFilesForTheOutputFile",
       with(fault_env("open", "fail", 3, EMFILE),
            {{"FOR_PRINT", "{dir}/print.txt"}}),
       603 & 0xFF,
       {many, many_line},
       ""},
      {"StatusQueryFailsForStandardOutput",
       fault_env("fstat", "fail", 3, EIO),
       108,
       {io, on_unit(stat_error, -1, kStdoutName)},
       ""},
      // Writing.
      {"NoSpaceForTheFirstLine",
       fault_env("write", "fail", 1, ENOSPC),
       38,
       {no_space, on_unit(write_error, -1, kStdoutName)},
       ""},
      {"NoSpaceForTheSecondLine",
       fault_env("write", "fail", 2, ENOSPC),
       38,
       {no_space, on_unit(write_error, -1, kStdoutName)},
       kFirstLine},
      {"NoSpaceWhenHeldLinesAreWrittenAtTheEnd",
       with(fault_env("write", "fail", 1, ENOSPC),
            {{"FORT_BUFFER_STDOUT", "yes"}}),
       38,
       {no_space, on_unit(write_error, -1, kStdoutName)},
       ""},
      {"SeekBeforeTheCutFails",
       fault_env("lseek", "fail", 1, EIO),
       38,
       {io, on_unit(write_error, -1, kStdoutName)},
       kFirstLine,
       kData,
       Stdout::kRegularFile},
      // A device that is always full, without the injector.
      {"OutputFileOnAFullDevice",
       {{"FOR_PRINT", "/dev/full"}},
       38,
       {no_space, on_unit(write_error, -1, "/dev/full")},
       ""},
      {"HeldOutputFileLinesOnAFullDevice",
       {{"FOR_PRINT", "/dev/full"}, {"FORT_BUFFERED", "yes"}},
       38,
       {no_space, on_unit(write_error, -1, "/dev/full")},
       ""},
      {"StandardOutputOnAFullDevice",
       {},
       38,
       {no_space, on_unit(write_error, -1, kStdoutName)},
       "",
       kData,
       Stdout::kDevFull},
      // Closing at the end: the units in the order they were connected.
      {"CloseOfTheControlFileFails",
       fault_env("close", "fail", 1, EIO),
       28,
       {on_unit(close_error, 333, kControlName)},
       kLines},
      {"CloseOfTheDataFileFails",
       fault_env("close", "fail", 2, EIO),
       28,
       {on_unit(close_error, 1000, kDataName)},
       kLines},
      // The lines held for standard output are written before any input
      // file is closed.
      {"CloseOfTheControlFileFailsWhileLinesAreHeld",
       with(fault_env("close", "fail", 1, EIO),
            {{"FORT_BUFFER_STDOUT", "yes"}}),
       28,
       {on_unit(close_error, 333, kControlName)},
       kLines},
  };
}

class FaultFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FaultFailureTest, ReportsTheFailureAndLeavesTheInputsAlone) {
  const FailureCase& c = GetParam();
  TempDir dir;
  TempDir out_dir;
  dir.write("fort.333", kControl, 0644);
  dir.write("fort.1000", c.data, 0644);
  const FileSnapshot control = FileSnapshot::of(dir.file("fort.333"));
  const FileSnapshot data = FileSnapshot::of(dir.file("fort.1000"));

  RunOptions options;
  for (const auto& [name, value] : c.env)
    options.env.push_back({name, expand(value, dir.path(), 0)});
  const std::string stdout_file = out_dir.file("stdout");
  if (c.stdout_kind == Stdout::kRegularFile) {
    options.stdout_sink = {StdoutKind::kPath, stdout_file,
                           O_WRONLY | O_CREAT | O_TRUNC};
  } else if (c.stdout_kind == Stdout::kDevFull) {
    options.stdout_sink = {StdoutKind::kPath, "/dev/full"};
  }
  RunResult result = run_collect(dir, options);

  EXPECT_EQ(result.how_it_ended(), "status " + std::to_string(c.status));
  expect_diagnostic(result, dir.path(), c.err_lines);
  const std::string out = c.stdout_kind == Stdout::kRegularFile
                              ? TempDir::read_file(stdout_file)
                              : result.out;
  EXPECT_EQ(out, c.out);
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.333")) == control);
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.1000")) == data);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultFailureTest,
                         ::testing::ValuesIn(failure_cases()),
                         [](const auto& info) { return info.param.name; });

// Interrupted and partial transfers: the run ends as a clean run does, byte
// for byte, wherever its lines go.
struct SurvivalCase {
  const char* name;
  Env env;
  std::string data = kData;

  friend void PrintTo(const SurvivalCase& c, std::ostream* os) {
    *os << c.name;
  }
};

const Env kPrint = {{"FOR_PRINT", "{dir}/print.txt"}};
const Env kPrintCrlf = {{"FOR_PRINT", "{dir}/print.txt"},
                        {"FOR_FMT_TERMINATOR", "CRLF"}};
const Env kHeld = {{"FORT_BUFFER_STDOUT", "yes"}};
const Env kPrintHeld = {{"FOR_PRINT", "{dir}/print.txt"},
                        {"FORT_BUFFERED", "yes"}};

std::vector<SurvivalCase> survival_cases() {
  const Env eintr = fault_env(kRepeatableCalls, "eintr");
  const Env partial = fault_env("read,write", "partial");
  const Env unsupported = fault_env("fstat", "fail", 1, EOPNOTSUPP, 100);
  return {
      {"EveryCallInterrupted", eintr},
      {"EveryCallInterruptedWithTheOutputFile", with(eintr, kPrint)},
      {"EveryCallInterruptedWithHeldLines", with(eintr, kHeld)},
      {"EveryCallInterruptedWithALongRecord", eintr, long_record_data()},
      {"OneByteTransfers", partial},
      {"OneByteTransfersWithHeldLines", with(partial, kHeld)},
      {"OneByteTransfersToACrlfOutputFile", with(partial, kPrintCrlf)},
      {"OneByteTransfersWithHeldOutputFileLines", with(partial, kPrintHeld)},
      {"OneByteTransfersWithALongRecord", partial, long_record_data()},
      // A file system without a status query is no failure.
      {"StatusQueryUnsupported", unsupported},
      {"StatusQueryUnsupportedWithTheOutputFile", with(unsupported, kPrint)},
  };
}

// The same run without faults, for comparison.
RunResult clean_run(const TempDir& dir, const Env& env) {
  RunOptions options;
  for (const auto& [name, value] : env) {
    if (name.rfind("FAULT_", 0) == 0 || name == "LD_PRELOAD") continue;
    options.env.push_back({name, expand(value, dir.path(), 0)});
  }
  return run_collect(dir, options);
}

class FaultSurvivalTest : public ::testing::TestWithParam<SurvivalCase> {};

TEST_P(FaultSurvivalTest, GivesTheOutputOfACleanRun) {
  const SurvivalCase& c = GetParam();
  TempDir dir;
  dir.write("fort.333", kControl, 0644);
  dir.write("fort.1000", c.data, 0644);
  const FileSnapshot control = FileSnapshot::of(dir.file("fort.333"));
  const FileSnapshot data = FileSnapshot::of(dir.file("fort.1000"));

  const RunResult clean = clean_run(dir, c.env);
  const std::string clean_print = dir.read("print.txt");
  ::unlink(dir.file("print.txt").c_str());
  ASSERT_EQ(clean.how_it_ended(), "status 0") << clean.err;

  TempDir report_dir;
  RunOptions options;
  for (const auto& [name, value] : c.env)
    options.env.push_back({name, expand(value, dir.path(), 0)});
  options.env.push_back({"FAULT_REPORT", report_dir.file("injected")});
  RunResult result = run_collect(dir, options);
  // Faults were injected, and the run did not notice.
  EXPECT_GT(std::atol(report_dir.read("injected").c_str()), 0);
  EXPECT_EQ(result.how_it_ended(), "status 0");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, clean.out);
  EXPECT_EQ(dir.read("print.txt"), clean_print);
  // The lines arrived, whole, wherever they went.
  std::string lines = result.out + dir.read("print.txt");
  std::erase(lines, '\r');
  EXPECT_EQ(lines, kLines);
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.333")) == control);
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.1000")) == data);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultSurvivalTest,
                         ::testing::ValuesIn(survival_cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace collect::e2e
