#include "runtime/switches.h"

#include <cstring>

#include "runtime/posix_io.h"

namespace collect {
namespace {

bool is_bounded(const char* value) {
  if (value == nullptr || value[0] == '\0') return false;
  return std::strlen(value) <= static_cast<size_t>(kMaxSwitchLength);
}

}  // namespace

bool switch_value_is_on(const char* value) {
  if (!is_bounded(value)) return false;
  char first = value[0];
  if (first == 't' || first == 'T' || first == 'y' || first == 'Y') {
    return true;
  }
  // All digits, and at least one of them not 0: the value is not zero, however
  // many digits there are.
  bool nonzero = false;
  for (const char* c = value; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    if (*c != '0') nonzero = true;
  }
  return nonzero;
}

bool switch_is_on(const char* name) {
  return switch_value_is_on(sys_environment_value(name));
}

const char* bounded_environment_value(const char* name) {
  const char* value = sys_environment_value(name);
  return is_bounded(value) ? value : nullptr;
}

}  // namespace collect
