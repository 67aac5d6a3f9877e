// The small files of a fuzz run, written and read whole.
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>

namespace collect::fuzz {

// Creates or truncates `path` and writes `size` bytes; false when the file
// cannot be opened or the write falls short.
inline bool write_whole_file(const std::string& path, const void* data,
                             size_t size, mode_t mode = 0644) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (fd < 0) return false;
  bool whole =
      size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size);
  ::close(fd);
  return whole;
}

// The content of `path`; empty when it cannot be opened.
inline std::string read_whole_file(const std::string& path) {
  std::string content;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return content;
  char buffer[8192];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return content;
}

}  // namespace collect::fuzz
