// Runs a program several times in a directory and reports its best wall
// time and its peak resident memory: `measure REPEATS DIR OUT PROGRAM`.
// Standard output of the program goes to the file OUT; the report is one
// line "<best seconds> <peak KiB> <exit status>".
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

double seconds_now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec * 1e-9;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s REPEATS DIR OUT PROGRAM\n", argv[0]);
    return 2;
  }
  const int repeats = std::atoi(argv[1]);
  double best = 1e30;
  long peak_kb = 0;
  int status = 0;
  for (int run = 0; run < repeats; ++run) {
    const double start = seconds_now();
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(argv[2]) != 0) _exit(126);
      int out = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0) _exit(126);
      execl(argv[4], argv[4], static_cast<char*>(nullptr));
      _exit(127);
    }
    int wait_status = 0;
    struct rusage usage = {};
    wait4(pid, &wait_status, 0, &usage);
    const double elapsed = seconds_now() - start;
    if (elapsed < best) best = elapsed;
    if (usage.ru_maxrss > peak_kb) peak_kb = usage.ru_maxrss;
    status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                    : 128 + WTERMSIG(wait_status);
  }
  std::printf("%.6f %ld %d\n", best, peak_kb, status);
  return 0;
}
