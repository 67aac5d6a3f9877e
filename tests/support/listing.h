// The exact forms of the stack listings that follow a diagnostic, for tests
// that read one: the brief table of rows and the verbose frame blocks.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace collect::support {

// The heading line of a brief listing, with its line end.
extern const std::string kListingHeading;
// What follows the address in every row: the three "Unknown" columns.
extern const std::string kRowTail;
// What stands between the diagnostic and the first verbose frame block.
extern const std::string kTracebackHeading;
inline constexpr size_t kImageWidth = 17;
inline constexpr size_t kAddressDigits = 16;

struct ListingRow {
  std::string image;  // without the padding
  unsigned long long pc = 0;
};

// One row (without its line break): the image left-justified in 17, two
// blanks, 16 upper-case hexadecimal digits, the "Unknown" columns. False
// for anything else; `row` (may be null) receives the row when true.
bool parse_row(const std::string& line, ListingRow* row);

// The rows of a brief listing that starts at `text` (the heading first,
// which is not checked); `bad` (may be null) receives every line that is
// not of the row form.
std::vector<ListingRow> parse_listing(const std::string& text,
                                      std::vector<std::string>* bad);

// True when `rest` (what follows the diagnostic lines) is empty or is a
// listing, whose heading begins with "Image".
bool is_empty_or_listing(const std::string& rest);

// Every "  " + 16 upper-case hexadecimal digits + "  " becomes
// "  <address>  ": what stays the same from run to run of a listing.
std::string mask_listing_addresses(const std::string& text);

struct FrameBlock {
  unsigned long number = 0;
  std::string image;
  unsigned long long pc = 0;
};

// Takes one verbose frame block from the front of `text`; false, `text`
// unchanged, when `text` does not start with one.
bool take_block(std::string& text, FrameBlock* block);

// The frame blocks at the front of `text`; `rest` (may be null) receives
// what follows them (empty for a listing that holds nothing else).
std::vector<FrameBlock> parse_blocks(std::string text, std::string* rest);

}  // namespace collect::support
