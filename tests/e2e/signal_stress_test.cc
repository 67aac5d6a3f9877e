// Sends collect one caught signal at a random moment of its run, many times
// over: during the connection of its units, in the middle of reading a data
// file (a regular file, and a named pipe whose writer pauses), while its
// tables grow, while it writes its result lines (unbuffered, buffered, to a
// file named by FOR_PRINT) and while it closes its units. Every run must
// end, with the status the signal table gives (0 when it finished first),
// with exactly one whole report of that signal and its listing on standard
// error, with whole result lines only, a prefix of a clean run's, and with
// its input files as they were.
//
// COLLECT_SIGNAL_STRESS_RUNS sets the number of runs (spread evenly over the
// phases and signals; a few hundred by default) and
// COLLECT_SIGNAL_STRESS_SEED the seed of the moments.
#include "e2e/signal_stress.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"

namespace collect::e2e::stress {
namespace {

using support::Environment;

// Which input file is a named pipe that the test feeds. A fed control file
// holds the run at its first connection until the test is ready, so that
// even a short run can be caught from its start.
enum class Feed { kNone, kControl, kData };

struct Phase {
  const char* name;
  int rows;
  int columns;
  Feed feed;
  bool for_print;  // the result lines go to the file print.txt
  Environment env;
  // The moments of the signal, as parts of a clean run's time from the
  // installation of the handler (or the feeding of the control file) to the
  // end as the test sees it (which comes a little after the program's own
  // end); a fed data file has moments of its own.
  double from;
  double to;
};

// Large buffers with small blocks: the lines are held to the end and then
// written in many calls during the closing.
const Environment kHeldToTheEnd = {{"FORT_BLOCKSIZE", "512"},
                                   {"FORT_BUFFERCOUNT", "100"}};

Environment with(Environment env, const Environment& more) {
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

const Phase kPhases[] = {
    {"Connection", 1, 3, Feed::kControl, false, {}, 0.0, 0.25},
    {"ReadingFile", 1000, 200, Feed::kNone, false, {}, 0.0, 1.0},
    {"ReadingPipe", 1000, 200, Feed::kData, false, {}, 0.0, 0.0},
    {"TablesGrow", 50000, 3, Feed::kNone, false, {}, 0.0, 1.0},
    {"WritingUnbuffered", 2, 3000, Feed::kNone, false, {}, 0.1, 0.8},
    {"WritingBuffered",
     2,
     3000,
     Feed::kNone,
     false,
     {{"FORT_BUFFER_STDOUT", "yes"}, {"FORT_BLOCKSIZE", "512"}},
     0.1,
     0.8},
    {"WritingForPrint",
     2,
     3000,
     Feed::kNone,
     true,
     {{"FOR_PRINT", "print.txt"}},
     0.2,
     1.1},
    {"WritingForPrintBuffered",
     2,
     3000,
     Feed::kNone,
     true,
     {{"FOR_PRINT", "print.txt"},
      {"FORT_BUFFERED", "yes"},
      {"FORT_BLOCKSIZE", "512"}},
     0.2,
     1.1},
    {"Closing", 2, 3000, Feed::kNone, false,
     with({{"FORT_BUFFER_STDOUT", "yes"}}, kHeldToTheEnd), 0.3, 0.9},
    {"ClosingForPrint", 2, 3000, Feed::kNone, true,
     with({{"FOR_PRINT", "print.txt"}, {"FORT_BUFFERED", "yes"}},
          kHeldToTheEnd),
     0.3, 0.9},
};

void PrintTo(const Phase& phase, std::ostream* os) { *os << phase.name; }

struct SignalKind {
  const char* name;
  int number;
};

const SignalKind kSignals[] = {{"SIGINT", SIGINT},   {"SIGTERM", SIGTERM},
                               {"SIGQUIT", SIGQUIT}, {"SIGABRT", SIGABRT},
                               {"SIGSEGV", SIGSEGV}, {"SIGILL", SIGILL},
                               {"SIGFPE", SIGFPE}};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr int kPhaseCount = sizeof kPhases / sizeof kPhases[0];
constexpr int kDefaultRuns = 350;
constexpr int kFaultsShown = 5;
constexpr int kCleanRuns = 3;
// A short run may end before the test sees its handler in place, most of all
// on a busy machine: clean runs go on until one was seen under way.
constexpr int kMostCleanRuns = 100;
constexpr int kRunTimeoutSeconds = 30;

long setting(const char* name, long fallback) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return fallback;
  return std::strtol(value, nullptr, 10);
}

// Runs of one phase: the total spread over the phases, a whole number of
// rounds over the signals.
int runs_per_phase() {
  long total = setting("COLLECT_SIGNAL_STRESS_RUNS", kDefaultRuns);
  long rounds = std::max(1L, total / (long{kPhaseCount} * kSignalCount));
  return static_cast<int>(rounds * kSignalCount);
}

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

struct timespec now() {
  struct timespec at;
  clock_gettime(CLOCK_MONOTONIC, &at);
  return at;
}

// What one run was asked to do and what it left.
struct RunRecord {
  // The message number; "finished" (the signal came after the end),
  // "unsent" (the run ended before the signal could be sent), or "fault".
  std::string outcome;
  std::string fault;  // empty unless the run broke an invariant
};

class SignalStressTest : public ::testing::TestWithParam<Phase> {
 protected:
  void SetUp() override {
    if (under_valgrind()) {
      GTEST_SKIP() << "the moments of a run under memcheck say nothing";
    }
    ::signal(SIGPIPE, SIG_IGN);  // a fed pipe whose reader has ended
    const Phase& phase = GetParam();
    control_text_ = std::to_string(phase.rows) + " " +
                    std::to_string(phase.columns) + " 0\n";
    data_ = data_file_text(phase.rows, phase.columns, 333);
    make_input("fort.333", control_text_, phase.feed == Feed::kControl,
               &control_);
    make_input("fort.1000", data_, phase.feed == Feed::kData, &data_snapshot_);
    seed_ = static_cast<uint64_t>(setting("COLLECT_SIGNAL_STRESS_SEED", 1));
  }

