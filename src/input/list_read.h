// The free-form (list-directed) read statement.
#pragma once

#include <cstddef>
#include <cstdint>

namespace collect {

enum class TargetType { kInteger32, kReal64 };

struct ReadTarget {
  TargetType type;
  void* place;  // int32_t* or double*
};

inline ReadTarget integer_target(int32_t* place) {
  return ReadTarget{TargetType::kInteger32, place};
}
inline ReadTarget real_target(double* place) {
  return ReadTarget{TargetType::kReal64, place};
}

// One read statement on `unit` with `count` targets (count >= 1). Connects
// the unit on its first statement. Every failure ends the run through
// report_statement_failure and does not return.
void list_read(int unit, const ReadTarget* targets, size_t count);

// `count` statements on `unit`, one after another, each with the single
// binary64 target places[i]: list_read(unit, &target, 1) for each in turn,
// with the statement's entry and exit paid once for all of them. A failure
// ends the run in the statement where it occurs, as list_read's do.
void list_read_reals(int unit, double* places, size_t count);

}  // namespace collect
