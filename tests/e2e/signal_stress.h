// Pieces of the stress test that sends collect one caught signal at a random
// moment of its run: the inputs, the wait for the handler, and the judgement
// of what a run left behind.
#pragma once

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/listing.h"
#include "support/process_wait.h"

namespace collect::e2e::stress {

using support::open_fifo_writer;
using support::wait_until_blocked_in_read;
using support::wait_until_catching;

// One way the signal table lets a report of a signal look and end.
struct AllowedReport {
  std::string line;    // the diagnostic line, with its line end
  std::string ending;  // as RunResult::how_it_ended() shows it
};

// Every report the signal table allows for `signal_number`. A SIGSEGV that
// interrupts an instruction beginning with 0x62 (the vector library routines
// use such instructions) is message 154; a SIGFPE sent by kill follows the
// trap number the kernel saved last, so 71, 70 and 75 are all possible.
inline std::vector<AllowedReport> allowed_reports(int signal_number) {
  const std::string abort = "signal " + std::to_string(SIGABRT);
  switch (signal_number) {
    case SIGINT:
      return {
          {"forrtl: error (69): process interrupted (SIGINT)\n", "status 1"}};
    case SIGTERM:
      return {{"forrtl: error (78): process killed (SIGTERM)\n", "status 1"}};
    case SIGQUIT:
      return {{"forrtl: error (79): process quit (SIGQUIT)\n", abort}};
    case SIGABRT:
      return {{"forrtl: error (76): Abort trap signal\n", abort}};
    case SIGILL:
      return {
          {"forrtl: severe (168): Program Exception - illegal "
           "instruction\n",
           "status 168"}};
    case SIGSEGV:
      return {
          {"forrtl: severe (174): SIGSEGV, segmentation fault occurred\n",
           "status 174"},
          {"forrtl: severe (154): array index out of bounds\n", "status 154"}};
    case SIGFPE:
      return {{"forrtl: severe (71): integer divide by zero\n", "status 71"},
              {"forrtl: severe (70): integer overflow\n", "status 70"},
              {"forrtl: error (75): floating point exception\n", abort}};
    default:
      return {};
  }
}

// The message number of a diagnostic line ("forrtl: error (69): ..." gives
// "69"); empty when the line has no number.
inline std::string message_number(const std::string& line) {
  size_t open = line.find('(');
  size_t close = line.find(')', open);
  if (open == std::string::npos || close == std::string::npos) return "";
  return line.substr(open + 1, close - open - 1);
}

// True when `got` is the clean run's output cut behind one of its lines.
inline bool is_whole_line_prefix(const std::string& got,
                                 const std::string& clean) {
  if (got.size() > clean.size() || clean.compare(0, got.size(), got) != 0) {
    return false;
  }
  return got.empty() || got.back() == '\n';
}

// What is wrong with standard error as a report of `signal_number`: empty
// when it holds exactly one allowed diagnostic line, followed by a whole
// brief listing that starts at the handler, and the run ended as that
// line's message says. `number` receives the message number.
inline std::string report_fault(const RunResult& result, int signal_number,
                                std::string* number) {
  const std::string& err = result.err;
  std::string line = err.substr(0, err.find('\n') + 1);
  const AllowedReport* match = nullptr;
  const std::vector<AllowedReport> allowed = allowed_reports(signal_number);
  for (const AllowedReport& report : allowed) {
    if (report.line == line) match = &report;
  }
  if (match == nullptr) return "not a report of this signal: " + line;
  *number = message_number(line);
  if (result.how_it_ended() != match->ending) {
    return "ended by " + result.how_it_ended() + " after " + line;
  }
  if (err.find("forrtl", line.size()) != std::string::npos) {
    return "more than one diagnostic";
  }
  std::string listing = err.substr(line.size());
  if (listing.rfind(support::kListingHeading, 0) != 0 ||
      listing.back() != '\n') {
    return "no whole listing after the line";
  }
  std::vector<std::string> bad;
  std::vector<support::ListingRow> rows =
      support::parse_listing(listing, &bad);
  if (!bad.empty()) return "listing line out of form: " + bad.front();
  if (rows.size() < 3 || rows[0].image != "collect") {
    return "listing does not start at the handler";
  }
  return "";
}

// A data file of `rows` rows of `columns` values, every value on a record
// of its own; the values vary in sign, size and form.
inline std::string data_file_text(int rows, int columns, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_int_distribution<int> mantissa(-99999, 99999);
  std::uniform_int_distribution<int> exponent(-5, 5);
  std::string text;
  for (int row = 1; row <= rows; ++row) {
    text += std::to_string(row) + "\n";
    text += std::to_string(1 + row % 7) + ".25\n";
    for (int column = 0; column < columns; ++column) {
      text += std::to_string(mantissa(random)) + "E" +
              std::to_string(exponent(random)) + "\n";
    }
  }
  return text;
}

// Sleeps until `deadline` (CLOCK_MONOTONIC).
inline void sleep_until(const struct timespec& deadline) {
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) !=
         0) {
  }
}

inline struct timespec after(const struct timespec& from, long nanoseconds) {
  struct timespec at = from;
  at.tv_sec += nanoseconds / 1000000000L;
  at.tv_nsec += nanoseconds % 1000000000L;
  if (at.tv_nsec >= 1000000000L) {
    at.tv_nsec -= 1000000000L;
    ++at.tv_sec;
  }
  return at;
}

inline long nanoseconds_between(const struct timespec& from,
                                const struct timespec& to) {
  return (to.tv_sec - from.tv_sec) * 1000000000L + (to.tv_nsec - from.tv_nsec);
}

}  // namespace collect::e2e::stress
