// Any environment that a user may hand the program: each variable that it
// reads is unset or takes a valid, boundary or hostile value, and the control
// and data files are small and arbitrary. The built program runs as a
// process of its own in a fresh directory, since a diagnostic ends the
// process and several settings are read once per process. Every run must
// end (no hang) and
//   - end with status 0 and whole result lines, and no severe diagnostic; or
//     with exactly one severe diagnostic, whose number is the status (603
//     arrives as 91);
//   - die only by SIGABRT, and only when a core-dump or debugger switch asks
//     for an abort;
//   - leave its input files unchanged;
//   - with FOR_PRINT naming a file, write there exactly the lines that the
//     same run without FOR_PRINT writes to standard output, each with the
//     terminator that FOR_FMT_TERMINATOR gives to unlisted files;
//   - show no sanitizer report (the program is built with the sanitizers).
//
// Input layout: one byte per variable of kVariables chooses its value (0:
// unset; 1 to the size of its pool: that pool value; anything else: a text
// taken from the input), then the control file (a length byte and its
// bytes) and the data file (the rest). Outcomes are fed back to the fuzzer
// as extra counters, so that inputs reaching new messages are kept.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "input/record_terminator.h"
#include "settings_choice.h"
#include "whole_file.h"

namespace {

using namespace collect::fuzz;

// The output file may grow to this size; a write beyond it fails (EFBIG),
// which ends a run that writes too many lines with message 38.
constexpr rlim_t kOutputLimit = 1 << 20;
constexpr int kRunSeconds = 20;

std::string program_path;
std::string catalog_directory;  // empty without gencat
std::string scratch;

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "settings_fuzz: %s\n%s\n", what, detail.c_str());
  std::abort();
}

void write_file(const std::string& path, const std::string& content,
                mode_t mode = 0644) {
  if (!collect::fuzz::write_whole_file(path, content.data(), content.size(),
                                       mode)) {
    fail("cannot write", path);
  }
}

std::string read_file(const std::string& path) {
  return collect::fuzz::read_whole_file(path);
}

void remove_tree(const std::string& path) {
  std::string command =
      "rm -rf '" + path + "' '" + path + ".stdout' '" + path + ".stderr'";
  if (std::system(command.c_str()) != 0) fail("cannot remove", path);
}

RunPlace make_place(const std::string& control, const std::string& data) {
  std::string pattern = scratch + "/run-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) fail("mkdtemp", pattern);
  RunPlace place{pattern};
  ::mkdir((place.directory + "/in").c_str(), 0755);
  write_file(place.control(), control);
  write_file(place.data(), data);
  if (::symlink("in/ctl.txt", (place.directory + "/fort.333").c_str()) != 0 ||
      ::symlink("in/data.txt", (place.directory + "/fort.1000").c_str()) != 0) {
    fail("symlink", place.directory);
  }
  write_file(place.directory + "/ro.txt", "old\n", 0444);
  return place;
}

struct Outcome {
  bool timed_out = false;
  bool exited = false;
  int status = 0;  // the exit status, or the signal
  std::string out, err;
};

[[noreturn]] void exec_program(const RunPlace& place,
                               const std::vector<Setting>& settings,
                               bool with_print) {
  if (::chdir(place.directory.c_str()) != 0) _exit(120);
  int in = ::open("/dev/null", O_RDONLY);
  int out = ::open(place.out().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = ::open(place.err().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0) _exit(121);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  ::clearenv();
  ::setenv("PATH", "/usr/bin:/bin", 1);
  ::setenv("ASAN_OPTIONS",
           "exitcode=213:allocator_may_return_null=1:detect_leaks=1", 1);
  ::setenv("UBSAN_OPTIONS", "exitcode=214:halt_on_error=1:print_stacktrace=1",
           1);
  for (const Setting& s : settings) {
    const char* name = kVariables[s.variable].name;
    if (!with_print && std::strcmp(name, "FOR_PRINT") == 0) continue;
    if (s.value) ::setenv(name, s.value->c_str(), 1);
  }
  struct rlimit size_limit = {kOutputLimit, kOutputLimit};
  ::setrlimit(RLIMIT_FSIZE, &size_limit);
  struct rlimit no_core = {0, 0};
  ::setrlimit(RLIMIT_CORE, &no_core);
  ::signal(SIGXFSZ, SIG_IGN);
  ::umask(022);
  char* argv[] = {program_path.data(), nullptr};
  ::execv(program_path.c_str(), argv);
  _exit(122);
}

Outcome run_program(const RunPlace& place, const std::vector<Setting>& settings,
                    bool with_print) {
  pid_t child = ::fork();
  if (child < 0) fail("fork", std::strerror(errno));
  if (child == 0) exec_program(place, settings, with_print);
  Outcome outcome;
  int wait_status = 0;
  const std::time_t deadline = std::time(nullptr) + kRunSeconds;
  for (;;) {
    pid_t done = ::waitpid(child, &wait_status, WNOHANG);
    if (done == child) break;
    if (std::time(nullptr) > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &wait_status, 0);
      outcome.timed_out = true;
      break;
    }
    struct timespec pause = {0, 200000};
    ::nanosleep(&pause, nullptr);
  }
  outcome.exited = WIFEXITED(wait_status);
  outcome.status =
      outcome.exited ? WEXITSTATUS(wait_status) : WTERMSIG(wait_status);
  outcome.out = read_file(place.out());
  outcome.err = read_file(place.err());
  return outcome;
}

