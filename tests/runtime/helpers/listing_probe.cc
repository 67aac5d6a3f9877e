// A program that issues a diagnostic from a chosen depth of calls, so that
// its stack listing can be observed from outside.
//
//   deep <n>      recurses through n frames, then a severe diagnostic (41)
//   statement     a severe statement failure (24) on a unit named "probe.dat"
//   warning       a warning (96), then a normal end
#include <cstdlib>
#include <cstring>

#include "runtime/diagnostics.h"
#include "runtime/signals.h"

namespace {

[[gnu::noinline]] int descend(int frames) {
  int result =
      frames <= 0 ? collect::report_diagnostic(41, 0) : descend(frames - 1);
  asm volatile("" : : "r"(result) : "memory");
  return result;
}

[[gnu::noinline]] int fail_statement() {
  collect::Unit unit;
  unit.number = 1000;
  std::strcpy(unit.name, "probe.dat");
  int result = collect::report_statement_failure(unit, 24);
  asm volatile("" : : "r"(result) : "memory");
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  collect::install_signal_catching();
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "deep") == 0 && argc > 2) {
    descend(std::atoi(argv[2]));
  } else if (std::strcmp(mode, "statement") == 0) {
    fail_statement();
  } else if (std::strcmp(mode, "warning") == 0) {
    collect::report_diagnostic(96, 0);
  }
  return 0;
}
