// Runs several programs in turn on the same files, REPEATS rounds of one
// run each (A B C A B C ...), so that a change in the machine's load falls on
// all of them alike: `paired_measure REPEATS DIR PROGRAM...`. One untimed
// round comes first, to bring the files into the page cache. Program k's
// standard output goes to DIR/out.k. One line per program:
// "<median seconds> <peak KiB> <exit status>".
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double seconds_now() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) +
         static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Tally {
  std::vector<double> seconds;
  long peak_kb = 0;
  int status = 0;
};

// One run of `program` in `dir` with standard output on `out`.
void run_once(const char* dir, const std::string& out, const char* program,
              Tally* tally, bool timed) {
  const double start = seconds_now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir) != 0) _exit(126);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  int wait_status = 0;
  struct rusage usage = {};
  if (pid < 0 || wait4(pid, &wait_status, 0, &usage) < 0) {
    tally->status = 125;
    return;
  }
  const double elapsed = seconds_now() - start;
  if (timed) tally->seconds.push_back(elapsed);
  tally->peak_kb = std::max(tally->peak_kb, usage.ru_maxrss);
  const int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status)
                                            : 128 + WTERMSIG(wait_status);
  if (status != 0) tally->status = status;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  return values.size() % 2 != 0 ? values[middle]
                                : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s REPEATS DIR PROGRAM...\n", argv[0]);
    return 2;
  }
  const int repeats = std::atoi(argv[1]);
  const char* dir = argv[2];
  const int programs = argc - 3;
  std::vector<Tally> tallies(programs);
  for (int round = 0; round <= repeats; ++round) {
    for (int k = 0; k < programs; ++k) {
      const std::string out = std::string(dir) + "/out." + std::to_string(k);
      run_once(dir, out, argv[3 + k], &tallies[k], round > 0);
    }
  }
  for (const Tally& tally : tallies)
    std::printf("%.6f %ld %d\n", median(tally.seconds), tally.peak_kb,
                tally.status);
  return 0;
}
