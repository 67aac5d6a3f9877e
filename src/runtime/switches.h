// On/off switches: environment variables that steer the run-time, read
// afresh each time they are consulted.
#pragma once

namespace collect {

// Longest value of a switch or of a path variable that is still honoured.
inline constexpr int kMaxSwitchLength = 260;

// On when the variable is set, not empty, at most kMaxSwitchLength characters
// long, and begins with t, T, y or Y or is all decimal digits with a value
// other than 0.
bool switch_is_on(const char* name);
// The same test on a value; nullptr (not set) is off.
bool switch_value_is_on(const char* value);

// The value of the variable when it is set, not empty and at most
// kMaxSwitchLength characters long; otherwise nullptr.
const char* bounded_environment_value(const char* name);

}  // namespace collect