// The numbers of the severe lines ("forrtl: severe (N): ") of a text.
std::vector<int> severe_numbers(const std::string& text) {
  std::vector<int> numbers;
  const std::string head = "forrtl: severe (";
  for (size_t at = text.find(head); at != std::string::npos;
       at = text.find(head, at + 1)) {
    if (at > 0 && text[at - 1] != '\n') continue;
    numbers.push_back(std::atoi(text.c_str() + at + head.size()));
  }
  return numbers;
}

// Whole result lines of 12 characters, each ended by `terminator`.
bool whole_lines(const std::string& text, const std::string& terminator) {
  const size_t line = 12 + terminator.size();
  if (text.size() % line != 0) return false;
  for (size_t at = 0; at < text.size(); at += line) {
    if (text.compare(at + 12, terminator.size(), terminator) != 0) return false;
    for (size_t i = at; i < at + 12; ++i) {
      if (text[i] < ' ' || text[i] > '~') return false;
    }
  }
  return true;
}

std::string print_terminator(const std::vector<Setting>& settings) {
  const std::string* value = value_of(settings, "FOR_FMT_TERMINATOR");
  const collect::TerminatorSetting parsed =
      collect::parse_terminator_setting(value ? value->c_str() : nullptr);
  switch (parsed.default_terminator) {
    case collect::RecordTerminator::kCR:
      return "\r";
    case collect::RecordTerminator::kCRLF:
      return "\r\n";
    default:
      return "\n";
  }
}

std::string describe(const std::vector<Setting>& settings,
                     const Outcome& outcome) {
  std::string text;
  for (const Setting& s : settings) {
    if (!s.value) continue;
    text += std::string(kVariables[s.variable].name) + "=" +
            s.value->substr(0, 80) + (s.value->size() > 80 ? "..." : "") +
            " (" + std::to_string(s.value->size()) + ")\n";
  }
  text += (outcome.exited ? "exit status " : "signal ") +
          std::to_string(outcome.status) + "\n--- stdout\n" +
          outcome.out.substr(0, 2000) + "\n--- stderr\n" +
          outcome.err.substr(0, 4000);
  return text;
}

// Outcomes seen, as extra counters for the fuzzer: one per status and per
// kind of end.
__attribute__((used, section("__libfuzzer_extra_counters")))
uint8_t outcome_counters[4 * 256];

void count_outcome(const Outcome& outcome, bool lines_written) {
  size_t kind = outcome.exited ? (lines_written ? 0 : 1) : 2;
  outcome_counters[kind * 256 + (outcome.status & 0xFF)] = 1;
}

// Values that name the run directory were chosen with a stand-in of the
// same length; each run gets its own directory put in.
std::vector<Setting> resolve(std::vector<Setting> settings,
                             const std::string& stand_in,
                             const RunPlace& place) {
  for (Setting& s : settings) {
    if (!s.value) continue;
    size_t at = s.value->find(stand_in);
    if (at != std::string::npos) {
      s.value->replace(at, stand_in.size(), place.directory);
    }
  }
  return settings;
}

