// Small text scans for the documentation tests: stack listing rows, source
// literals and whole words. Written by hand rather than with <regex>, whose
// implementation draws false warnings from the compiler in sanitizer builds.
#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace collect::e2e {

inline bool is_upper_hex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return !text.empty();
}

// A row of the brief stack listing: the image in 17 columns, the address in
// 16 upper-case hexadecimal digits, and the routine, line and source
// columns, which read "Unknown". Gives the image column (padded) or "".
inline std::string brief_listing_row_image(std::string_view row) {
  // After the address: the routine in 17 columns, the line right-justified
  // in 10, the source, two blanks apart.
  const std::string tail =
      "  Unknown" + std::string(10 + 2 + 3, ' ') + "Unknown  Unknown";
  if (row.size() != 17 + 2 + 16 + tail.size()) return "";
  if (row.substr(17, 2) != "  " || !is_upper_hex(row.substr(19, 16)) ||
      row.substr(35) != tail || row[0] == ' ')
    return "";
  return std::string(row.substr(0, 17));
}

// Every "  " + 16 upper-case hexadecimal digits + "  " becomes
// "  <address>  ": what stays the same from run to run of a listing.
inline std::string mask_listing_addresses(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    if (i + 20 <= text.size() && text.compare(i, 2, "  ") == 0 &&
        is_upper_hex(std::string_view(text).substr(i + 2, 16)) &&
        text.compare(i + 18, 2, "  ") == 0) {
      out += "  <address>  ";
      i += 20;
    } else {
      out += text[i++];
    }
  }
  return out;
}

inline bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// True when `word` stands in `text` with no letter, digit or underscore
// directly before or after it.
inline bool contains_word(const std::string& text, const std::string& word) {
  for (size_t at = text.find(word); at != std::string::npos;
       at = text.find(word, at + 1)) {
    bool starts = at == 0 || !is_word_char(text[at - 1]);
    size_t end = at + word.size();
    bool ends = end == text.size() || !is_word_char(text[end]);
    if (starts && ends) return true;
  }
  return false;
}

// The contents of the C string literals in `source`, in order, with their
// escapes kept as written. Character literals are passed over.
inline std::vector<std::string> string_literals(std::string_view source) {
  std::vector<std::string> literals;
  size_t i = 0;
  while (i < source.size()) {
    char c = source[i];
    if (c == '\'') {  // '"' and the like
      i += (i + 1 < source.size() && source[i + 1] == '\\') ? 4 : 3;
      continue;
    }
    if (c != '"') {
      ++i;
      continue;
    }
    std::string literal;
    for (++i; i < source.size() && source[i] != '"'; ++i) {
      if (source[i] == '\\' && i + 1 < source.size()) literal += source[i++];
      literal += source[i];
    }
    ++i;
    literals.push_back(literal);
  }
  return literals;
}

}  // namespace collect::e2e
