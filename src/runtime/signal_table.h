// Which message a caught signal is reported with, and how the run ends.
#pragma once

#include <signal.h>
#include <ucontext.h>

namespace collect {

enum class SignalEnding {
  kStatusOne,      // closing, exit status 1
  kAbort,          // closing, abort by SIGABRT
  kMessageStatus,  // severe: the diagnostic ends the run with its number
};

struct SignalOutcome {
  int message = 0;
  SignalEnding ending = SignalEnding::kMessageStatus;
};

// The first byte of an instruction that marks a failed bounds check.
inline constexpr unsigned char kBoundsCheckOpcode = 0x62;

// The processor trap numbers that the kernel saves with a context.
inline constexpr long kTrapDivideError = 0;
inline constexpr long kTrapOverflow = 4;

// The outcome for one of the caught signals. For SIGSEGV the first byte at
// the interrupted instruction address is read safely (an unreadable address
// counts as not 0x62); for SIGFPE the saved trap number decides, and with no
// information or no context the message is 75.
SignalOutcome choose_signal_outcome(int signal_number, const siginfo_t* info,
                                    const ucontext_t* context);

}  // namespace collect
