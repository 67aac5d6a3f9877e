// Keeping a signal out of an unfinished allocation: a signal that arrives
// while the run-time holds the heap is recorded and sent again when the heap
// routine returns, unless it keeps recurring at one instruction.
#pragma once

#include <ucontext.h>

namespace collect {

class SignalDeferral {
 public:
  // How many deferrals at an unchanged address are tolerated before the
  // signal is reported all the same.
  static constexpr long kRepeatLimit = 1000;

  // Called for a signal that arrived inside the heap routines. Records the
  // signal with the heap (runtime_defer_signal) and returns true when it is
  // to be deferred; returns false, with the record forgotten, once the
  // repeat count at one address had already reached the limit.
  bool defer(int signal_number, const ucontext_t* context);

 private:
  bool address_known_ = false;
  long long last_address_ = 0;
  // Deferrals that found the same address as the one before them; never
  // reset during a run.
  long repeat_count_ = 0;
};

}  // namespace collect
