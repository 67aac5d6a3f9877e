// The listing of the active calls that follows an error or severe diagnostic.
#pragma once

#include <cstddef>

#include "runtime/signal_context.h"

namespace collect {

inline constexpr size_t kDiagnosticBufferSize = 16384;

// Appends the listing to `buffer`, whose first `used` bytes hold the
// diagnostic line, within `capacity` bytes in all; returns the new length
// (no terminating NUL is counted). `context` is the signal's when the
// diagnostic comes from a caught signal, else nullptr. The listing starts at
// the caller of report_diagnostic. A listing requested while one is being
// built adds nothing.
size_t stack_listing(char* buffer, size_t used, size_t capacity,
                     const SignalContext* context);

}  // namespace collect
