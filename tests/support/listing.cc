/*
 * Matches stack listings by their exact text, so a changed blank is enough to reject a row or
 * block. For the brief form, parse_listing() splits the text and hands each line after the heading
 * to parse_row(). For the verbose form, parse_blocks() has take_block() cut one block at a time
 * off the front of its own copy until the front no longer matches. Nothing is kept between calls.
 */
#include "support/listing.h"

#include "support/text.h"

namespace collect::support {

const std::string kListingHeading =
    "Image              PC                Routine            Line        "
    "Source             \n";

const std::string kRowTail =
    "  Unknown          "
    "  "
    "   Unknown"
    "  "
    "Unknown";

const std::string kTracebackHeading =
    "\n\nTraceback symbolic or hex stack dump follows:\n\n";

// The exact length is tested first because it makes the fixed offsets below valid: the address
// starts at 17 + 2 = 19 and the tail at 19 + 16 = 35.
bool parse_row(const std::string& line, ListingRow* row) {
  const size_t address = kImageWidth + 2;
  if (line.size() != address + kAddressDigits + kRowTail.size()) return false;
  if (line[0] == ' ' || line.compare(kImageWidth, 2, "  ") != 0) return false;
  std::string digits = line.substr(address, kAddressDigits);
  if (!is_hex(digits, true)) return false;
  if (line.compare(address + kAddressDigits, std::string::npos, kRowTail) != 0)
    return false;
  if (row != nullptr) {
    row->image = line.substr(0, kImageWidth);
    // The first character is known not to be blank, so the search finds one: for "collect" it
    // gives 6, and the erase starts at 7.
    row->image.erase(row->image.find_last_not_of(' ') + 1);
    row->pc = std::stoull(digits, nullptr, 16);
  }
  return true;
}

std::vector<ListingRow> parse_listing(const std::string& text,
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

bool is_empty_or_listing(const std::string& rest) {
  return rest.empty() || rest.rfind("Image", 0) == 0;
}

std::string mask_listing_addresses(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    // The window is 2 + 16 + 2 = 20 characters. On a mismatch only one character is copied, so
    // padding wider than two blanks slides by until its last two stand right before the address.
    if (i + 20 <= text.size() && text.compare(i, 2, "  ") == 0 &&
        is_hex(std::string_view(text).substr(i + 2, kAddressDigits), true) &&
        text.compare(i + 18, 2, "  ") == 0) {
      out += "  <address>  ";
      i += 20;
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool take_block(std::string& text, FrameBlock* block) {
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
  // The text in after_number starts with the blank that ended the number, so the comparison begins
  // at that blank, not after it.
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
  // Results are stored only once every check has passed, so a failed call changes neither
  // argument. The erase then puts whatever follows at position 0 for the next call.
  block->number = std::stoul(number);
  block->image = text.substr(image_start, image_end - image_start);
  block->pc = std::stoull(pc, nullptr, 16);
  text.erase(0, pc_start + kAddressDigits + tail.size());
  return true;
}

std::vector<FrameBlock> parse_blocks(std::string text, std::string* rest) {
  std::vector<FrameBlock> blocks;
  FrameBlock block;
  while (take_block(text, &block)) blocks.push_back(block);
  if (rest != nullptr) *rest = text;
  return blocks;
}

}  // namespace collect::support
