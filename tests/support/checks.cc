/*
 * Checks a child's standard error in two parts: expect_diagnostic splits off as many lines as it
 * expects and accepts only nothing or a listing after them, while expect_brief_listing insists on
 * the heading before it parses rows.
 */
#include "support/checks.h"

#include "gtest/gtest.h"
#include "support/text.h"

namespace collect::support {

void expect_diagnostic(const ChildResult& result, const std::string& dir,
                       const std::vector<std::string>& lines) {
  auto [head, rest] =
      split_after_lines(result.err, static_cast<int>(lines.size()));
  EXPECT_EQ(head, lines_of(lines, dir, result.pid));
  EXPECT_TRUE(is_empty_or_listing(rest)) << rest;
}

std::vector<ListingRow> expect_brief_listing(const std::string& listing) {
  // Searching backwards from position 0 can match only there, making this a prefix test.
  bool headed = listing.rfind(kListingHeading, 0) == 0;
  EXPECT_TRUE(headed) << "no listing heading:\n" << listing;
  if (!headed) return {};
  std::vector<std::string> bad;
  std::vector<ListingRow> rows = parse_listing(listing, &bad);
  for (const std::string& line : bad) ADD_FAILURE() << "not a row: " << line;
  EXPECT_EQ(listing.back(), '\n') << "unterminated row";
  return rows;
}

}  // namespace collect::support
