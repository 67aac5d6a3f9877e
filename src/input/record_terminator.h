// What ends a record of a file, and the FOR_FMT_TERMINATOR setting.
#pragma once

#include "runtime/result.h"

namespace collect {

enum class RecordTerminator { kLF, kCR, kCRLF };

}  // namespace collect
