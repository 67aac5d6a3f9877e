// The limit of the job: the data file read in 8 KiB reads, as collect reads
// it, and every line end found, nothing converted. Whatever collect does on
// top of this is the cost of its numbers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

int main() {
  const int fd = ::open("fort.1000", O_RDONLY);
  if (fd < 0) return 1;
  static char buffer[8192];
  long lines = 0;
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
    lines += std::count(buffer, buffer + n, '\n');
  ::close(fd);
  std::printf("%ld\n", lines);
  return 0;
}
