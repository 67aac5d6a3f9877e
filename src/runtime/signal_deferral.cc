/*
 * Compares each deferred signal's instruction address with the previous one, to stop endless
 * deferral.
 */
#include "runtime/signal_deferral.h"

#include "runtime/heap.h"

namespace collect {

bool SignalDeferral::defer(int signal_number, const ucontext_t* context) {
  runtime_defer_signal(signal_number);
  if (context == nullptr) {
    address_known_ = false;
    return true;
  }
  long long address = context->uc_mcontext.gregs[REG_RIP];
  if (address_known_ && address == last_address_) {
    long before = repeat_count_++;
    // Only adjacent matches count: from a fresh object, arrivals 1 to 1001 at one address are
    // deferred, 1002 is not.
    if (before >= kRepeatLimit) {
      runtime_defer_signal(0);
      return false;
    }
  }
  address_known_ = true;
  last_address_ = address;
  return true;
}

}  // namespace collect
