#include "runtime/signal_table.h"

#include "runtime/safe_read.h"

namespace collect {
namespace {

bool interrupted_at_bounds_check(const ucontext_t* context) {
  if (context == nullptr) return false;
  const void* address =
      reinterpret_cast<const void*>(context->uc_mcontext.gregs[REG_RIP]);
  unsigned char first_byte = 0;
  return read_memory_safely(address, &first_byte, 1) &&
         first_byte == kBoundsCheckOpcode;
}

SignalOutcome floating_point_outcome(const siginfo_t* info,
                                     const ucontext_t* context) {
  if (info == nullptr || context == nullptr) {
    return {75, SignalEnding::kAbort};
  }
  switch (context->uc_mcontext.gregs[REG_TRAPNO]) {
    case kTrapDivideError:
      return {71, SignalEnding::kMessageStatus};
    case kTrapOverflow:
      return {70, SignalEnding::kMessageStatus};
    default:
      return {75, SignalEnding::kAbort};
  }
}

}  // namespace

SignalOutcome choose_signal_outcome(int signal_number, const siginfo_t* info,
                                    const ucontext_t* context) {
  switch (signal_number) {
    case SIGINT:
      return {69, SignalEnding::kStatusOne};
    case SIGTERM:
      return {78, SignalEnding::kStatusOne};
    case SIGQUIT:
      return {79, SignalEnding::kAbort};
    case SIGABRT:
      return {76, SignalEnding::kAbort};
    case SIGILL:
      return {168, SignalEnding::kMessageStatus};
    case SIGSEGV:
      return {interrupted_at_bounds_check(context) ? 154 : 174,
              SignalEnding::kMessageStatus};
    case SIGFPE:
      return floating_point_outcome(info, context);
    default:
      // Not one of the caught signals; reported like an unexpected fault.
      return {174, SignalEnding::kMessageStatus};
  }
}

}  // namespace collect