  // A regular file with `text`, or a named pipe, which the test never reads
  // (opening it would wait for a writer).
  void make_input(const std::string& name, const std::string& text, bool fed,
                  FileSnapshot* snapshot) {
    if (fed) {
      ASSERT_EQ(::mkfifo(dir_.file(name).c_str(), 0600), 0);
    } else {
      dir_.write(name, text);
      *snapshot = FileSnapshot::of(dir_.file(name));
    }
  }

  bool input_unchanged(const std::string& name, bool fed,
                       const FileSnapshot& snapshot) const {
    struct stat status;
    if (fed) {
      return ::stat(dir_.file(name).c_str(), &status) == 0 &&
             S_ISFIFO(status.st_mode);
    }
    return FileSnapshot::of(dir_.file(name)) == snapshot;
  }

  bool inputs_unchanged() const {
    const Feed feed = GetParam().feed;
    return input_unchanged("fort.333", feed == Feed::kControl, control_) &&
           input_unchanged("fort.1000", feed == Feed::kData, data_snapshot_);
  }

  RunOptions options() const {
    RunOptions options;
    options.env = GetParam().env;
    options.timeout_seconds = kRunTimeoutSeconds;
    options.limits = {{RLIMIT_CORE, 0}};  // aborts are expected
    return options;
  }

  // The result lines of a run, wherever the phase sends them.
  std::string lines_of(const RunResult& result) const {
    return GetParam().for_print ? dir_.read("print.txt") : result.out;
  }

