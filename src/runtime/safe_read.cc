#include "runtime/safe_read.h"

#include <errno.h>
#include <sys/uio.h>
#include <unistd.h>

namespace collect {
namespace {

// Fallback where process_vm_readv is not permitted: a write from the
// address into a pipe fails with EFAULT instead of faulting. Only small
// sizes are asked for, far below the pipe's capacity.
bool read_through_pipe(const void* address, void* out, size_t size) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  bool ok = write(ends[1], address, size) == static_cast<ssize_t>(size) &&
            read(ends[0], out, size) == static_cast<ssize_t>(size);
  close(ends[0]);
  close(ends[1]);
  return ok;
}

}  // namespace

// Calls the system directly, not through posix_io.h: see the note there.
bool read_memory_safely(const void* address, void* out, size_t size) {
  if (address == nullptr) return false;
  iovec local{out, size};
  iovec remote{const_cast<void*>(address), size};
  int saved_errno = errno;
  ssize_t copied = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  bool ok;
  if (copied == static_cast<ssize_t>(size)) {
    ok = true;
  } else if (copied < 0 && errno == EFAULT) {
    ok = false;
  } else {
    ok = read_through_pipe(address, out, size);
  }
  errno = saved_errno;
  return ok;
}

}  // namespace collect
