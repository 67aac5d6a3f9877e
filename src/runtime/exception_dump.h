// The dump of a caught signal's information and machine context that
// FOR_DUMP_EXCEPTION_INFO asks for.
#pragma once

#include <signal.h>
#include <ucontext.h>

#include <cstdio>

namespace collect {

// Writes the dump to `stream` with the stdio library and flushes it, so that
// it precedes the diagnostic that follows on another stream. `info` and
// `context` may be null; their parts of the dump are then left out.
void write_exception_dump(std::FILE* stream, int signal_number,
                          const siginfo_t* info, const ucontext_t* context);

}  // namespace collect
