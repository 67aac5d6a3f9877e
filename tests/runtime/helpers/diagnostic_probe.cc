// Issues the diagnostics and registers the units that its arguments ask for,
// in order, so that a test can watch the exit status, standard error, the
// log and FORT0 files and the closing walk of a real process. Events that the
// test must see in order ("held 7", "release 7", "returned 96") go to
// standard output, unbuffered.
//
//   report N                 report_diagnostic(N, 0)
//   report1 N TEXT           report_diagnostic(N, 1, TEXT)
//   report2 N UNIT FILE      report_diagnostic(N, 2, UNIT, FILE)
//   failure N UNIT ERRNO NAME  report_statement_failure on a unit record;
//                            NAME "-" gives the unit no name
//   unit UNIT FD NAME        registers a unit with descriptor FD
//   open-unit UNIT PATH      opens PATH for reading and registers it
//   failing-unit UNIT NAME   registers a unit whose held output fails to be
//                            written (message 38)
//   fail-alloc COUNT         the next COUNT heap allocations fail
//   static-buffer on|off     use_static_diagnostic_buffer
//   closing                  end_of_run_closing
//   close-catalog            close_message_catalog
//   print-env NAME           writes NAME's value
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/catalog.h"
#include "runtime/diagnostics.h"
#include "runtime/heap.h"
#include "runtime/posix_io.h"
#include "runtime/testing_hooks.h"
#include "runtime/unit_table.h"

namespace {

using namespace collect;

void say(const std::string& text) {
  std::string line = text + "\n";
  (void)sys_write_all(1, line.data(), line.size());
}

void set_name(Unit& unit, const char* name) {
  if (std::strcmp(name, "-") == 0) return;
  std::strncpy(unit.name, name, kMaxFileName);
}

class ProbeUnit : public Unit {
 public:
  void write_held_output() override { say("held " + std::to_string(number)); }
  void release() override { say("release " + std::to_string(number)); }
};

class FailingUnit : public ProbeUnit {
 public:
  void write_held_output() override {
    ProbeUnit::write_held_output();
    saved_error = ENOSPC;
    report_statement_failure(*this, 38);
  }
};

// The units live to the end of the process, as connected units do.
std::vector<std::unique_ptr<Unit>>& probe_units() {
  static std::vector<std::unique_ptr<Unit>> units;
  return units;
}

void register_probe(Unit* unit, const char* number, int descriptor,
                    const char* name) {
  probe_units().emplace_back(unit);
  unit->number = std::atoi(number);
  unit->descriptor = descriptor;
  set_name(*unit, name);
  register_unit(unit);
}

// Runs the command at argv[i]; returns the number of arguments it used, 0
// for an unknown command.
int run_command(char** argv, int i, int argc) {
  std::string command = argv[i];
  auto has = [&](int needed) { return i + needed < argc; };
  auto returned = [](int number) { say("returned " + std::to_string(number)); };
  if (command == "report" && has(1)) {
    returned(report_diagnostic(std::atoi(argv[i + 1]), 0));
    return 2;
  }
  if (command == "report1" && has(2)) {
    returned(report_diagnostic(std::atoi(argv[i + 1]), 1, argv[i + 2]));
    return 3;
  }
  if (command == "report2" && has(3)) {
    returned(report_diagnostic(std::atoi(argv[i + 1]), 2,
                               std::atoi(argv[i + 2]), argv[i + 3]));
    return 4;
  }
  if (command == "failure" && has(4)) {
    Unit unit;
    unit.number = std::atoi(argv[i + 2]);
    unit.saved_error = std::atoi(argv[i + 3]);
    set_name(unit, argv[i + 4]);
    returned(report_statement_failure(unit, std::atoi(argv[i + 1])));
    say("saved error " + std::to_string(unit.saved_error));
    return 5;
  }
  if (command == "unit" && has(3)) {
    register_probe(new ProbeUnit, argv[i + 1], std::atoi(argv[i + 2]),
                   argv[i + 3]);
    return 4;
  }
  if (command == "open-unit" && has(2)) {
    SysResult opened = sys_open(argv[i + 2], O_RDONLY);
    if (!opened.ok()) return 0;
    register_probe(new ProbeUnit, argv[i + 1], static_cast<int>(opened.value),
                   argv[i + 2]);
    return 3;
  }
  if (command == "failing-unit" && has(2)) {
    register_probe(new FailingUnit, argv[i + 1], -1, argv[i + 2]);
    return 3;
  }
  if (command == "fail-alloc" && has(1)) {
    runtime_fail_allocations_for_testing(std::atoi(argv[i + 1]));
    return 2;
  }
  if (command == "static-buffer" && has(1)) {
    use_static_diagnostic_buffer(std::strcmp(argv[i + 1], "on") == 0);
    return 2;
  }
  if (command == "closing") {
    end_of_run_closing();
    say("closed");
    return 1;
  }
  if (command == "close-catalog") {
    close_message_catalog();
    return 1;
  }
  if (command == "print-env" && has(1)) {
    const char* value = std::getenv(argv[i + 1]);
    say(std::string(argv[i + 1]) + "=" + (value ? value : "(unset)"));
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc;) {
    int used = run_command(argv, i, argc);
    if (used == 0) {
      std::fprintf(stderr, "diagnostic_probe: bad command at %s\n", argv[i]);
      return 120;
    }
    i += used;
  }
  say("end");
  return 0;
}
