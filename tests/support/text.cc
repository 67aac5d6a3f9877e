/*
 * Builds expected diagnostics from templates and picks apart text such as a program's output, by
 * plain index scans over strings. Each function works from its arguments alone and keeps no state,
 * so calls may come in any order. Substitution is layered: a list of template lines is expanded
 * one by one, and an expansion is two passes of the general replacement. The word search leans on
 * the character test, and the remaining scans stand on their own.
 */
#include "support/text.h"

#include <cctype>
#include <sstream>

namespace collect::support {

std::string replace_all(std::string text, const std::string& from,
                        const std::string& to) {
  // An empty pattern is found at every position, so the loop below would never end.
  if (from.empty()) return text;
  for (size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The directory goes in first, so a "{pid}" inside `dir` is replaced as well.
std::string expand(std::string text, const std::string& dir, pid_t pid) {
  return replace_all(replace_all(std::move(text), "{dir}", dir), "{pid}",
                     std::to_string(pid));
}

std::string lines_of(const std::vector<std::string>& lines,
                     const std::string& dir, pid_t pid) {
  std::string text;
  for (const std::string& line : lines) text += expand(line, dir, pid) + "\n";
  return text;
}

std::string first_line(const std::string& text) {
  // Without a line end, npos + 1 wraps to 0 and the result is empty.
  return text.substr(0, text.find('\n') + 1);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::pair<std::string, std::string> split_after_lines(const std::string& text,
                                                      int lines) {
  size_t end = 0;
  for (int i = 0; i < lines && end != std::string::npos; ++i) {
    // `end` stands just past the last line end found: 0, 2, then 4 for two lines of "a\nb\nc".
    end = text.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  if (end == std::string::npos) return {text, std::string()};
  return {text.substr(0, end), text.substr(end)};
}

std::string value_after(const std::string& text, const std::string& label) {
  size_t start = text.find(label);
  if (start == std::string::npos) return "";
  start += label.size();
  // With no line end left the count is huge, and substr cuts it to what remains.
  return text.substr(start, text.find('\n', start) - start);
}

bool is_hex(std::string_view text, bool upper) {
  if (text.empty()) return false;
  for (char c : text) {
    bool digit = c >= '0' && c <= '9';
    bool letter = upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
    if (!digit && !letter) return false;
  }
  return true;
}

bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool contains_word(const std::string& text, const std::string& word) {
  // A rejected match moves the search on by one character, so a later match that overlaps it is
  // still tried.
  for (size_t at = text.find(word); at != std::string::npos;
       at = text.find(word, at + 1)) {
    bool starts = at == 0 || !is_word_char(text[at - 1]);
    size_t end = at + word.size();
    bool ends = end == text.size() || !is_word_char(text[end]);
    if (starts && ends) return true;
  }
  return false;
}

std::vector<std::string> string_literals(std::string_view source) {
  std::vector<std::string> literals;
  size_t i = 0;
  while (i < source.size()) {
    char c = source[i];
    if (c == '\'') {  // '"' and the like
      // Steps over the whole literal, 3 characters for 'a' and 4 for '\n', so that a double quote
      // inside it does not open a string.
      i += (i + 1 < source.size() && source[i + 1] == '\\') ? 4 : 3;
      continue;
    }
    if (c != '"') {
      ++i;
      continue;
    }
    std::string literal;
    for (++i; i < source.size() && source[i] != '"'; ++i) {
      // A backslash is copied together with the character after it, so an escaped quote does not
      // end the literal.
      if (source[i] == '\\' && i + 1 < source.size()) literal += source[i++];
      literal += source[i];
    }
    ++i;
    literals.push_back(literal);
  }
  return literals;
}

}  // namespace collect::support
