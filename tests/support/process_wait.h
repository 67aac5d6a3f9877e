// Waiting, without fixed sleeps, until a program under test reaches a state
// that a test aims a signal at: blocked in a read from a pipe or named pipe,
// catching a signal, or past the delivery of one.
#pragma once

#include <sys/types.h>

#include <string>

namespace collect::support {

// True once `pid` sleeps in read(2) on a pipe: state 'S', and the kernel
// reports the read system call (number 0) or a pipe-reading wait channel.
// False when it ends or `timeout_ms` passes first.
bool wait_until_blocked_in_read(pid_t pid, long timeout_ms = 30000);

// True once `signal_number` is no longer pending for `pid` (its handler has
// been entered, or it was never sent), by the pending-signal masks of
// /proc/<pid>/status; false when the process ends or `timeout_ms` passes
// first.
bool wait_until_delivered(pid_t pid, int signal_number,
                          long timeout_ms = 20000);

// True once `pid` catches `signal_number` (its handler is installed), by
// the caught-signal mask of /proc/<pid>/status; false when the process ends
// or `timeout_ms` passes first. Polled without pauses: the start-up that
// follows the installation is short.
bool wait_until_catching(pid_t pid, int signal_number, long timeout_ms = 20000);

// Opens the writing end of the named pipe at `path` once `pid` has opened
// its reading end; -1 when the process ends or `timeout_ms` passes first.
int open_fifo_writer(const std::string& path, pid_t pid,
                     long timeout_ms = 30000);

}  // namespace collect::support
