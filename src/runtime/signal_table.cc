/*
 * Maps a signal number and the machine state saved with it to a message and a way of ending the
 * run. SIGSEGV is split by the byte at the interrupted instruction and SIGFPE by the trap number;
 * the other cases are fixed. It only chooses: reporting and ending are left to the caller.
 */
#include "runtime/signal_table.h"

#include "runtime/messages.h"
#include "runtime/safe_read.h"

namespace collect {
namespace {

bool interrupted_at_bounds_check(const ucontext_t* context) {
  if (context == nullptr) return false;
  const void* address =
      reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]);
  unsigned char first_byte = 0;
  // The read comes first because the instruction pointer itself may be bad, as after a jump
  // through a wild pointer; first_byte counts only if it succeeds.
  return read_memory_safely(address, &first_byte, 1) &&
         first_byte == kBoundsCheckOpcode;
}

SignalOutcome floating_point_outcome(const siginfo_t* info,
                                     const ucontext_t* context) {
  // Without a context there is no trap number to read, and assuming 0 would mean a divide error.
  if (info == nullptr || context == nullptr) {
    return {kFloatingPointException, SignalEnding::kAbort};
  }
  switch (context->uc_mcontext.gregs[REG_TRAPNO]) {
    case kTrapDivideError:
      return {kIntegerDivideByZero, SignalEnding::kMessageStatus};
    case kTrapOverflow:
      return {kIntegerOverflow, SignalEnding::kMessageStatus};
    default:
      return {kFloatingPointException, SignalEnding::kAbort};
  }
}

}  // namespace

SignalOutcome choose_signal_outcome(int signal_number, const siginfo_t* info,
                                    const ucontext_t* context) {
  switch (signal_number) {
    case SIGINT:
      return {kProcessInterrupted, SignalEnding::kStatusOne};
    case SIGTERM:
      return {kProcessKilled, SignalEnding::kStatusOne};
    case SIGQUIT:
      return {kProcessQuit, SignalEnding::kAbort};
    case SIGABRT:
      return {kAbortTrap, SignalEnding::kAbort};
    case SIGILL:
      return {kIllegalInstruction, SignalEnding::kMessageStatus};
    case SIGSEGV:
      return {interrupted_at_bounds_check(context) ? kArrayIndexOutOfBounds
                                                   : kSegmentationFault,
              SignalEnding::kMessageStatus};
    case SIGFPE:
      return floating_point_outcome(info, context);
    default:
      // Not one of the caught signals; reported like an unexpected fault.
      return {kSegmentationFault, SignalEnding::kMessageStatus};
  }
}

}  // namespace collect
