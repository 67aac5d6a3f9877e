// The x86-64 floating-point control register MXCSR.
#pragma once

#include <xmmintrin.h>

namespace collect {

inline constexpr unsigned kFlushToZero = 0x8000;
inline constexpr unsigned kDenormalsAreZero = 0x40;

inline unsigned read_float_mode() { return _mm_getcsr(); }
inline void write_float_mode(unsigned mxcsr) { _mm_setcsr(mxcsr); }

// Sets flush-to-zero and denormals-are-zero, keeping every other bit.
inline void enable_flush_to_zero() {
  write_float_mode(read_float_mode() | kFlushToZero | kDenormalsAreZero);
}

// Puts the mode found at construction back when it goes out of scope.
class SavedFloatMode {
 public:
  SavedFloatMode() : saved_(read_float_mode()) {}
  ~SavedFloatMode() { write_float_mode(saved_); }
  SavedFloatMode(const SavedFloatMode&) = delete;
  SavedFloatMode& operator=(const SavedFloatMode&) = delete;

 private:
  unsigned saved_;
};

}  // namespace collect
