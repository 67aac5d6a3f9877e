// Connects one input unit in a process of its own, so that a test can run
// the connection under the system-call fault injector. Reads the start-up
// settings as the frame does, then writes one line to standard output:
//
//   <message> <saved errno> <descriptor leaked 0|1> <read-only 0|1> <name>
//
// "leaked" is 1 when a failed connection left a descriptor open.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "input/connection.h"
#include "runtime/io_settings.h"

namespace {

int lowest_free_descriptor() {
  const int descriptor = dup(0);
  if (descriptor >= 0) close(descriptor);
  return descriptor;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: connect_probe UNIT\n");
    return 2;
  }
  collect::read_startup_settings();
  static collect::UnitConnection connection;
  const int before = lowest_free_descriptor();
  const int message =
      collect::connect_input_unit(std::atoi(argv[1]), connection);
  const bool leaked = message != 0 && lowest_free_descriptor() != before;
  std::printf("%d %d %d %d %s\n", message, connection.saved_error,
              leaked ? 1 : 0, connection.read_only ? 1 : 0, connection.name);
  return 0;
}
