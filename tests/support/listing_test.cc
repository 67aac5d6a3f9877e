/*
 * Checks the listing parsers on hand-written text, then the expectation helpers built for such
 * listings. One valid row, kRow, is the base: the tests use it whole, damage it in one place, or
 * join it to the heading to form a listing. The helper tests also run inputs that must fail, and
 * catch the reported failure so that it counts as a pass.
 */
#include "support/listing.h"

#include <string>
#include <vector>

#include "gtest/gtest-spi.h"
#include "gtest/gtest.h"
#include "support/checks.h"

namespace collect::support {
namespace {

// Twelve blanks follow the name, ten of padding up to 17 and two of separator, so the address
// fills indexes 19 to 34.
const std::string kRow =
    "collect            00000000004011A0  Unknown               Unknown  "
    "Unknown";

TEST(ListingTest, ARowGivesItsImageAndAddress) {
  ListingRow row;
  ASSERT_TRUE(parse_row(kRow, &row));
  EXPECT_EQ(row.image, "collect");
  EXPECT_EQ(row.pc, 0x4011A0u);
}

struct BadRow {
  const char* name;
  std::string line;
};

class BadRowTest : public ::testing::TestWithParam<BadRow> {};

TEST_P(BadRowTest, IsNotARow) {
  EXPECT_FALSE(parse_row(GetParam().line, nullptr));
}

// Each line breaks the form in one place. Index 33 is the A of the address, so replacing it keeps
// the length and leaves letter case as the only reason to fail; erasing at 19 drops an address
// digit and fails on length.
INSTANTIATE_TEST_SUITE_P(
    Table, BadRowTest,
    ::testing::Values(
        BadRow{"LowerCaseAddress", std::string(kRow).replace(33, 1, "a")},
        BadRow{"ShortAddress", std::string(kRow).erase(19, 1)},
        BadRow{"LeadingBlank", " " + kRow.substr(1)},
        BadRow{"OtherTail", kRow.substr(0, kRow.size() - 1) + "x"},
        BadRow{"TrailingBlank", kRow + " "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListingTest, AListingGivesItsRowsAndItsBadLines) {
  std::vector<std::string> bad;
  // The stray line stands between two rows to show that parsing goes on after it. The final line
  // break must not add an empty line to the bad ones.
  std::vector<ListingRow> rows =
      parse_listing(kListingHeading + kRow + "\nstray\n" + kRow + "\n", &bad);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(bad, std::vector<std::string>{"stray"});
}

TEST(ListingTest, MaskingKeepsAllButTheAddresses) {
  EXPECT_EQ(mask_listing_addresses(kRow),
            kRow.substr(0, kImageWidth) + "  <address>" + kRow.substr(35));
  // The character before A0 is a lower-case letter l, not a one: the length is right, but the run
  // is not hexadecimal.
  EXPECT_EQ(mask_listing_addresses("  0000000000401lA0  "),
            "  0000000000401lA0  ");
}

TEST(ListingTest, FrameBlocksAreTakenFromTheFront) {
  const std::string block =
      "--------- Frame # 3 ---------------------------------------\n\n"
      "Image:         collect\n"
      "PC:            0x00000000004011a0\n"
      "Routine name:  Unknown\nSource file:   Unknown\n"
      "Line number:   Unknown\n\n";
  std::string rest;
  std::vector<FrameBlock> blocks = parse_blocks(block + block + "tail", &rest);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].number, 3u);
  EXPECT_EQ(blocks[0].image, "collect");
  EXPECT_EQ(blocks[0].pc, 0x4011a0u);
  EXPECT_EQ(rest, "tail");
  std::string upper = block;
  // Only the PC line ends in "a0", so this turns its a into A. Frame blocks take lower-case
  // digits, the reverse of rows, and the refused text must come back whole.
  upper.replace(upper.find("a0\n"), 1, "A");
  EXPECT_TRUE(parse_blocks(upper, &rest).empty());
  EXPECT_EQ(rest, upper);
}

TEST(ListingTest, EmptyOrListingAfterTheDiagnostic) {
  EXPECT_TRUE(is_empty_or_listing(""));
  EXPECT_TRUE(is_empty_or_listing(kListingHeading));
  EXPECT_FALSE(is_empty_or_listing("forrtl: more\n"));
}

TEST(ListingCheckTest, ABriefListingGivesItsRows) {
  EXPECT_EQ(expect_brief_listing(kListingHeading + kRow + "\n").size(), 1u);
}

TEST(ListingCheckTest, ABadListingFails) {
  // The macro wants exactly one non-fatal failure containing the given text, so a helper that
  // reported the same problem twice would fail here.
  EXPECT_NONFATAL_FAILURE(expect_brief_listing(kRow + "\n"),
                          "no listing heading");
  EXPECT_NONFATAL_FAILURE(expect_brief_listing(kListingHeading + "stray\n"),
                          "not a row: stray");
  EXPECT_NONFATAL_FAILURE(expect_brief_listing(kListingHeading + kRow),
                          "unterminated row");
}

TEST(ListingCheckTest, ADiagnosticIsItsLinesAndAtMostAListing) {
  ChildResult result;
  result.pid = 12;
  result.err = "forrtl: (12) /d\n" + kListingHeading;
  expect_diagnostic(result, "/d", {"forrtl: ({pid}) {dir}"});
  EXPECT_NONFATAL_FAILURE(expect_diagnostic(result, "/d", {"forrtl: other"}),
                          "forrtl: other");
  // The diagnostic line itself matches now; what must fail is the text after it, which is not a
  // listing.
  result.err = "forrtl: (12) /d\nmore\n";
  EXPECT_NONFATAL_FAILURE(
      expect_diagnostic(result, "/d", {"forrtl: ({pid}) {dir}"}), "more");
}

}  // namespace
}  // namespace collect::support
