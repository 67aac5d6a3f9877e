/*
 * Runs the driver between the runtime's start-up and finish.
 */
#include "collect/driver.h"
#include "runtime/frame.h"

int main(int argc, char** argv) {
  collect::run_frame_start(argc, argv);
  collect::collect_main();
  // A failed run never gets here.
  return collect::run_frame_finish();
}
