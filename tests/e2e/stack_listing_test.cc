// The listing that follows collect's diagnostics, brief and verbose.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/signal_run.h"
#include "runtime/listing_format.h"

namespace collect::e2e {
namespace {

using testing::kListingHeading;
using testing::ListingRow;
using testing::parse_listing;

const char kLinePrefix[] =
    "forrtl: severe (24): end-of-file during read, unit 1000, file ";
using testing::FrameBlock;
using testing::kTracebackHeading;

// The frame blocks of `text`, which must consist of nothing else, numbered
// from 0.
std::vector<FrameBlock> parse_blocks(const std::string& text) {
  std::string rest;
  std::vector<FrameBlock> blocks = testing::parse_blocks(text, &rest);
  EXPECT_EQ(rest, "") << "not a frame block";
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].number, i);
  return blocks;
}

// The data file ends after the first identifier: message 24.
RunResult run_read_failure(const RunOptions& options = {}) {
  TempDir dir;
  dir.write("fort.333", "1 1 0\n");
  dir.write("fort.1000", "101\n");
  return run_collect(dir, options);
}

TEST(BriefListingTest, SevereReadFailureListsEveryActiveFrame) {
  RunResult result = run_read_failure();
  EXPECT_EQ(result.how_it_ended(), "status 24");
  ASSERT_EQ(result.err.rfind(kLinePrefix, 0), 0u) << result.err;
  std::string listing = result.err.substr(first_line(result.err).size());
  ASSERT_EQ(listing.rfind(kListingHeading, 0), 0u) << result.err;
  std::vector<std::string> bad;
  std::vector<ListingRow> rows = parse_listing(listing, &bad);
  EXPECT_TRUE(bad.empty()) << bad.front();
  // The statement report, the statement's routines and the driver are
  // collect's; then the C library's start-up; then collect's entry point.
  ASSERT_GE(rows.size(), 5u);
  size_t first_libc = 0;
  while (first_libc < rows.size() && rows[first_libc].image == "collect")
    ++first_libc;
  EXPECT_GE(first_libc, 3u) << listing;
  ASSERT_LT(first_libc, rows.size()) << listing;
  EXPECT_EQ(rows[first_libc].image, "libc.so.6");
  EXPECT_EQ(rows.back().image, "collect");
  EXPECT_EQ(listing.find("Stack trace"), std::string::npos);
}

TEST(BriefListingTest, ListingDisabledLeavesTheLineAlone) {
  RunOptions options;
  options.env = {{"FOR_DISABLE_STACK_TRACE", "1"}};
  RunResult result = run_read_failure(options);
  EXPECT_EQ(result.err, first_line(result.err));
}

struct VerboseCase {
  const char* variable;
};

class VerboseListingTest : public ::testing::TestWithParam<VerboseCase> {};

TEST_P(VerboseListingTest, StatementFailureGetsFrameBlocksWithoutDump) {
  RunOptions options;
  options.env = {{GetParam().variable, "1"}};
  RunResult result = run_read_failure(options);
  EXPECT_EQ(result.how_it_ended(), "status 24");
  std::string listing = result.err.substr(first_line(result.err).size());
  ASSERT_EQ(listing.rfind(kTracebackHeading, 0), 0u) << result.err;
  std::vector<FrameBlock> blocks =
      parse_blocks(listing.substr(kTracebackHeading.size()));
  ASSERT_GE(blocks.size(), 5u);
  EXPECT_EQ(blocks.front().image, "collect");
  EXPECT_EQ(blocks.back().image, "collect");
}

INSTANTIATE_TEST_SUITE_P(
    Switches, VerboseListingTest,
    ::testing::Values(VerboseCase{"FOR_ENABLE_VERBOSE_STACK_TRACE"},
                      VerboseCase{"TBK_ENABLE_VERBOSE_STACK_TRACE"}));

TEST(VerboseListingTest, SignalGetsTheContextDumpFirst) {
  TempDir dir;
  prepare_blocking_run(dir);
  RunOptions options;
  options.env = {{"FOR_ENABLE_VERBOSE_STACK_TRACE", "y"}};
  RunResult result = run_until_signal(dir, SIGTERM, options);
  EXPECT_EQ(result.how_it_ended(), "status 1");
  ASSERT_EQ(first_line(result.err),
            "forrtl: error (78): process killed (SIGTERM)\n");
  std::string listing = result.err.substr(first_line(result.err).size());
  ASSERT_EQ(listing.rfind("\nHex Dump of User Context at Exception:\n\n"
                          "Alternate Signal Stack Content:\nSS_SP:   ",
                          0),
            0u)
      << listing;
  // The handler ran on the alternate stack of 81920 bytes.
  EXPECT_NE(listing.find("  SS_SIZE: 0000000000014000\n"), std::string::npos);
  size_t traceback = listing.find(kTracebackHeading);
  ASSERT_NE(traceback, std::string::npos);
  std::string dump = listing.substr(0, traceback);
  size_t position = 0;
  for (const char* section :
       {"\nGeneral Registers From Machine Context:\n",
        "Floating Point Control Registers From Machine Context:\n",
        "Floating Point Register Stack From Machine Context:\n",
        "Floating Point XMM Registers From Machine Context:\n",
        "\n\nIn-Memory Floating Point Control Registers:\n",
        "In-Memory Floating Point Register Stack:\n",
        "In-Memory Floating Point XMM Registers:\n",
        "\nAdditional User Context:\nUC_FLAGS:  "}) {
    size_t found = dump.find(section, position);
    ASSERT_NE(found, std::string::npos) << section;
    position = found;
  }
  std::string rip = testing::value_after(dump, "\nRIP:     ").substr(0, 16);
  ASSERT_TRUE(testing::is_hex(rip, true)) << dump;
  std::vector<FrameBlock> blocks =
      parse_blocks(listing.substr(traceback + kTracebackHeading.size()));
  ASSERT_GE(blocks.size(), 4u);
  // Handler, signal return, then the interrupted instruction itself.
  EXPECT_EQ(blocks[0].image, "collect");
  EXPECT_EQ(blocks[1].image, "libc.so.6");
  EXPECT_EQ(blocks[2].pc, std::stoull(rip, nullptr, 16));
}

}  // namespace
}  // namespace collect::e2e
