// The exact forms of the stack listings, for tests that read one.
#pragma once

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

namespace collect::testing {

inline const std::string kListingHeading =
    "Image              PC                Routine            Line        "
    "Source             \n";

// What follows the address in every row: the three "Unknown" columns.
inline const std::string kRowTail =
    "  Unknown          "
    "  "
    "   Unknown"
    "  "
    "Unknown";
constexpr size_t kImageWidth = 17;
constexpr size_t kAddressDigits = 16;

struct ListingRow {
  std::string image;  // without the padding
  unsigned long long pc = 0;
};

inline bool is_hex(const std::string& text, bool upper) {
  if (text.empty()) return false;
  for (char c : text) {
    bool digit = c >= '0' && c <= '9';
    bool letter = upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
    if (!digit && !letter) return false;
  }
  return true;
}

// One row (without its line break): the image left-justified in 17, two
// blanks, 16 upper-case hexadecimal digits, the "Unknown" columns.
inline bool parse_row(const std::string& line, ListingRow* row) {
  const size_t address = kImageWidth + 2;
  if (line.size() != address + kAddressDigits + kRowTail.size()) return false;
  if (line[0] == ' ' || line.compare(kImageWidth, 2, "  ") != 0) return false;
  std::string digits = line.substr(address, kAddressDigits);
  if (!is_hex(digits, true)) return false;
  if (line.compare(address + kAddressDigits, std::string::npos, kRowTail) != 0)
    return false;
  if (row != nullptr) {
    row->image = line.substr(0, kImageWidth);
    row->image.erase(row->image.find_last_not_of(' ') + 1);
    row->pc = std::stoull(digits, nullptr, 16);
  }
  return true;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The rows of a brief listing that starts at `text` (the heading first);
// `bad` receives every line that is not of the row form.
inline std::vector<ListingRow> parse_listing(const std::string& text,
                                             std::vector<std::string>* bad) {
  std::vector<ListingRow> rows;
  std::vector<std::string> lines = split_lines(text);
  for (size_t i = 1; i < lines.size(); ++i) {
    ListingRow row;
    if (parse_row(lines[i], &row)) {
      rows.push_back(row);
    } else if (bad != nullptr) {
      bad->push_back(lines[i]);
    }
  }
  return rows;
}

inline const std::string kTracebackHeading =
    "\n\nTraceback symbolic or hex stack dump follows:\n\n";

struct FrameBlock {
  unsigned long number = 0;
  std::string image;
  unsigned long long pc = 0;
};

// Takes one verbose frame block from the front of `text`; false when
// `text` does not start with one.
inline bool take_block(std::string& text, FrameBlock* block) {
  const std::string head = "--------- Frame # ";
  const std::string after_number =
      " ---------------------------------------\n\nImage:         ";
  const std::string before_pc = "\nPC:            0x";
  const std::string tail =
      "\nRoutine name:  Unknown\nSource file:   Unknown\n"
      "Line number:   Unknown\n\n";
  if (text.compare(0, head.size(), head) != 0) return false;
  size_t number_end = text.find(' ', head.size());
  if (number_end == std::string::npos || number_end == head.size())
    return false;
  std::string number = text.substr(head.size(), number_end - head.size());
  if (number.find_first_not_of("0123456789") != std::string::npos) return false;
  if (text.compare(number_end, after_number.size(), after_number) != 0)
    return false;
  size_t image_start = number_end + after_number.size();
  size_t image_end = text.find('\n', image_start);
  if (image_end == std::string::npos || image_end == image_start) return false;
  if (text.compare(image_end, before_pc.size(), before_pc) != 0) return false;
  size_t pc_start = image_end + before_pc.size();
  std::string pc = text.substr(pc_start, kAddressDigits);
  if (pc.size() != kAddressDigits || !is_hex(pc, false)) return false;
  if (text.compare(pc_start + kAddressDigits, tail.size(), tail) != 0)
    return false;
  block->number = std::stoul(number);
  block->image = text.substr(image_start, image_end - image_start);
  block->pc = std::stoull(pc, nullptr, 16);
  text.erase(0, pc_start + kAddressDigits + tail.size());
  return true;
}

// The frame blocks at the front of `text`; `rest` receives what follows
// them (empty for a listing that holds nothing else).
inline std::vector<FrameBlock> parse_blocks(std::string text,
                                            std::string* rest) {
  std::vector<FrameBlock> blocks;
  FrameBlock block;
  while (take_block(text, &block)) blocks.push_back(block);
  if (rest != nullptr) *rest = text;
  return blocks;
}

// The value after `label` up to the end of its line, or "" when absent.
inline std::string value_after(const std::string& text,
                               const std::string& label) {
  size_t start = text.find(label);
  if (start == std::string::npos) return "";
  start += label.size();
  return text.substr(start, text.find('\n', start) - start);
}

}  // namespace collect::testing
