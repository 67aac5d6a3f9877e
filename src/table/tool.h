// The collect-table program: the verbs on real files, the report on the
// standard streams and the exit status.
#pragma once

namespace collect::table {

// Runs the program with the arguments after its name; returns the exit
// status (0 done, 1 a problem in the data, 2 usage).
int run_tool(int count, const char* const* arguments);

}  // namespace collect::table
