// The hex dump of an interrupted machine context that heads the verbose
// listing of a caught signal.
#pragma once

#include <ucontext.h>

#include "runtime/bounded_text.h"

namespace collect {

// Appends the dump of `context`: its signal stack, general registers, the
// floating-point state it points to (when it points to one), the in-memory
// copy of that state, and its flags and link. Values are upper-case
// hexadecimal with leading zeros.
void append_context_dump(BoundedText& out, const ucontext_t& context);

}  // namespace collect