  // Writes all of `text` into the named pipe `name` once `pid` has opened
  // it, and closes it; false when that could not be done.
  bool feed_whole(pid_t pid, const std::string& name, const std::string& text) {
    int writer = open_fifo_writer(dir_.file(name), pid);
    if (writer < 0) return false;
    bool fed = write_all(writer, text.data(), text.size());
    ::close(writer);
    return fed;
  }

  // Waits for the handler and feeds a fed control file; true when the run
  // is under way with its handler in place.
  bool start_run(pid_t pid) {
    if (!wait_until_catching(pid, SIGINT)) return false;
    if (GetParam().feed != Feed::kControl) return true;
    return feed_whole(pid, "fort.333", control_text_);
  }

  // Runs without a signal, takes the lines as the reference and the
  // median time from the start of the run (or, with a fed data file, from
  // its last byte) to the end as the scale of the signal moments.
  void run_clean() {
    std::vector<long> times;
    for (int i = 0; i < kMostCleanRuns && (i < kCleanRuns || times.empty());
         ++i) {
      ::unlink(dir_.file("print.txt").c_str());
      struct timespec start = {};
      RunOptions run = options();
      bool started = false;
      run.on_start = [&](pid_t pid, int) {
        started = start_run(pid);
        if (started && GetParam().feed == Feed::kData) {
          ASSERT_TRUE(feed_whole(pid, "fort.1000", data_));
        }
        start = now();
      };
      RunResult result = run_collect(dir_, run);
      // On a busy machine a short run may end before the test sees it.
      if (started) times.push_back(nanoseconds_between(start, now()));
      ASSERT_EQ(result.how_it_ended(), "status 0") << result.err;
      ASSERT_EQ(result.err, "");
      std::string lines = lines_of(result);
      ASSERT_EQ(lines.size(), 13u * GetParam().columns);
      if (i > 0) {
        ASSERT_EQ(lines, clean_lines_);
      }
      clean_lines_ = lines;
    }
    ASSERT_FALSE(times.empty()) << "no clean run was seen under way";
    std::sort(times.begin(), times.end());
    clean_time_ns_ = times[times.size() / 2];
  }

  // Feeds the data pipe up to a random byte, then (by turns) waits until
  // collect blocks in its read or pauses a little, and sends the signal; or
  // feeds it all and sends the signal some time after the last byte. The
  // pipe is left open until the run has ended.
  void feed_then_signal(pid_t pid, int signal_number, std::mt19937_64& random,
                        int& writer) {
    const int choice = std::uniform_int_distribution<int>(0, 99)(random);
    if (choice < 15) {
      feed_whole(pid, "fort.1000", data_);
      long tail = std::uniform_int_distribution<long>(
          0, clean_time_ns_ + clean_time_ns_ / 5)(random);
      sleep_until(after(now(), tail));
    } else {
      writer = open_fifo_writer(dir_.file("fort.1000"), pid);
      if (writer < 0) return;
      size_t cut =
          std::uniform_int_distribution<size_t>(0, data_.size() - 1)(random);
      write_all(writer, data_.data(), cut);
      if (choice < 55) {
        wait_until_blocked_in_read(pid, 10000);
      } else {
        long pause = std::uniform_int_distribution<long>(0, 300000)(random);
        sleep_until(after(now(), pause));
      }
    }
    ::kill(pid, signal_number);
  }

  RunRecord run_with_signal(int signal_number, std::mt19937_64& random) {
    const Phase& phase = GetParam();
    ::unlink(dir_.file("print.txt").c_str());
    const long delay = std::uniform_int_distribution<long>(
        static_cast<long>(phase.from * static_cast<double>(clean_time_ns_)),
        static_cast<long>(phase.to * static_cast<double>(clean_time_ns_)))(
        random);
    bool started = false;
    int writer = -1;
    RunOptions run = options();
    run.on_start = [&](pid_t pid, int) {
      started = start_run(pid);
      if (!started) return;
      if (phase.feed == Feed::kData) {
        feed_then_signal(pid, signal_number, random, writer);
        return;
      }
      sleep_until(after(now(), delay));
      ::kill(pid, signal_number);
    };
    RunResult result = run_collect(dir_, run);
    if (writer >= 0) ::close(writer);
    return judge(result, signal_number, started);
  }

