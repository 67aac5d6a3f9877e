// Small text helpers for tests: replacing, splitting into lines, and scans
// written by hand rather than with <regex>, whose implementation draws false
// warnings from the compiler in sanitizer builds.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace collect::support {

// `text` with every `from` replaced by `to`, left to right; what a
// replacement puts in is not searched again.
std::string replace_all(std::string text, const std::string& from,
                        const std::string& to);

// `text` with every "{dir}" replaced by `dir` and every "{pid}" by `pid`:
// expected diagnostics name the run's directory and its process id.
std::string expand(std::string text, const std::string& dir, pid_t pid);

// The expected leading lines of a standard error, each expanded as above
// and given its line end.
std::string lines_of(const std::vector<std::string>& lines,
                     const std::string& dir, pid_t pid);

// The first line of `text` with its line end; "" when `text` has no line
// end, so that a check against it fails for an unterminated line.
std::string first_line(const std::string& text);

// The lines of `text` without their line ends; a last line without one
// counts too.
std::vector<std::string> split_lines(const std::string& text);

// `text` split after its first `lines` lines: what a test compares exactly,
// and the rest. The rest is empty when `text` has no more lines.
std::pair<std::string, std::string> split_after_lines(const std::string& text,
                                                      int lines);

// The value after the first `label` up to the end of its line, or "" when
// `label` is absent.
std::string value_after(const std::string& text, const std::string& label);

// True when `text` is not empty and holds hexadecimal digits only, with
// letters of the one case asked for.
bool is_hex(std::string_view text, bool upper);

// A letter, digit or underscore: a character of a name in C.
bool is_word_char(char c);

// True when `word` stands in `text` with no letter, digit or underscore
// directly before or after it.
bool contains_word(const std::string& text, const std::string& word);

// The contents of the C string literals in `source`, in order, with their
// escapes kept as written. Character literals are passed over.
std::vector<std::string> string_literals(std::string_view source);

}  // namespace collect::support
