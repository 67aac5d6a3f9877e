#include "input/field_scan.h"

#include <emmintrin.h>

#include <array>
#include <cstring>

namespace collect {
namespace {

enum CharClass : uint8_t {
  kOther,  // not allowed in a numeric field
  kDigit,
  kSign,
  kPoint,
  kExponentLetter,
  kWordI,
  kWordN,
  kFieldEnd,  // space, tab, comma, slash, right parenthesis
  kAsterisk,
};

constexpr std::array<CharClass, 256> make_classes() {
  // Bytes not set below keep the value 0, so kOther has to stay the first enumerator.
  std::array<CharClass, 256> classes{};
  for (int c = '0'; c <= '9'; ++c) classes[c] = kDigit;
  classes['+'] = classes['-'] = kSign;
  classes['.'] = kPoint;
  for (char c : {'E', 'e', 'D', 'd', 'Q', 'q'})
    classes[uint8_t(c)] = kExponentLetter;
  classes['I'] = classes['i'] = kWordI;
  classes['N'] = classes['n'] = kWordN;
  for (char c : {' ', '\t', ',', '/', ')'}) classes[uint8_t(c)] = kFieldEnd;
  classes['*'] = kAsterisk;
  return classes;
}

constexpr std::array<CharClass, 256> kClasses = make_classes();

CharClass class_of(char c) { return kClasses[static_cast<uint8_t>(c)]; }

NumericField syntax_error(const char* at) {
  NumericField field;
  field.end = at;
  field.message = kListSyntaxError;
  return field;
}

// An Inf or NaN word from the letter at `letter` on.
NumericField scan_word(const char* letter, const char* end) {
  const bool opens_groups = class_of(*letter) == kWordN;
  const char* p = letter + 1;
  while (p < end) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == ',' || c == '/' || c == ')') break;
    if (c == '(') {
      if (!opens_groups) break;
      const void* close = std::memchr(p, ')', static_cast<size_t>(end - p));
      // Jumping past the ")" keeps separators inside the group from ending the word: "NaN(1,2),3"
      // stops at the second comma. An unclosed group runs to `end`.
      p = close != nullptr ? static_cast<const char*>(close) + 1 : end;
      continue;
    }
    ++p;
  }
  NumericField field;
  field.end = p;
  field.integer_looking = true;
  return field;
}

// Bit i of each mask stands for byte i of the field's first 32 bytes.
struct FieldMasks {
  uint64_t digit = 0;
  uint64_t point = 0;
  uint64_t sign = 0;
  uint64_t exponent = 0;
};

inline __m128i equal(__m128i bytes, char c) {
  return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c));
}

inline uint64_t bits(__m128i flags, int shift) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(flags)))
         << shift;
}

__attribute__((always_inline)) inline void classify(const char* p, int shift,
                                                    FieldMasks* masks) {
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Bytes from 0x80 up compare as negative, so they are no digits.
  __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('/')),
                                _mm_cmplt_epi8(bytes, _mm_set1_epi8(':')));
  // Setting bit 0x20 makes upper case letters lower case, so three compares cover six letters.
  // Signs and points are compared unfolded, since folding would turn a carriage return (0x0D) into
  // "-" (0x2D).
  __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20));
  __m128i exponent = _mm_or_si128(
      _mm_or_si128(equal(folded, 'e'), equal(folded, 'd')), equal(folded, 'q'));
  __m128i sign = _mm_or_si128(equal(bytes, '+'), equal(bytes, '-'));
  masks->digit |= bits(digit, shift);
  masks->point |= bits(equal(bytes, '.'), shift);
  masks->sign |= bits(sign, shift);
  masks->exponent |= bits(exponent, shift);
}

bool ends_field(const char* p, const char* end) {
  if (p == end) return true;
  CharClass c = class_of(*p);
  return c == kFieldEnd || c == kAsterisk;
}

