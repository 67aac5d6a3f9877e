// The output unit: result lines to standard output or to the FOR_PRINT file.
#pragma once

namespace collect {

// One write statement: connects the output unit on its first call, then
// writes the result line of `value` with the unit's terminator. Every
// failure ends the run through report_statement_failure.
void write_result_line(double value);

}  // namespace collect
