// The listing of the active calls that follows an error or severe diagnostic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/signal_context.h"

namespace collect {

// Appended when the rows do not fit the buffer, and when a fault stops the
// walk of the call chain.
inline constexpr char kListingOverflowNote[] =
    "\nStack trace buffer overflow; further frames not shown.\n";
inline constexpr char kListingAbortedNote[] =
    "\nStack trace terminated abnormally.\n";

// Appends the listing to `buffer`, whose first `used` bytes hold the
// diagnostic line, within `capacity` bytes in all; returns the new length
// (no terminating NUL is counted; one is written when there is room). The
// listing keeps room for the longer note and a NUL; a row that does not fit
// is cut there and the overflow note follows. `context` is the signal's when
// the diagnostic comes from a caught signal, else nullptr. `anchor` is the
// entry address of the function that asks for the listing (report_diagnostic
// passes its own): the listing starts at that function's caller, or at the
// caller of stack_listing when `anchor` is 0 or not on the call chain. A listing requested while one
// is being built adds nothing. The brief table is the default; the switches
// FOR_ENABLE_VERBOSE_STACK_TRACE and TBK_ENABLE_VERBOSE_STACK_TRACE select
// the per-frame blocks, headed by the dump of a signal's machine context.
//
// The address shown for the first listed frame is that of its call
// instruction into the anchor function (when it is a direct call, else the
// return address); outer frames show their return addresses as the unwinder
// reports them, and the frame interrupted by a signal its exact address.
size_t stack_listing(char* buffer, size_t used, size_t capacity,
                     const SignalContext* context, uintptr_t anchor = 0);

}  // namespace collect
