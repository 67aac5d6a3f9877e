// Any FOR_FMT_TERMINATOR text: the parsed setting must give every unit the
// terminator that a plain reading of the grammar gives, written here
// independently (strings and big-number comparison, no shared code), and
// must call the text malformed exactly when that reading does.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "input/record_terminator.h"

namespace {

using collect::RecordTerminator;

// An inclusive range; a lone number has first equal to last. The ends stay text because a value
// may hold far more digits than an integer type can.
struct Item {
  std::string first, last;  // decimal digits, leading zeros removed
};

// The initial values are the answer for an empty or over-long text: LF for every unit. The CR
// exception applies when a list comes without its own word, as in "333,1000".
struct Reading {
  bool malformed = false;
  RecordTerminator default_terminator = RecordTerminator::kLF;
  RecordTerminator exception = RecordTerminator::kCR;
  std::vector<Item> items;
};

std::optional<RecordTerminator> word(const std::string& text) {
  if (text == "CR") return RecordTerminator::kCR;
  if (text == "LF") return RecordTerminator::kLF;
  if (text == "CRLF") return RecordTerminator::kCRLF;
  return std::nullopt;
}

bool all_digits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A run of zeros becomes "0", never an empty string, so less() can order by length.
std::string without_leading_zeros(const std::string& digits) {
  size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// Numeric order, valid only without leading zeros: "999" is below "1000" by length, though not as
// plain text.
bool less(const std::string& a, const std::string& b) {
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Empty parts are kept, so "1,,2" gives three parts and "" gives one; all_digits() then refuses
// the empty ones.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string::npos;
       start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

Reading read_setting(const std::string& value) {
  Reading reading;
  if (value.empty() || value.size() > 260) return reading;
  if (auto whole = word(value)) {
    reading.default_terminator = *whole;
    return reading;
  }
  Reading malformed;
  malformed.malformed = true;
  std::string rest = value;
  // "CR;LF:1000" sets the default to CR, then the exception to LF, and leaves "1000" as the list.
  // "CR;" leaves one empty item and so is malformed.
  if (size_t semicolon = rest.find(';'); semicolon != std::string::npos) {
    auto d = word(rest.substr(0, semicolon));
    if (!d) return malformed;
    reading.default_terminator = *d;
    rest = rest.substr(semicolon + 1);
  }
  if (size_t colon = rest.find(':'); colon != std::string::npos) {
    auto e = word(rest.substr(0, colon));
    if (!e) return malformed;
    reading.exception = *e;
    rest = rest.substr(colon + 1);
  }
  std::vector<std::string> items = split(rest, ',');
  if (items.size() > 64) return malformed;
  for (const std::string& item : items) {
    std::vector<std::string> ends = split(item, '-');
    if (ends.size() > 2) return malformed;
    for (const std::string& end : ends) {
      if (!all_digits(end)) return malformed;
    }
    // For a lone number, front and back are the same part. Stripping zeros first lets "007-10"
    // pass the order check below.
    Item parsed{without_leading_zeros(ends[0]),
                without_leading_zeros(ends.back())};
    if (less(parsed.last, parsed.first)) return malformed;
    reading.items.push_back(parsed);
  }
  return reading;
}

RecordTerminator expected_for(const Reading& reading, int unit) {
  if (reading.malformed) return RecordTerminator::kLF;
  // Negative units must skip the list: less() would treat "-1" as a two-character number and place
  // it inside 5-100.
  if (unit >= 0) {
    const std::string number = std::to_string(unit);
    for (const Item& item : reading.items) {
      if (!less(number, item.first) && !less(item.last, number)) {
        return reading.exception;
      }
    }
  }
  return reading.default_terminator;
}

// Unit numbers worth asking about: the program's own, the edges, and every
// number of the list with its neighbours.
std::vector<int> probe_units(const Reading& reading) {
  std::vector<int> units = {-1, 0, 1, 333, 1000, 2147483647};
  for (const Item& item : reading.items) {
    for (const std::string& end : {item.first, item.last}) {
      // More than ten digits exceeds every int, neighbours included; up to ten fits long long, so
      // n + 1 cannot overflow before the range check.
      if (end.size() > 10) continue;
      long long n = std::atoll(end.c_str());
      for (long long u : {n - 1, n, n + 1}) {
        if (u >= -1 && u <= 2147483647) units.push_back(static_cast<int>(u));
      }
    }
  }
  return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bound lies above the 260-character limit so that over-long texts are tried too. Returning
  // -1 keeps an input out of the corpus.
  if (size > 300) return -1;
  std::string value(reinterpret_cast<const char*>(data), size);
  // The parser gets a C string and would stop at an embedded NUL, while read_setting() would see
  // the whole text.
  if (value.find('\0') != std::string::npos) return -1;
  const collect::TerminatorSetting got =
      collect::parse_terminator_setting(value.c_str());
  const Reading want = read_setting(value);
  if (got.malformed != want.malformed) {
    std::fprintf(stderr, "\"%s\": malformed %d, expected %d\n", value.c_str(),
                 got.malformed, want.malformed);
    std::abort();
  }
  // A malformed reading carries no items, so only the fixed units are probed, and each must get
  // LF.
  for (int unit : probe_units(want)) {
    if (got.for_unit(unit) != expected_for(want, unit)) {
      std::fprintf(stderr, "\"%s\": unit %d gets %d, expected %d\n",
                   value.c_str(), unit, static_cast<int>(got.for_unit(unit)),
                   static_cast<int>(expected_for(want, unit)));
      std::abort();
    }
  }
  return 0;
}
