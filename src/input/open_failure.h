// The message of a failed open of a unit's file.
#pragma once

namespace collect {

// The message number for the error number `error` of a failed open(2):
// ENOENT 29; EACCES, EROFS 9; ENOTDIR, ENAMETOOLONG 43; ENXIO 42; EMFILE 603;
// any other 30. Shared by the input units and the FOR_PRINT file.
int open_failure_message(int error);

// True when a failed open for writing is worth a second try for reading
// only: EACCES, EROFS or EPERM.
bool open_refused_for_permission(int error);

}  // namespace collect
