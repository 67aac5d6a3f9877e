// The whole program, with every heap allocation of the run-time failing from
// the start of the driver on: the read buffer, the field buffer and every
// diagnostic buffer. Shows what a run looks like when memory is exhausted
// at the worst moments.
#include "collect/driver.h"
#include "runtime/frame.h"
#include "runtime/heap.h"
#include "runtime/testing_hooks.h"

int main(int argc, char** argv) {
  collect::run_frame_start(argc, argv);
  collect::runtime_fail_allocations_for_testing(1 << 30);
  collect::collect_main();
  return collect::run_frame_finish();
}
