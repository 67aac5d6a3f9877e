#include "runtime/standard_descriptors.h"

#include <fcntl.h>

#include <cerrno>

#include "runtime/posix_io.h"

namespace collect {
namespace {

bool is_open(int descriptor) {
  return sys_descriptor_flags(descriptor).error != EBADF;
}

}  // namespace

bool open_missing_standard_descriptors() {
  for (int descriptor = 0; descriptor <= 2; ++descriptor) {
    if (is_open(descriptor)) continue;
    // open gives the lowest free descriptor: this one, since every lower
    // one is open by now. Standard output is filled for reading only, so
    // that result lines with nowhere to go fail with a write error instead
    // of vanishing from a run that then reports success.
    const int flags = descriptor == 2 ? O_WRONLY : O_RDONLY;
    SysResult opened = sys_open("/dev/null", flags, 0);
    if (!opened.ok()) return false;
    if (opened.value != descriptor) {
      (void)sys_close(static_cast<int>(opened.value));
      return false;
    }
  }
  return true;
}

}  // namespace collect
