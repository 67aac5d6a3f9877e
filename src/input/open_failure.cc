/*
 * Maps the errno of a failed open in two independent ways: to the message number to report, and to
 * whether a read-only retry is worthwhile.
 */
#include "input/open_failure.h"

#include <cerrno>

#include "runtime/messages.h"

namespace collect {

int open_failure_message(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case EACCES:
    case EROFS:
      return kPermissionDenied;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kFileNameError;
    case ENXIO:
      return kNoSuchDevice;
    case EMFILE:
      return kTooManyOpenFiles;
    // EPERM lands here too, although open_refused_for_permission accepts it for the retry.
    default:
      return kOpenFailure;
  }
}

bool open_refused_for_permission(int error) {
  return error == EACCES || error == EROFS || error == EPERM;
}

}  // namespace collect
