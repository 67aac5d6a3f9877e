// The scan of a real field's decimal number: sign, significant digits, point
// and exponent gathered in a single pass that also finds where the number
// stops. The common numbers take a 16-byte window inline
// (scan_common_decimal), a short record that holds a plain number and
// nothing else can be read as one word (scan_short_decimal); every number
// is read by scan_decimal, out of line.
#pragma once

#include <algorithm>
#include <cstdint>

#include "input/hot_path.h"
#include "input/number_text.h"

namespace collect {

// Exponents saturate here: far beyond every range, and far enough from the
// int64 limits that the count of fraction digits of any field that fits in
// memory can be taken from it.
inline constexpr int64_t kSaturatedExponent = 1'000'000'000'000'000;

// The rest of a significand whose digits no longer all fit, from `p` (in the
// integer part unless `in_fraction`) to its end, one digit at a time: the
// digits held so far extended to the first kHeldDigits significant ones, and
// those further, each counted. Out of line and by value, so that the common
// scan keeps its digits in registers.
struct SignificandTail {
  const char* end;
  uint64_t digits;
  int64_t fraction_digits;  // of the tail
  int64_t dropped;
  bool truncated;
};
COLLECT_HOT_PATH SignificandTail gather_long_significand(const char* p,
                                                         const char* end,
                                                         bool in_fraction,
                                                         uint64_t digits);

// An exponent of more digits than the common one: the rest of the digits at
// `p`, added to `value` and saturated; their end and the exponent. By value,
// so that the common scan keeps its exponent in a register.
struct ExponentTail {
  const char* end;
  int64_t value;
};
ExponentTail read_long_exponent(const char* p, const char* end, int64_t value);

// The exponent at `p` (before `end`), where the significand stopped: a
// letter E, D or Q in either case with an optional sign and any number of
// digits (none means 0), or a sign directly followed by digits ("1+5"); or
// nothing, which leaves *exponent 0. Returns where the number stops, or
// nullptr for a letter and a sign without digits.
__attribute__((always_inline)) inline const char* scan_exponent(
    const char* p, const char* end, int64_t* exponent) {
  *exponent = 0;
  // Most numbers have no exponent: one test of the byte after them.
  if (p == end || !may_start_exponent(*p)) [[likely]]
    return p;
  // Of the bytes that may start one, the two signs lie below every letter,
  // the lowest of which is 'D'.
  static_assert('+' < 'D' && '-' < 'D');
  const bool letter = *p > '-';
  // Most exponents written with a letter have a sign and two digits.
  if (letter && end - p >= 5) {
    const unsigned tens = digit_value(p[2]);
    const unsigned ones = digit_value(p[3]);
    if ((p[1] == '+' || p[1] == '-') && tens <= 9 && ones <= 9 &&
        digit_value(p[4]) > 9) {
      const int64_t value = tens * 10 + ones;
      *exponent = p[1] == '-' ? -value : value;
      return p + 4;
    }
  }
  const char* sign = p + letter;
  const bool has_sign = sign < end && (*sign == '+' || *sign == '-');
  const char* digits = sign + has_sign;
  const bool has_digits = digits < end && is_digit(*digits);
  // A letter alone means 0; a sign needs digits after it.
  if (!has_digits) return letter && !has_sign ? digits : letter ? nullptr : p;
  int64_t value = 0;
  p = digits;
  while (p < end && is_digit(*p) && value < 10000) {
    value = value * 10 + digit_value(*p++);
  }
  if (p < end && is_digit(*p)) [[unlikely]] {
    ExponentTail tail = read_long_exponent(p, end, value);
    p = tail.end;
    value = tail.value;
  }
  *exponent = has_sign && *sign == '-' ? -value : value;
  return p;
}

// Reads [sign] significand [exponent] at `start` (before `end`): the
// significand is digits with at most one "." among or around them, at least
// one digit; the exponent is as scan_exponent reads it. Stores the number in
// *out and returns where it stops, the first character that is not part of
// it; the caller decides whether the field ends there. nullptr when the text
// there is no such number (no digit, a letter and a sign without digits).
// Bytes up to `readable_end` (>= end) may be loaded; those from `end` on are
// never used. A digit or eight at a time, for every number.
COLLECT_HOT_PATH const char* scan_decimal(const char* start, const char* end,
                                          const char* readable_end,
                                          DecimalNumber* out);

// How the exponent of a number that one of the scans here read was written,
// told from the number and from where the scan stopped: none; the letter E
// (either case) with digits, the form most programs write; or one of the
// other forms collect reads: the letter D or Q, a sign alone ("1+5") or a
// letter without digits ("1.5e", an exponent of 0). Nothing is added to
// the scans for it: the exponent is what lies between the significand's
// end and the stop.
enum class ExponentForm { kNone, kLetterE, kOther };
inline ExponentForm exponent_form(const DecimalNumber& number,
                                  const char* stop) {
  if (stop == number.significand_end) return ExponentForm::kNone;
  const char letter = *number.significand_end;
  return (letter == 'e' || letter == 'E') && is_digit(stop[-1])
             ? ExponentForm::kLetterE
             : ExponentForm::kOther;
}

// The fraction digits that follow the 15 held when they fill a 16-byte
// window, at `p`: up to four more held (19 in all), any further ones counted
// by the long tail. Adds to *digits and *power (less one for each fraction
// digit, plus one for each not held) and returns where the significand ends
// and whether non-zero digits were not held.
struct SignificandRest {
  const char* end;
  bool truncated;
};
__attribute__((always_inline)) inline SignificandRest take_rest_of_fraction(
    const char* p, const char* end, uint64_t* digits, int64_t* power) {
  const char* first = p;
  uint64_t d = *digits;
  static_assert(kHeldDigits - 15 == 4, "four digits after a full window");
  if (end - p >= 4) [[likely]] {
    // No bound to check: each of the four bytes is a digit or ends the run.
    // Written out: a loop takes about 20 instructions a number more.
    const unsigned v0 = digit_value(p[0]);
    const unsigned v1 = digit_value(p[1]);
    const unsigned v2 = digit_value(p[2]);
    const unsigned v3 = digit_value(p[3]);
    if (v0 <= 9) {
      if (v1 <= 9) {
        if (v2 <= 9) {
          if (v3 <= 9) {
            // All four: their own value first, then one product, so that
            // the held digits' chain waits for one multiplication, not four.
            d = d * 10000 +
                static_cast<uint64_t>(((v0 * 10 + v1) * 10 + v2) * 10) + v3;
            p += 4;
          } else {
            d = ((d * 10 + v0) * 10 + v1) * 10 + v2;
            p += 3;
          }
        } else {
          d = (d * 10 + v0) * 10 + v1;
          p += 2;
        }
      } else {
        d = d * 10 + v0;
        p += 1;
      }
    }
  } else {
    for (; p < end && is_digit(*p); ++p) d = d * 10 + digit_value(*p);
  }
  *digits = d;
  *power -= p - first;
  if (p - first < kHeldDigits - 15 || p == end || !is_digit(*p)) [[likely]]
    return {p, false};
  SignificandTail tail = gather_long_significand(p, end, true, *digits);
  *digits = tail.digits;
  *power += tail.dropped - tail.fraction_digits;
  return {tail.end, tail.truncated};
}

// Where the zeros at p end (at `end` at the latest). Their count varies from
// value to value, so up to 15 of them are counted from one load, not one at
// a time.
__attribute__((always_inline)) inline const char* skip_zeros(
    const char* p, const char* end, const char* readable_end) {
  if (readable_end - p >= 16) [[likely]] {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const unsigned zeros = static_cast<unsigned>(_mm_movemask_epi8(
                               _mm_cmpeq_epi8(bytes, _mm_set1_epi8('0')))) &
                           lanes_in_field(p, end);
    const int run = __builtin_ctz(~zeros);
    if (run < 16) [[likely]]
      return p + run;
    p += 16;
  }
  while (p < end && *p == '0') ++p;
  return p;
}

// scan_decimal for the numbers of nearly every field, with at least 16
// readable bytes from the start of the significand on: the same number and
// the same end where it gives one, else nullptr, which leaves the number to
// scan_decimal (no digit, fewer readable bytes, a letter and a sign without
// digits).
//
// The significand's first 16 bytes come in one load: where its digits and
// its point lie comes from one mask, and its value from the digits with the
// integer part moved one byte on, over the point, so that up to 15 digits
// stand side by side (a fraction that starts with zeros is loaded from its
// first significant digit). A fraction that runs past those 16 bytes goes on
// a digit at a time: at most four more are held. An integer part of 16
// digits or more goes on from the window's sixteenth digit by the long
// tail, out of line, not from its start again.
__attribute__((always_inline)) inline const char* scan_common_decimal(
    const char* start, const char* end, const char* readable_end,
    DecimalNumber* out) {
  const char* p = start;
  // Without a branch: files mix signed and unsigned values at random.
  const bool negative = *p == '-';
  p += negative || *p == '+';
  const char* const significand = p;
  // Leading zeros are skipped, so that every digit held is significant.
  while (p < end && *p == '0') ++p;
  const bool fraction_only = p < end && *p == '.';
  // Zeros after the point only move it; the window starts after them.
  int64_t power = 0;
  if (fraction_only) {
    const char* fraction = ++p;
    p = skip_zeros(p, end, readable_end);
    power = fraction - p;
  }
  if (readable_end - p < 16) [[unlikely]]
    return nullptr;
  const SixteenLanes window = sixteen_lanes(p, end);
  // The integer part (or, after a leading point, the fraction): at most 15
  // digits move on one lane; a sixteenth means a longer run.
  const int run = window.leading_digits;
  const bool point = !fraction_only && window.point_at(run);
  const int fraction_from = run + point;
  const int window_end =
      point ? fraction_from + window.leading_digits_from(fraction_from) : run;
  const bool goes_on = window_end == 16;
  // The window's value holds its first digit as 10^14: times 10^(moved - 15)
  // it is the number, and after a leading point the zeros skipped lower that
  // power further.
  const int moved = run < 15 ? run : 15;
  power += (fraction_only ? 0 : moved) - 15;
  uint64_t digits;
  const char* significand_end = p + window_end;
  bool truncated = false;
  if (goes_on && !point && !fraction_only) [[unlikely]] {
    // An integer part that fills the window: its first 15 digits held, the
    // rest of the significand from the sixteenth on.
    const SignificandTail tail =
        gather_long_significand(p + 15, end, false, window.value(15, 15));
    digits = tail.digits;
    power += tail.dropped - tail.fraction_digits;
    significand_end = tail.end;
    truncated = tail.truncated;
  } else if (goes_on) {
    // 15 digits held and the window full: the fraction may go on past it
    // (past the sixteenth digit, which did not move, when no point did).
    // Their end is known here (the window's end, or its fifteenth byte),
    // so their value does not wait for the search of it.
    digits = point ? window.value(run, 16) : window.value(15, 15);
    const SignificandRest rest =
        take_rest_of_fraction(p + (point ? 16 : 15), end, &digits, &power);
    significand_end = rest.end;
    truncated = rest.truncated;
  } else {
    // Without a point the digits end at `moved`: a sixteenth stays behind.
    digits = window.value(moved, point ? window_end : moved);
    if (window_end == 0 && significand_end - significand == fraction_only)
        [[unlikely]]
      return nullptr;  // no digit: scan_decimal decides
  }
  int64_t exponent;
  const char* stop = scan_exponent(significand_end, end, &exponent);
  if (stop == nullptr) [[unlikely]]
    return nullptr;
  out->digits = digits;
  out->power = power + exponent;
  out->significand = significand;
  out->significand_end = significand_end;
  out->end = stop;
  out->negative = negative;
  out->truncated = truncated;
  return stop;
}

// The first k bytes of a word as 0xFF and the others as 0, for k from 0 to
// 8: taken from a table, as a shift by a count that varies costs more and
// one of 64 bits is not defined.
inline constexpr uint64_t kFirstBytes[9] = {
    0,           0xFF,         0xFFFF,         0xFFFFFF,
    0xFFFFFFFF,  0xFFFFFFFFFF, 0xFFFFFFFFFFFF, 0xFFFFFFFFFFFFFF,
    ~uint64_t{0}};

// The number of a record of `length` bytes at `start` (16 bytes readable)
// that holds a short number and nothing else: up to 8 bytes of an optional
// sign, then digits with at most one point among them and one digit at
// least. True and the number in *out, as scan_common_decimal gives it (the
// same value of digits × 10^power; the digits held as the first of eight,
// followed by zeros); false for every other record (longer, empty, an
// exponent, a blank, a CR), which that scan reads.
//
// Where the digits and the point lie comes from one load of lanes; the
// digits' values from one word with the point taken out, so that they
// stand side by side, combined by eight_values_number.
__attribute__((always_inline)) inline bool scan_short_decimal(
    const char* start, size_t length, DecimalNumber* out) {
  if (length - 1 >= 8) return false;  // also an empty record
  const SixteenLanes lanes = sixteen_lanes(start, start + length);
  const bool negative = start[0] == '-';
  const int sign = negative || start[0] == '+';
  const unsigned points = lanes.point_mask;
  if ((lanes.digit_mask | points | static_cast<unsigned>(sign)) !=
          (1u << length) - 1 ||
      (points & (points - 1)) != 0 || lanes.digit_mask == 0)
    return false;
  // Counted from the sign's end: the bytes, and the point's place (the
  // bytes' end when there is none).
  const int count = static_cast<int>(length) - sign;
  const bool has_point = points != 0;
  const int point = has_point ? __builtin_ctz(points) - sign : count;
  // The bits of '0' taken away rather than '0' subtracted: the same for a
  // digit, and the point's byte, which lies below '0', borrows nothing from
  // the digit after it.
  const uint64_t values = load_eight(start + sign) ^ (kEightOnes * '0');
  const uint64_t below = kFirstBytes[point];
  const uint64_t side_by_side = ((values & below) | ((values >> 8) & ~below)) &
                                kFirstBytes[count - has_point];
  out->digits = eight_values_number(side_by_side);
  // The point's place, as the eight digits stand for the digits before it.
  out->power = point - 8;
  out->significand = start + sign;
  out->significand_end = start + length;
  out->end = start + length;
  out->negative = negative;
  out->truncated = false;
  return true;
}

}  // namespace collect
