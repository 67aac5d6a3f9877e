// The exact forms of the brief stack listing, for tests that read one.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace collect::testing {

inline const std::string kListingHeading =
    "Image              PC                Routine            Line        "
    "Source             \n";

// One row: image (17 wide), address, and the three "Unknown" columns.
inline const std::regex kListingRow(
    "(.{17})  ([0-9A-F]{16})  Unknown {15}Unknown  Unknown");

struct ListingRow {
  std::string image;  // without the padding
  unsigned long long pc = 0;
};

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
    std::smatch match;
    if (!std::regex_match(lines[i], match, kListingRow)) {
      if (bad != nullptr) bad->push_back(lines[i]);
      continue;
    }
    std::string image = match[1].str();
    image.erase(image.find_last_not_of(' ') + 1);
    rows.push_back({image, std::stoull(match[2].str(), nullptr, 16)});
  }
  return rows;
}

}  // namespace collect::testing
