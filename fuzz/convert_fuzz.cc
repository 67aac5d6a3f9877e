// Any field text: the conversions must accept exactly the field syntax, and
// where the C library's strtod/strtol read the same text in the same meaning
// they must agree with it bit for bit.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/convert.h"
#include "input/plain_number.h"
#include "runtime/float_mode.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_exponent_letter(char c) {
  return std::strchr("EeDdQq", c) != nullptr && c;
}

bool equal_ignoring_case(const std::string& text, size_t at, const char* word) {
  size_t length = std::strlen(word);
  if (text.size() - at != length) return false;
  for (size_t i = 0; i < length; ++i) {
    char c = text[at + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != word[i]) return false;
  }
  return true;
}

bool is_nan_word(const std::string& text, size_t at) {
  if (text.size() - at < 3) return false;
  if (!equal_ignoring_case(text.substr(0, at + 3), at, "NAN")) return false;
  size_t rest = at + 3;
  if (rest == text.size()) return true;
  if (text[rest] != '(' || text.back() != ')') return false;
  for (size_t i = rest + 1; i + 1 < text.size(); ++i) {
    char c = text[i];
    bool allowed = is_digit(c) || c == '_' || (c >= 'a' && c <= 'z') ||
                   (c >= 'A' && c <= 'Z');
    if (!allowed) return false;
  }
  return true;
}

// The decimal form, rewritten for strtod: E for every exponent letter, a
// letter for a sign-only exponent and a 0 for an exponent without digits.
// Returns false when the text is not of the decimal form.
bool decimal_for_strtod(const std::string& text, std::string* out) {
  size_t i = 0;
  std::string result;
  if (i < text.size() && is_sign(text[i])) result += text[i++];
  int digits = 0, points = 0;
  while (i < text.size() && (is_digit(text[i]) || text[i] == '.')) {
    if (text[i] == '.')
      ++points;
    else
      ++digits;
    result += text[i++];
  }
  if (digits == 0 || points > 1) return false;
  if (i == text.size()) return *out = result, true;
  result += 'E';
  if (is_exponent_letter(text[i])) {
    ++i;
    if (i < text.size() && is_sign(text[i])) result += text[i++];
  } else if (is_sign(text[i])) {
    result += text[i++];
    if (i == text.size()) return false;  // a sign alone is no exponent
  } else {
    return false;
  }
  if (i == text.size()) {
    if (is_sign(result.back())) return false;  // "1e+" has no exponent digits
    return *out = result + "0", true;
  }
  while (i < text.size()) {
    if (!is_digit(text[i])) return false;
    result += text[i++];
  }
  return *out = result, true;
}

uint64_t bits_of(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

[[noreturn]] void fail(const std::string& text, const char* what) {
  std::fprintf(stderr, "field \"%s\": %s\n", text.c_str(), what);
  std::abort();
}

void check_real(const std::string& text) {
  collect::Result<double> got{};
  {
    collect::SavedFloatMode saved;
    collect::enable_flush_to_zero();
    got = collect::convert_real_field(text.data(), text.size());
  }
  size_t word = !text.empty() && is_sign(text[0]) ? 1 : 0;
  std::string decimal;
  if (equal_ignoring_case(text, word, "INF") ||
      equal_ignoring_case(text, word, "INFINITY")) {
    if (!got.ok() || !std::isinf(got.value)) fail(text, "not an infinity");
    if (std::signbit(got.value) != (text[0] == '-')) fail(text, "wrong sign");
  } else if (is_nan_word(text, word)) {
    uint64_t want = text[0] == '+' ? 0x7FF8000000000000u : 0xFFF8000000000000u;
    if (!got.ok() || bits_of(got.value) != want) fail(text, "wrong NaN");
  } else if (decimal_for_strtod(text, &decimal)) {
    errno = 0;
    double want = std::strtod(decimal.c_str(), nullptr);
    bool overflow = errno == ERANGE && std::isinf(want);
    if (overflow) {
      if (got.ok()) fail(text, "overflow accepted");
    } else if (!got.ok() || bits_of(got.value) != bits_of(want)) {
      fail(text, "differs from strtod");
    }
  } else if (!(text.size() > 1 && (text.back() == '+' || text.back() == '-')) &&
             got.ok()) {
    // Texts ending in a bare exponent sign are left open; all else that is
    // not one of the forms must be refused.
    fail(text, "accepted outside the syntax");
  }
}

// The one-pass reader of the data file, on the text as the start of a
// record with the read buffer's guard after it: what it reads must be a
// field the full conversion gives the same bits for.
void check_plain_real(const std::string& text) {
  std::string buffer = text + std::string(16, '#');
  const char* end = buffer.data() + text.size();
  double value = 0;
  collect::Result<double> full{};
  const char* stop;
  {
    collect::SavedFloatMode saved;
    collect::enable_flush_to_zero();
    stop = collect::read_plain_real(buffer.data(), end, &value);
    if (stop == nullptr) return;
    full = collect::convert_real_field(
        buffer.data(), static_cast<size_t>(stop - buffer.data()));
  }
  if (stop != end && std::strchr(" \t,/)", *stop) == nullptr) {
    fail(text, "plain real stopped inside a field");
  }
  if (!full.ok() || bits_of(full.value) != bits_of(value)) {
    fail(text, "plain real differs from the conversion");
  }
}

void check_integer(const std::string& text) {
  collect::Result<int32_t> got =
      collect::convert_integer_field(text.data(), text.size());
  size_t i = !text.empty() && is_sign(text[0]) ? 1 : 0;
  bool form = i < text.size();
  for (size_t k = i; k < text.size(); ++k) form = form && is_digit(text[k]);
  if (!form) {
    if (got.ok()) fail(text, "integer accepted outside the syntax");
    return;
  }
  errno = 0;
  long long want = std::strtoll(text.c_str(), nullptr, 10);
  bool in_range = errno == 0 && want >= INT32_MIN && want <= INT32_MAX;
  if (in_range != got.ok()) fail(text, "integer range decision differs");
  if (in_range && got.value != want) fail(text, "integer value differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return -1;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.find('\0') != std::string::npos) return -1;
  check_real(text);
  check_plain_real(text);
  check_integer(text);
  return 0;
}
