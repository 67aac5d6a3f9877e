#include "input/open_failure.h"

#include <cerrno>

namespace collect {

int open_failure_message(int error) {
  switch (error) {
    case ENOENT:
      return 29;
    case EACCES:
    case EROFS:
      return 9;
    case ENOTDIR:
    case ENAMETOOLONG:
      return 43;
    case ENXIO:
      return 42;
    case EMFILE:
      return 603;
    default:
      return 30;
  }
}

bool open_refused_for_permission(int error) {
  return error == EACCES || error == EROFS || error == EPERM;
}

}  // namespace collect
