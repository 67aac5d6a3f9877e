// The least work the job needs, for comparison: the data file read in
// large blocks, each record found with memchr and converted with bare
// std::from_chars, the weighted values kept column by column.
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Hands out the records of a file one by one.
class Records {
 public:
  explicit Records(const char* path) : fd_(::open(path, O_RDONLY)) {}
  ~Records() {
    if (fd_ >= 0) ::close(fd_);
  }

  // The next record without its LF; false at the end of the file.
  bool next(const char*& begin, const char*& end) {
    for (;;) {
      const char* lf = static_cast<const char*>(
          std::memchr(buffer_.data() + start_, '\n', filled_ - start_));
      if (lf != nullptr) {
        begin = buffer_.data() + start_;
        end = lf;
        start_ = static_cast<size_t>(lf - buffer_.data()) + 1;
        return true;
      }
      if (!refill()) return false;
    }
  }

 private:
  bool refill() {
    std::memmove(buffer_.data(), buffer_.data() + start_, filled_ - start_);
    filled_ -= start_;
    start_ = 0;
    if (filled_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
    ssize_t n = ::read(fd_, buffer_.data() + filled_, buffer_.size() - filled_);
    if (n <= 0) return false;
    filled_ += static_cast<size_t>(n);
    return true;
  }

  int fd_;
  std::vector<char> buffer_ = std::vector<char>(1 << 17);
  size_t start_ = 0;
  size_t filled_ = 0;
};

template <typename T>
T field(Records& records) {
  const char* begin = nullptr;
  const char* end = nullptr;
  T value{};
  if (records.next(begin, end)) std::from_chars(begin, end, value);
  return value;
}

}  // namespace

int main() {
  Records control("fort.333");
  const char* begin = nullptr;
  const char* end = nullptr;
  long counts[3] = {0, 0, 0};
  if (control.next(begin, end)) {
    for (long& count : counts) {
      while (begin < end && *begin == ' ') ++begin;
      begin = std::from_chars(begin, end, count).ptr;
    }
  }
  const long rows = counts[0];
  const long columns = counts[1] + counts[2];
  Records data("fort.1000");
  std::vector<double> values(rows > 0 && columns > 0 ? rows * columns : 0);
  double total = 0.0;
  for (long row = 0; row < rows; ++row) {
    (void)field<long>(data);
    const double weight = field<double>(data);
    for (long column = 0; column < columns; ++column)
      values[column * rows + row] = field<double>(data) * weight;
    total += weight;
  }
  for (long column = 0; column < columns; ++column) {
    double mean = 0.0;
    for (long row = 0; row < rows; ++row)
      mean += values[column * rows + row] / total;
    std::printf("%12.5E\n", mean);
  }
  return 0;
}