  RunRecord judge(const RunResult& result, int signal_number,
                  bool started) const {
    RunRecord record;
    record.outcome = "fault";
    const std::string lines = lines_of(result);
    if (result.timed_out) {
      record.fault = "did not end";
    } else if (result.err.empty()) {
      if (result.how_it_ended() != "status 0") {
        record.fault = "ended by " + result.how_it_ended() + " without a word";
      } else if (lines != clean_lines_) {
        record.fault = "finished without all its lines";
      } else {
        // On a busy machine a run may end before the test could send its
        // signal: it is then a clean run.
        record.outcome = started ? "finished" : "unsent";
      }
    } else if (!started) {
      record.fault = "a word on standard error of a run never signalled";
    } else {
      std::string number;
      record.fault = report_fault(result, signal_number, &number);
      if (record.fault.empty()) record.outcome = number;
    }
    if (record.fault.empty() && !is_whole_line_prefix(lines, clean_lines_)) {
      record.fault = "lines are not a whole-line prefix of the clean run's";
      record.outcome = "fault";
    }
    if (record.fault.empty() && GetParam().for_print && !result.out.empty()) {
      record.fault = "lines on standard output besides the named file";
      record.outcome = "fault";
    }
    if (record.fault.empty() && !inputs_unchanged()) {
      record.fault = "an input file changed";
      record.outcome = "fault";
    }
    if (!record.fault.empty()) {
      record.fault +=
          "\n--- standard error:\n" + result.err.substr(0, 600) + "\n--- " +
          std::to_string(lines.size()) + " bytes of lines, ending: " +
          lines.substr(lines.size() - std::min<size_t>(lines.size(), 40));
    }
    return record;
  }

  TempDir dir_;
  std::string control_text_;
  std::string data_;
  FileSnapshot control_;
  FileSnapshot data_snapshot_;
  std::string clean_lines_;
  long clean_time_ns_ = 0;
  uint64_t seed_ = 1;
};

// The outcomes of one phase per signal, printed for the record.
void print_tally(const char* phase,
                 const std::map<std::string, std::map<std::string, int>>& by) {
  for (const auto& [signal, outcomes] : by) {
    int runs = 0;
    std::string parts;
    for (const auto& [outcome, count] : outcomes) {
      runs += count;
      parts += " " + outcome + "=" + std::to_string(count);
    }
    std::printf("[stress] %s %s runs=%d%s\n", phase, signal.c_str(), runs,
                parts.c_str());
  }
}

TEST_P(SignalStressTest, EveryRunEndsAsTheSignalTableSays) {
  const Phase& phase = GetParam();
  run_clean();
  if (HasFatalFailure()) return;
  const int runs = runs_per_phase();
  std::mt19937_64 random(
      seed_ * 1000003u +
      static_cast<uint64_t>(std::hash<std::string>{}(phase.name)));
  std::map<std::string, std::map<std::string, int>> tally;
  int faults = 0;
  for (int i = 0; i < runs; ++i) {
    const SignalKind& signal = kSignals[i % kSignalCount];
    RunRecord record = run_with_signal(signal.number, random);
    ++tally[signal.name][record.outcome];
    if (record.fault.empty()) continue;
    if (++faults <= kFaultsShown) {
      ADD_FAILURE() << phase.name << ", run " << i << ", " << signal.name
                    << " (seed " << seed_ << "): " << record.fault;
    }
  }
  print_tally(phase.name, tally);
  EXPECT_EQ(faults, 0) << "runs that broke an invariant, of " << runs;
}

INSTANTIATE_TEST_SUITE_P(Phases, SignalStressTest, ::testing::ValuesIn(kPhases),
                         [](const auto& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace collect::e2e::stress