std::string trimmed(const std::string* value) {
  if (value == nullptr) return "";
  size_t first = value->find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return value->substr(first, value->find_last_not_of(' ') - first + 1);
}

// Whether two of the output names (FOR_PRINT, FORT0, the log) may name the
// same file: the counts of lines per file then do not hold.
bool outputs_may_meet(const std::vector<Setting>& settings) {
  const char* names[] = {"FOR_PRINT", "FORT0", "FOR_DIAGNOSTIC_LOG_FILE"};
  for (int a = 0; a < 3; ++a) {
    for (int b = a + 1; b < 3; ++b) {
      const std::string* first = value_of(settings, names[a]);
      const std::string* second = value_of(settings, names[b]);
      if (first && second && trimmed(first) == trimmed(second)) return true;
    }
  }
  return false;
}

bool aborting(const std::vector<Setting>& settings) {
  return any_not_off(
      settings, {"FOR_DUMP_CORE_FILE", "x52_dump_flag", "morvale_dump_flag",
                 "FOR__IS_DEBUGGER_PRESENT", "FOR_DEBUGGER_IS_PRESENT"});
}

// The severe lines of standard error and of a FORT0 file: exactly one when
// the display is on, none when it is off; each tells the status.
void check_diagnostics(const RunPlace& place,
                       const std::vector<Setting>& settings,
                       const Outcome& outcome, const std::string& report) {
  std::string shown = outcome.err;
  const std::string* reopened = value_of(settings, "FORT0");
  if (reopened && !reopened->empty() && reopened->size() <= 260) {
    shown +=
        read_file(reopened->front() == '/' ? *reopened
                                           : place.directory + "/" + *reopened);
  }
  if (shown.find("Sanitizer") != std::string::npos ||
      shown.find("runtime error:") != std::string::npos ||
      (outcome.exited && (outcome.status == 213 || outcome.status == 214))) {
    fail("sanitizer report", report);
  }
  if (!outcome.exited) {
    if (outcome.status != SIGABRT || !aborting(settings)) {
      fail("ended by signal", report);
    }
    return;
  }
  const std::vector<int> numbers = severe_numbers(shown);
  if (outcome.status == 0) {
    if (!numbers.empty()) fail("severe diagnostic with status 0", report);
    return;
  }
  for (int number : numbers) {
    if ((number & 0xFF) != outcome.status) {
      fail("status is not the number", report);
    }
  }
  if (outputs_may_meet(settings)) return;
  const SwitchState hidden =
      switch_state(value_of(settings, "FOR_DISABLE_DIAGNOSTIC_DISPLAY"));
  if (hidden == SwitchState::kOff && numbers.size() != 1) {
    fail("not exactly one severe diagnostic", report);
  }
  if (hidden == SwitchState::kOn && !numbers.empty()) {
    fail("severe diagnostic while the display is off", report);
  }
  const std::vector<int> logged =
      severe_numbers(read_file(place.directory + "/diag.txt"));
  if (logged.size() > 1) fail("more than one severe line logged", report);
  for (int number : logged) {
    if ((number & 0xFF) != outcome.status) fail("logged number", report);
  }
}

void check_inputs(const RunPlace& place, const std::string& control,
                  const std::string& data, const std::string& report) {
  if (read_file(place.control()) != control) {
    fail("control file changed", report);
  }
  if (read_file(place.data()) != data) fail("data file changed", report);
}

// The file that a FOR_PRINT value of the pool names in the run directory, if
// it is a plain file there.
std::string printed_file(const RunPlace& place,
                         const std::vector<Setting>& settings) {
  const std::string* value = value_of(settings, "FOR_PRINT");
  if (value == nullptr || outputs_may_meet(settings)) return "";
  const std::string home = trimmed(value_of(settings, "HOME"));
  if (*value == "out.txt" || *value == " out.txt  " ||
      *value == place.directory + "/out.txt" ||
      (*value == "~/out.txt" &&
       (home == place.directory || home == place.directory + "/"))) {
    return place.directory + "/out.txt";
  }
  return "";
}

// A write that the size limit cut short leaves a part of a line at the end.
std::string without_cut_line(std::string lines, const std::string& terminator) {
  if (lines.size() > kOutputLimit - 16) {
    lines.resize(lines.size() - lines.size() % (12 + terminator.size()));
  }
  return lines;
}

