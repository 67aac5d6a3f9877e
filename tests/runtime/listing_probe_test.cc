// Listings of diagnostics issued from a chosen depth of calls, seen from
// outside through the listing probe.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/probe_process.h"
#include "support/checks.h"
#include "support/listing.h"
#include "support/text.h"

namespace collect::testing {
namespace {

using support::kListingHeading;
using support::ListingRow;
using support::parse_listing;
using support::parse_row;
using support::split_lines;

constexpr char kProbe[] = "listing_probe";
const std::string kLine = "forrtl: severe (41): insufficient virtual memory\n";
const std::string kOverflowNote =
    "\nStack trace buffer overflow; further frames not shown.\n";
constexpr size_t kBufferSize = 16384;
constexpr size_t kRowSize = 76;

TEST(ListingProbeTest, ShallowChainIsListedToTheProcessEntry) {
  ProbeResult result = run_probe(kProbe, {"deep", "10"});
  EXPECT_EQ(result.exit_status, 41);
  ASSERT_EQ(result.err.rfind(kLine, 0), 0u) << result.err;
  std::vector<ListingRow> rows =
      support::expect_brief_listing(result.err.substr(kLine.size()));
  // The call into report_diagnostic, ten recursive calls and main, then the
  // C library's start-up and the entry point.
  ASSERT_GE(rows.size(), 14u);
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(rows[i].image, kProbe) << i;
  // The recursive calls return to one address; the innermost frame stands
  // at its call into report_diagnostic, elsewhere.
  for (size_t i = 2; i < 11; ++i) EXPECT_EQ(rows[i].pc, rows[1].pc);
  EXPECT_NE(rows[0].pc, rows[1].pc);
  EXPECT_EQ(rows[12].image, "libc.so.6");
  EXPECT_EQ(rows.back().image, kProbe);
  EXPECT_EQ(result.err.find("Stack trace"), std::string::npos);
}

TEST(ListingProbeTest, ChainTooDeepForTheBufferEndsWithTheOverflowNote) {
  ProbeResult result = run_probe(kProbe, {"deep", "2000"});
  EXPECT_EQ(result.exit_status, 41);
  const std::string& err = result.err;
  ASSERT_EQ(err.rfind(kLine + kListingHeading, 0), 0u);
  // The whole buffer but its NUL is used: the line, the heading, the rows
  // that fit, one cut row, and the note in the room kept for it.
  EXPECT_EQ(err.size(), kBufferSize - 1);
  ASSERT_GE(err.size(), kOverflowNote.size());
  EXPECT_EQ(err.substr(err.size() - kOverflowNote.size()), kOverflowNote);
  std::string rows_text = err.substr(
      kLine.size(), err.size() - kLine.size() - kOverflowNote.size());
  std::vector<std::string> lines = split_lines(rows_text);
  size_t room = kBufferSize - 1 - kOverflowNote.size() - kLine.size() -
                kListingHeading.size();
  size_t whole_rows = room / kRowSize;
  ASSERT_EQ(lines.size(), 1 + whole_rows + 1);
  for (size_t i = 1; i <= whole_rows; ++i) {
    EXPECT_TRUE(parse_row(lines[i], nullptr)) << lines[i];
  }
  EXPECT_EQ(lines.back().size(), room % kRowSize);
}

TEST(ListingProbeTest, StatementFailureListing) {
  ProbeResult result = run_probe(kProbe, {"statement"});
  EXPECT_EQ(result.exit_status, 24);
  const std::string line =
      "forrtl: severe (24): end-of-file during read, unit 1000, file "
      "probe.dat\n";
  ASSERT_EQ(result.err.rfind(line + kListingHeading, 0), 0u) << result.err;
  std::vector<std::string> bad;
  std::vector<ListingRow> rows =
      parse_listing(result.err.substr(line.size()), &bad);
  EXPECT_TRUE(bad.empty());
  // The statement report, its caller and main.
  ASSERT_GE(rows.size(), 4u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(rows[i].image, kProbe);
}

TEST(ListingProbeTest, WarningHasNoListing) {
  ProbeResult result = run_probe(kProbe, {"warning"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
  EXPECT_EQ(result.err.rfind("forrtl: warning (96): ", 0), 0u);
}

}  // namespace
}  // namespace collect::testing
