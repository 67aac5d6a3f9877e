// What every connected unit shares: the unit number and file name that its
// diagnostics show, its descriptor, and the error number of its last failed
// system call.
#pragma once

namespace collect {

inline constexpr int kMaxFileName = 4096;
inline constexpr int kOutputUnitNumber = -1;

struct Unit {
  int number = 0;
  int descriptor = -1;
  // errno of the last failing system call of this unit; 0 when none is due.
  int saved_error = 0;
  // The full file name; empty while the unit has no name.
  char name[kMaxFileName + 1] = {};

  Unit() = default;
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;
  virtual ~Unit() = default;

  bool has_name() const { return name[0] != '\0'; }

  // Writes out output that the unit still holds. A failure is reported by the
  // unit itself (through report_statement_failure) and does not return.
  virtual void write_held_output() {}
  // True while the unit holds output that write_held_output would write;
  // the closing walk visits such units first.
  virtual bool holds_output() const { return false; }
  // Releases buffers the unit owns; called last by end_of_run_closing.
  virtual void release() {}
};

}  // namespace collect
