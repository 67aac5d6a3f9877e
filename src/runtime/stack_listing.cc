#include "runtime/stack_listing.h"

namespace collect {

// Placeholder until the unwinder walk is built: no rows.
size_t stack_listing(char*, size_t used, size_t, const SignalContext*) {
  return used;
}

}  // namespace collect
