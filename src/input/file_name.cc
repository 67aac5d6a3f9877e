#include "input/file_name.h"

#include <cstdio>
#include <cstring>

#include "runtime/messages.h"
#include "runtime/posix_io.h"

namespace collect {
namespace {

constexpr int kWorkingDirectorySize = 4096;
constexpr int kWorkingDirectoryTries = 5;

// Appends into a fixed buffer of kMaxFileName characters and remembers when
// the name would not fit.
class NameBuilder {
 public:
  explicit NameBuilder(char* out) : out_(out) { out_[0] = '\0'; }

  void append(const char* text, size_t length) {
    if (too_long_ || length > kMaxFileName - length_) {
      too_long_ = true;
      return;
    }
    std::memcpy(out_ + length_, text, length);
    length_ += length;
    out_[length_] = '\0';
  }
  void append(const char* text) { append(text, std::strlen(text)); }

  bool too_long() const { return too_long_; }

 private:
  char* out_;
  size_t length_ = 0;
  bool too_long_ = false;
};

// The working directory, or "./" when every attempt fails (for example when
// the directory has been removed or its name is too long).
const char* working_directory(char (&buffer)[kWorkingDirectorySize]) {
  for (int attempt = 0; attempt < kWorkingDirectoryTries; ++attempt) {
    if (sys_getcwd(buffer, sizeof buffer).ok()) return buffer;
  }
  return "./";
}

}  // namespace

int form_full_file_name(const char* value, char out[kMaxFileName + 1]) {
  out[0] = '\0';
  const char* begin = value;
  while (*begin == ' ') ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && end[-1] == ' ') --end;
  if (begin == end) return kFileNameError;

  // After the "~/" expansion the name is `home` followed by [begin, end).
  const char* home = "";
  if (end - begin >= 2 && begin[0] == '~' && begin[1] == '/') {
    const char* value_of_home = sys_environment_value("HOME");
    if (value_of_home != nullptr) home = value_of_home;
    ++begin;  // the "/" stays
  }
  const char first = home[0] != '\0' ? home[0] : begin[0];

  NameBuilder name(out);
  if (first != '/') {
    char buffer[kWorkingDirectorySize];
    const char* directory = working_directory(buffer);
    const size_t length = std::strlen(directory);
    name.append(directory, length);
    if (length == 0 || directory[length - 1] != '/') name.append("/", 1);
  }
  name.append(home);
  name.append(begin, static_cast<size_t>(end - begin));
  if (name.too_long()) {
    out[0] = '\0';
    return kFileNameError;
  }
  return 0;
}

int unit_file_name(int unit, char out[kMaxFileName + 1]) {
  char variable[32];
  std::snprintf(variable, sizeof variable, "FORT%d", unit);
  if (const char* value = sys_environment_value(variable)) {
    return form_full_file_name(value, out);
  }
  char default_name[32];
  std::snprintf(default_name, sizeof default_name, "fort.%d", unit);
  return form_full_file_name(default_name, out);
}

}  // namespace collect