// The common forms, decided on masks of the field's first 32 bytes (the
// read buffer's guard keeps both 16-byte loads inside it): [sign] digits
// with at most one point, then at most one exponent letter after a digit,
// with an optional sign and digits, ended by a field end. Anything else
// (false) is for the general scan, which gives the same result on every
// field accepted here.
bool scan_plain_number(const char* start, const char* end,
                       NumericField* field) {
  const size_t length = static_cast<size_t>(end - start);
  FieldMasks masks;
  classify(start, 0, &masks);
  if (length > 16) classify(start + 16, 16, &masks);
  // Both loads may take in bytes from `end` on; this mask drops them, so `stop` never passes
  // `end`.
  const uint64_t valid = length >= 32 ? 0xFFFFFFFFULL : (1ULL << length) - 1;
  const uint64_t in_number =
      (masks.digit | masks.point | masks.sign | masks.exponent) & valid;
  // Bits 32 and up of ~in_number are set, so the count is defined and at most 32. For "-1.5E+3,"
  // the mask is 0x7F and stop is 7.
  const int stop = __builtin_ctzll(~in_number);
  if (stop >= 32) return false;
  if (!ends_field(start + stop, end)) return false;
  const uint64_t inside = (1ULL << stop) - 1;
  const uint64_t digit = masks.digit & inside;
  const uint64_t point = masks.point & inside;
  const uint64_t sign = masks.sign & inside;
  const uint64_t exponent = masks.exponent & inside;
  if ((point & (point - 1)) != 0 || (exponent & (exponent - 1)) != 0) {
    return false;
  }
  if (exponent != 0) {
    // A single set bit serves as a position here: exponent - 1 covers the bytes before the letter,
    // exponent << 1 is the byte after it.
    const uint64_t exponent_sign = exponent << 1;
    if ((digit & (exponent - 1)) == 0 || point > exponent) return false;
    if ((sign & ~(1ULL | exponent_sign)) != 0) return false;
    // A signed exponent needs a digit after its sign: in "1E+" the letter is bit 1, the mask
    // clears bits 0 to 2, and no digit remains.
    if ((sign & exponent_sign) != 0 && (digit & ~((exponent << 2) - 1)) == 0) {
      return false;
    }
  } else if ((sign & ~1ULL) != 0 || digit == 0) {
    return false;
  }
  field->end = start + stop;
  field->integer_looking = (point | exponent) == 0;
  // Set by a following "*" alone: "2.5*" sets it too, with integer_looking false.
  field->repeat_count =
      static_cast<size_t>(stop) < length && start[stop] == '*';
  return true;
}

}  // namespace

NumericField scan_numeric_field(const char* start, const char* end) {
  NumericField plain;
  if (scan_plain_number(start, end, &plain)) return plain;
  const char* p = start;
  {
    // Looks past one sign, so that "-Inf" is taken as a word; a sign with nothing after it stays
    // for the loop, which reports it.
    const char* first = class_of(*p) == kSign && p + 1 < end ? p + 1 : p;
    CharClass first_class = class_of(*first);
    if (first_class == kWordI || first_class == kWordN) {
      return scan_word(first, end);
    }
  }
  bool digit_since_sign = false;
  bool after_sign = false;
  bool point = false;
  bool exponent = false;
  for (; p < end; ++p) {
    switch (class_of(*p)) {
      case kDigit:
        digit_since_sign = true;
        after_sign = false;
        continue;
      case kSign:
        if (after_sign) return syntax_error(p);
        after_sign = true;
        // Each sign asks for a new digit after it, so "1.5+" fails at the end while "1.5+3" passes
        // without an exponent letter.
        digit_since_sign = false;
        continue;
      case kPoint:
        if (point) return syntax_error(p);
        point = true;
        after_sign = false;
        continue;
      case kExponentLetter:
        if (exponent || !digit_since_sign) return syntax_error(p);
        exponent = true;
        after_sign = false;
        continue;
      case kFieldEnd:
      case kAsterisk:
        break;
      default:
        return syntax_error(p);
    }
    // Reached only from the field-end and asterisk cases, whose break leaves just the switch; the
    // other accepted classes continue the loop.
    break;
  }
  if (!digit_since_sign) return syntax_error(p);
  NumericField field;
  field.end = p;
  field.integer_looking = !point && !exponent;
  field.repeat_count = p < end && *p == '*';
  return field;
}

// Returns `start` itself when a separator comes first. Unlike in the numeric scans, a newline also
// ends the text.
const char* logical_constant_end(const char* start, const char* end) {
  const char* p = start;
  while (p < end) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\n' || c == ',' || c == '/' || c == ')')
      break;
    ++p;
  }
  return p;
}

}  // namespace collect