// The result lines: whole, on standard output only when FOR_PRINT is unset.
void check_result_lines(const RunPlace& place,
                        const std::vector<Setting>& settings,
                        const Outcome& outcome, const std::string& report) {
  if (!outcome.exited) return;
  if (value_of(settings, "FOR_PRINT") != nullptr) {
    if (!outcome.out.empty())
      fail("standard output used with FOR_PRINT", report);
    const std::string path = printed_file(place, settings);
    if (path.empty()) return;
    const std::string terminator = print_terminator(settings);
    if (!whole_lines(without_cut_line(read_file(path), terminator),
                     terminator)) {
      fail("FOR_PRINT lines are not whole", report);
    }
    return;
  }
  if (!whole_lines(without_cut_line(outcome.out, "\n"), "\n")) {
    fail("result lines are not whole", report);
  }
}

// The lines of a FOR_PRINT file against those of the same run on standard
// output.
void check_print_file(const std::string& printed,
                      const std::vector<Setting>& chosen,
                      const std::string& stand_in, const std::string& control,
                      const std::string& data, const std::string& report) {
  RunPlace place = make_place(control, data);
  const std::vector<Setting> settings = resolve(chosen, stand_in, place);
  Outcome plain = run_program(place, settings, false);
  remove_tree(place.directory);
  if (!plain.exited || plain.status != 0) return;
  std::string expected;
  const std::string terminator = print_terminator(settings);
  for (size_t at = 0; at + 13 <= plain.out.size(); at += 13) {
    expected += plain.out.substr(at, 12) + terminator;
  }
  if (printed != expected) {
    fail("FOR_PRINT file differs from standard output",
         report + "\n--- without FOR_PRINT\n" + plain.out);
  }
}

void set_up_once() {
  if (!program_path.empty()) return;
  program_path = COLLECT_PROGRAM;
  char pattern[] = "/dev/shm/settings-fuzz-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) fail("mkdtemp", pattern);
  scratch = pattern;
  std::atexit([] { remove_tree(scratch); });
  // A catalog whose texts try to format differently from the built-in ones.
  if (std::system("command -v gencat >/dev/null 2>&1") == 0) {
    catalog_directory = scratch + "/catalog";
    ::mkdir(catalog_directory.c_str(), 0755);
    write_file(catalog_directory + "/catalog.msg",
               "$quote \"\n$set 1\n29 \"%s %d %n\"\n24 \"fin %d %s\"\n"
               "904 \"FATAL %s (%i): \"\n905 \"" +
                   repeated('w', 40) + "\"\n59 \"%d %s %s\"\n");
    std::string command = "gencat '" + catalog_directory + "/collect.cat' '" +
                          catalog_directory + "/catalog.msg'";
    if (std::system(command.c_str()) != 0) catalog_directory.clear();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  set_up_once();
  FuzzedDataProvider input(bytes, size);
  // The pools depend on the directory only through its length, the same for
  // every run.
  const std::string stand_in = scratch + "/run-XXXXXX";
  const std::vector<Setting> chosen =
      choose_settings(input, RunPlace{stand_in}, catalog_directory);
  const std::string control = input.ConsumeRandomLengthString(64);
  const std::string data = input.ConsumeRemainingBytesAsString();
  RunPlace place = make_place(control, data);
  const std::vector<Setting> settings = resolve(chosen, stand_in, place);
  Outcome outcome = run_program(place, settings, true);
  const std::string report = describe(settings, outcome);
  // For a look at what an input does: SETTINGS_FUZZ_SHOW=1 and -runs=0.
  if (std::getenv("SETTINGS_FUZZ_SHOW") != nullptr) {
    std::fprintf(stderr, "%s\n", report.c_str());
  }
  if (outcome.timed_out) fail("no end within the time limit", report);
  check_diagnostics(place, settings, outcome, report);
  check_inputs(place, control, data, report);
  check_result_lines(place, settings, outcome, report);
  const std::string print_path = printed_file(place, settings);
  const std::string printed = print_path.empty() ? "" : read_file(print_path);
  count_outcome(outcome, !outcome.out.empty() || !printed.empty());
  remove_tree(place.directory);
  if (!print_path.empty() && outcome.exited && outcome.status == 0 &&
      printed.size() < kOutputLimit - 16) {
    check_print_file(printed, chosen, stand_in, control, data, report);
  }
  return 0;
}
