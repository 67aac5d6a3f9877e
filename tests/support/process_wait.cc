/*
 * Polls /proc, or retries an open, until another process reaches the wanted state, ends, or uses
 * up the time allowed. Each wait takes a monotonic start time and loops on elapsed_ms(), so a
 * timeout of zero fails without looking at the process. The waits hold no state between calls and
 * read the files afresh on each turn, since the process keeps running meanwhile.
 */
#include "support/process_wait.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "support/temp_dir.h"

namespace collect::support {
namespace {

// The state letter of /proc/<pid>/stat (after the parenthesised name), or
// '?' when the process is gone.
char process_state(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  // The name may itself contain blanks and parentheses, so the last ')' is the one that closes it.
  // In "42 (a) b) S 1" the state is two characters after that.
  size_t end = stat.rfind(')');
  if (end == std::string::npos || end + 2 >= stat.size()) return '?';
  return stat[end + 2];
}

// A zombie counts as ended: its /proc entry stays until the parent reaps it, so waiting for the
// entry to vanish could use up the whole timeout.
bool has_ended(pid_t pid) {
  char state = process_state(pid);
  return state == '?' || state == 'Z';
}

void pause_briefly() {
  struct timespec pause = {0, 2000000};  // 2 ms
  nanosleep(&pause, nullptr);
}

long elapsed_ms(const struct timespec& start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanosecond part may be negative and still add up: from 1.9 s to 2.1 s gives 1000 - 800 =
  // 200.
  return (now.tv_sec - start.tv_sec) * 1000 +
         (now.tv_nsec - start.tv_nsec) / 1000000;
}

// The signal mask of field `field` ("SigPnd:\t", ...) of a status text; 0
// when it has none.
uint64_t status_mask(const std::string& status, const char* field) {
  size_t at = status.find(field);
  if (at == std::string::npos) return 0;
  return std::stoull(status.substr(at + std::strlen(field), 16), nullptr, 16);
}

}  // namespace

bool wait_until_blocked_in_read(pid_t pid, long timeout_ms) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  std::string proc = "/proc/" + std::to_string(pid);
  while (elapsed_ms(start) < timeout_ms) {
    if (has_ended(pid)) return false;
    if (process_state(pid) == 'S') {
      std::string wchan = read_file(proc + "/wchan");
      std::string syscall = read_file(proc + "/syscall");
      bool in_read = syscall.rfind("0 ", 0) == 0;
      bool on_pipe = wchan.find("pipe") != std::string::npos;
      // Sampled twice, since the state and the channel are read apart.
      if ((in_read || on_pipe) && process_state(pid) == 'S') return true;
    }
    pause_briefly();
  }
  return false;
}

bool wait_until_catching(pid_t pid, int signal_number, long timeout_ms) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  // Signal n is bit n - 1, so 15 gives 0x4000. The number must be 1 to 64, and the 64-bit one is
  // needed for signals above 32.
  const uint64_t bit = uint64_t{1} << (signal_number - 1);
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (elapsed_ms(start) < timeout_ms) {
    std::string status = read_file(path);
    // Without this test a vanished status file would look like a signal not caught, since
    // status_mask() gives 0 for both.
    if (status.find("SigCgt:\t") == std::string::npos) return false;
    if ((status_mask(status, "SigCgt:\t") & bit) != 0) return true;
    if (has_ended(pid)) return false;
  }
  return false;
}

bool wait_until_delivered(pid_t pid, int signal_number, long timeout_ms) {
  const std::string path = "/proc/" + std::to_string(pid) + "/status";
  const uint64_t bit = uint64_t{1} << (signal_number - 1);
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (elapsed_ms(start) < timeout_ms) {
    // Tested before the masks are read, because an empty status text gives 0, which would pass for
    // delivered.
    if (has_ended(pid)) return false;
    std::string status = read_file(path);
    // The thread's own pending set and the one the process shares.
    uint64_t pending =
        status_mask(status, "SigPnd:\t") | status_mask(status, "ShdPnd:\t");
    if ((pending & bit) == 0) return true;
    pause_briefly();
  }
  return false;
}

int open_fifo_writer(const std::string& path, pid_t pid, long timeout_ms) {
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (elapsed_ms(start) < timeout_ms) {
    // Without O_NONBLOCK this open would block until a reader came, beyond the reach of the
    // timeout. With it, a pipe without a reader gives ENXIO, the one error worth retrying. The
    // flag is cleared afterwards so that writes to a full pipe wait. The caller owns the
    // descriptor.
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      int flags = ::fcntl(fd, F_GETFL);
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      return fd;
    }
    // The order matters: has_ended() opens files itself and may overwrite errno.
    if (errno != ENXIO || has_ended(pid)) return -1;
    pause_briefly();
  }
  return -1;
}

}  // namespace collect::support
