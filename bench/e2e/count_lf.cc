// The floor of every reader: the data file read in large blocks and its LF
// bytes counted, nothing converted.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

int main() {
  int fd = ::open("fort.1000", O_RDONLY);
  if (fd < 0) return 1;
  std::vector<char> buffer(1 << 17);
  long lines = 0;
  for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
    lines += std::count(buffer.data(), buffer.data() + n, '\n');
  ::close(fd);
  std::printf("%ld\n", lines);
  return 0;
}
