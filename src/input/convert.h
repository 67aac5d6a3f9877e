// Conversion of one numeric field's text into its value. The field is read
// where it stands; nothing is allocated or copied beyond a small stack buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/messages.h"
#include "runtime/result.h"

namespace collect {

// [sign] digits, within -2147483648 ... 2147483647; anything else is 64.
Result<int32_t> convert_integer_field(const char* text, size_t length);

// A decimal number (exponent letters E, D, Q in either case, a sign-only
// exponent such as "1+5"), Inf/Infinity or NaN with an optional group; the
// correctly rounded binary64. Overflow and every other form are 64;
// underflow gives a zero of the field's sign. Independent of FTZ/DAZ.
Result<double> convert_real_field(const char* text, size_t length);

// A field with a point or an exponent letter read into an integer target:
// convert_real_field, then truncation toward zero; out of range gives
// -2147483648 (not a failure).
Result<int32_t> convert_real_field_to_integer(const char* text, size_t length);

}  // namespace collect
