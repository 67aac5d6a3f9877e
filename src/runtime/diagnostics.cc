#include "runtime/diagnostics.h"

#include <fcntl.h>

#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/catalog.h"
#include "runtime/diagnostic_line.h"
#include "runtime/diagnostic_switches.h"
#include "runtime/frame.h"
#include "runtime/heap.h"
#include "runtime/messages.h"
#include "runtime/posix_io.h"
#include "runtime/signal_context.h"
#include "runtime/stack_listing.h"
#include "runtime/unit_table.h"

namespace collect {
namespace {

// Two static areas: a signal report may nest inside another one (a fault
// while the first is written).
constexpr int kStaticAreas = 2;
char static_areas[kStaticAreas][kDiagnosticBufferSize];
volatile sig_atomic_t static_area_in_use[kStaticAreas] = {};
volatile sig_atomic_t static_buffer_mode = 0;

// Set before standard error is reopened, so that it happens once even when
// diagnostics nest.
volatile sig_atomic_t standard_error_reopen_attempted = 0;

struct DiagnosticBuffer {
  char* data = nullptr;
  int static_area = -1;  // -1: from the heap
};

DiagnosticBuffer obtain_buffer() {
  DiagnosticBuffer buffer;
  if (static_buffer_mode) {
    for (int area = 0; area < kStaticAreas; ++area) {
      if (!static_area_in_use[area]) {
        static_area_in_use[area] = 1;
        buffer.data = static_areas[area];
        buffer.static_area = area;
        break;
      }
    }
    return buffer;
  }
  buffer.data = static_cast<char*>(runtime_allocate(kDiagnosticBufferSize));
  return buffer;
}

void release_buffer(const DiagnosticBuffer& buffer) {
  if (buffer.static_area >= 0) {
    static_area_in_use[buffer.static_area] = 0;
  } else if (buffer.data != nullptr) {
    runtime_release(buffer.data);
  }
}

// freopen leaves the process without standard error when the new file cannot
// be opened, so the path is tried first and a path that cannot be opened for
// appending keeps the old standard error.
void reopen_standard_error_once() {
  if (standard_error_reopen_attempted) return;
  standard_error_reopen_attempted = 1;
  const char* path = bounded_environment_value("FORT0");
  if (path == nullptr) return;
  SysResult probe = sys_open(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (!probe.ok()) return;
  (void)sys_close(static_cast<int>(probe.value));
  std::fflush(stderr);
  (void)std::freopen(path, "a", stderr);
}

void write_to_standard_error(const char* data, size_t size) {
  std::fwrite(data, 1, size, stderr);
  std::fflush(stderr);
}

void write_no_buffer_message(int number) {
  const Message* message = find_message(kNoMessageBufferMessage);
  std::fprintf(stderr, message->text, number, static_cast<unsigned>(number));
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// A log path that cannot be opened is passed over without a word.
void write_log_copy(const char* data, size_t size) {
  const char* path = bounded_environment_value("FOR_DIAGNOSTIC_LOG_FILE");
  if (path == nullptr) return;
  SysResult log = sys_open(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (!log.ok()) return;
  int descriptor = static_cast<int>(log.value);
  (void)sys_write_all(descriptor, data, size);
  (void)sys_close(descriptor);
}

// The line that perror writes, with the catalog's word.
void write_system_error_line(int error) {
  std::fflush(stderr);
  const char* word = system_error_word();
  if (word[0] == '\0') {
    std::fprintf(stderr, "%s\n", std::strerror(error));
  } else {
    std::fprintf(stderr, "%s: %s\n", word, std::strerror(error));
  }
  std::fflush(stderr);
}

[[noreturn]] void end_run(int number, bool core_dump, bool debugger) {
  end_of_run_closing();
  if (debugger) std::raise(SIGABRT);
  if (core_dump) std::abort();
  end_process(number);
}

}  // namespace

// Not inlined: the stack listing leaves out this frame and starts at the
// caller, so this must be a frame of its own, and the listing is requested
// from this body itself.
[[gnu::noinline]] int report_diagnostic(int number, int count, ...) {
  const DiagnosticSwitches switches = read_diagnostic_switches();
  open_message_catalog_once();
  const Message* message = find_message(number);
  // A number outside the table cannot come from the program; it is treated
  // as severe so that it never passes unnoticed.
  const int severity = message != nullptr ? message->severity : kSeveritySevere;
  const char* text =
      message != nullptr ? catalog_text(number, message->text) : "";
  const DiagnosticBuffer buffer = obtain_buffer();
  reopen_standard_error_once();
  if (buffer.data == nullptr) {
    write_no_buffer_message(number);
  } else {
    va_list args;
    va_start(args, count);
    size_t used = compose_diagnostic_line(buffer.data, kDiagnosticBufferSize,
                                          severity_prefix(severity), number,
                                          text, count, args);
    va_end(args);
    if (stack_listing_due(severity, switches)) {
      used = stack_listing(buffer.data, used, kDiagnosticBufferSize,
                           current_signal_context(),
                           reinterpret_cast<uintptr_t>(&report_diagnostic));
      if (used > kDiagnosticBufferSize) used = kDiagnosticBufferSize;
    }
    write_log_copy(buffer.data, used);
    if (!switch_is_on("FOR_DISABLE_DIAGNOSTIC_DISPLAY")) {
      write_to_standard_error(buffer.data, used);
    }
    release_buffer(buffer);
    if (switches.debugger && severity == kSeverityError) std::raise(SIGINT);
  }
  const bool core_dump = core_dump_requested();
  if (!core_dump && severity != kSeveritySevere) return number;
  end_run(number, core_dump, switches.debugger);
}

// Not inlined, and its call of report_diagnostic is no tail call: the first
// row of a statement failure's listing is this frame.
[[gnu::noinline]] int report_statement_failure(Unit& unit, int number) {
  unit.name[kMaxFileName] = '\0';
  const char* file_part = unit.has_name() ? unit.name : kUnknownFilePart;
  // The catalog is opened by the diagnostic itself, after this line: the
  // first system-error line of a run is headed by the built-in word, later
  // ones by the catalog's.
  if (unit.saved_error != 0) {
    write_system_error_line(unit.saved_error);
    unit.saved_error = 0;
  }
  int result = report_diagnostic(number, 2, unit.number, file_part);
  asm volatile("" : : "r"(result) : "memory");
  return result;
}

void use_static_diagnostic_buffer(bool on) { static_buffer_mode = on ? 1 : 0; }

}  // namespace collect
