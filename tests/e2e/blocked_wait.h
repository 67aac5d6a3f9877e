// Waiting, without fixed sleeps, until a program under test blocks in a read
// from a pipe or named pipe, so that a signal sent then finds it there.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace collect::e2e {

namespace detail_wait {

inline std::string read_small_file(const std::string& path) {
  std::string content;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return content;
  char buffer[512];
  ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) content.assign(buffer, static_cast<size_t>(n));
  ::close(fd);
  return content;
}

// The state letter of /proc/<pid>/stat (after the parenthesised name), or
// '?' when the process is gone.
inline char process_state(pid_t pid) {
  std::string stat = read_small_file("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  if (end == std::string::npos || end + 2 >= stat.size()) return '?';
  return stat[end + 2];
}

inline void pause_briefly() {
  struct timespec pause = {0, 2000000};  // 2 ms
  nanosleep(&pause, nullptr);
}

inline long elapsed_ms(const struct timespec& start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - start.tv_sec) * 1000 +
         (now.tv_nsec - start.tv_nsec) / 1000000;
}

}  // namespace detail_wait

// True once `pid` sleeps in read(2) on a pipe: state 'S', and the kernel
// reports the read system call (number 0) or a pipe-reading wait channel.
// False when it ends or `timeout_ms` passes first.
inline bool wait_until_blocked_in_read(pid_t pid, long timeout_ms = 30000) {
  using namespace detail_wait;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  std::string proc = "/proc/" + std::to_string(pid);
  while (elapsed_ms(start) < timeout_ms) {
    char state = process_state(pid);
    if (state == '?' || state == 'Z') return false;
    if (state == 'S') {
      std::string wchan = read_small_file(proc + "/wchan");
      std::string syscall = read_small_file(proc + "/syscall");
      bool in_read = syscall.rfind("0 ", 0) == 0;
      bool on_pipe = wchan.find("pipe") != std::string::npos;
      // Sampled twice, since the state and the channel are read apart.
      if ((in_read || on_pipe) && process_state(pid) == 'S') return true;
    }
    pause_briefly();
  }
  return false;
}

// Opens the writing end of the named pipe at `path` once `pid` has opened
// its reading end; -1 when the process ends or `timeout_ms` passes first.
inline int open_fifo_writer(const std::string& path, pid_t pid,
                            long timeout_ms = 30000) {
  using namespace detail_wait;
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (elapsed_ms(start) < timeout_ms) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
      int flags = ::fcntl(fd, F_GETFL);
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
      return fd;
    }
    if (errno != ENXIO) return -1;
    char state = process_state(pid);
    if (state == '?' || state == 'Z') return -1;
    pause_briefly();
  }
  return -1;
}

}  // namespace collect::e2e
