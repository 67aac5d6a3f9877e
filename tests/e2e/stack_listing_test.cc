// The listing that follows collect's diagnostics, brief and verbose.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "e2e/elf_symbols.h"
#include "e2e/harness.h"
#include "e2e/signal_run.h"

namespace collect::e2e {
namespace {

using support::kListingHeading;
using support::ListingRow;
using support::parse_listing;

// The tests make collect fail, by a data file that ends early or by a signal, and take apart what
// it wrote to standard error. They cut off the message with first_line and parse the rest as
// ListingRow rows in the brief form or as FrameBlock blocks in the verbose one. For the brief
// form, routines_of turns row addresses into symbol names and in_order checks their sequence, so
// no test depends on a load address. The signal tests use the data file on which collect blocks,
// so that the signal finds it inside a read.
const char kLinePrefix[] =
    "forrtl: severe (24): end-of-file during read, unit 1000, file ";
using support::FrameBlock;
using support::kTracebackHeading;

// The frame blocks of `text`, which must consist of nothing else, numbered
// from 0.
std::vector<FrameBlock> parse_blocks(const std::string& text) {
  // Text that fits no block ends up in rest and fails the test here. The checks are EXPECTs, so
  // the blocks are still returned and callers must check the count before indexing.
  std::string rest;
  std::vector<FrameBlock> blocks = support::parse_blocks(text, &rest);
  EXPECT_EQ(rest, "") << "not a frame block";
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].number, i);
  return blocks;
}

// The data file ends after the first identifier: message 24.
RunResult run_read_failure(const RunOptions& options = {}) {
  // The control file announces one row of three values, one to a record. The data file has only
  // the first, so the read of the second meets the end of the file.
  TempDir dir;
  dir.write("fort.333", "1 1 0\n");
  dir.write("fort.1000", "101\n");
  return run_collect(dir, options);
}

TEST(BriefListingTest, SevereReadFailureListsEveryActiveFrame) {
  RunResult result = run_read_failure();
  EXPECT_EQ(result.how_it_ended(), "status 24");
  // Only the start is compared, because the file's path follows it and changes with the temporary
  // directory.
  ASSERT_EQ(result.err.rfind(kLinePrefix, 0), 0u) << result.err;
  std::string listing = result.err.substr(first_line(result.err).size());
  std::vector<ListingRow> rows = support::expect_brief_listing(listing);
  // The statement report, the statement's routines and the driver are
  // collect's; then the C library's start-up; then collect's entry point.
  ASSERT_GE(rows.size(), 5u);
  // Counts the unbroken run of collect rows at the top. The bound stops the loop if every row is
  // collect's, and the ASSERT below then ends the test before rows[first_libc] is read past the
  // end.
  size_t first_libc = 0;
  while (first_libc < rows.size() && rows[first_libc].image == "collect")
    ++first_libc;
  EXPECT_GE(first_libc, 3u) << listing;
  ASSERT_LT(first_libc, rows.size()) << listing;
  EXPECT_EQ(rows[first_libc].image, "libc.so.6");
  EXPECT_EQ(rows.back().image, "collect");
  EXPECT_EQ(listing.find("Stack trace"), std::string::npos);
}

// The routine of each of collect's rows, found through the executable's
// symbol table. The load address follows from the last row, which returns
// into the entry point: the program is loaded at a page boundary.
std::vector<std::string> routines_of(const std::vector<ListingRow>& rows) {
  std::vector<FunctionSymbol> functions = function_symbols(collect_binary());
  const FunctionSymbol* start = function_named(functions, "_start");
  std::vector<std::string> names;
  // An empty result tells the caller that no name could be found; callers assert on it before they
  // use front() or an index.
  if (start == nullptr || rows.empty()) return names;
  // The difference is the load address plus the return address's offset within _start, and the
  // mask clears that offset. With _start at 0x1100 and a last row of 0x555555555125, the
  // difference is 0x555555554025 and the base 0x555555554000. This holds while the offset is below
  // 0x1000.
  uint64_t base = (rows.back().pc - start->start) & ~uint64_t{0xFFF};
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].image != "collect") {
      // Rows of other images and unknown addresses get an entry too, so names[i] keeps belonging
      // to rows[i].
      names.push_back("(" + rows[i].image + ")");
      continue;
    }
    // Outer rows hold return addresses: the call lies just before them.
    uint64_t address = rows[i].pc - base - (i == 0 ? 0 : 1);
    const FunctionSymbol* function = function_at(functions, address);
    names.push_back(function != nullptr ? function->name : "?");
  }
  return names;
}

// Whether `names`, in order, holds routines whose symbols contain each of
// `wanted`, allowing others between them.
bool in_order(const std::vector<std::string>& names,
              const std::vector<std::string>& wanted) {
  // One pass suffices, since next moves on by at most one per name. A row for collect_main
  // therefore cannot also count as "main", although it contains that text; a later row must supply
  // it.
  size_t next = 0;
  for (const std::string& name : names) {
    if (next < wanted.size() && name.find(wanted[next]) != std::string::npos)
      ++next;
  }
  return next == wanted.size();
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return text;
}

// The optimised build keeps the frames that the listing shows.
TEST(BriefListingTest, RowsAreTheStatementReportTheStatementAndTheDriver) {
  RunResult result = run_read_failure();
  std::vector<ListingRow> rows =
      parse_listing(result.err.substr(first_line(result.err).size()), nullptr);
  std::vector<std::string> names = routines_of(rows);
  // Stops here if routines_of found nothing, as front() on an empty vector is undefined.
  ASSERT_FALSE(names.empty()) << "no symbol table";
  EXPECT_NE(names.front().find("report_statement_failure"), std::string::npos)
      << joined(names);
  EXPECT_TRUE(
      in_order(names, {"report_statement_failure", "list_read", "collect_main",
                       "main", "(libc.so.6)", "_start"}))
      << joined(names);
  // These two names may not appear in any row, not just not in the first.
  for (const std::string& name : names) {
    EXPECT_EQ(name.find("report_diagnostic"), std::string::npos) << name;
    EXPECT_EQ(name.find("stack_listing"), std::string::npos) << name;
  }
}

TEST(BriefListingTest, SignalRowsAreTheHandlerThenTheInterruptedRead) {
  TempDir dir;
  prepare_blocking_run(dir);
  RunResult result = run_until_signal(dir, SIGINT);
  std::vector<ListingRow> rows =
      parse_listing(result.err.substr(first_line(result.err).size()), nullptr);
  std::vector<std::string> names = routines_of(rows);
  // Guards the three indexed rows below, and also fails when there is no symbol table.
  ASSERT_GE(names.size(), 4u);
  EXPECT_NE(names[0].find("signal_report"), std::string::npos) << joined(names);
  EXPECT_EQ(names[1], "(libc.so.6)");
  EXPECT_EQ(names[2], "(libc.so.6)");
  EXPECT_TRUE(in_order(names, {"signal_report", "sys_read", "list_read",
                               "collect_main", "main", "_start"}))
      << joined(names);
}

TEST(BriefListingTest, ListingDisabledLeavesTheLineAlone) {
  RunOptions options;
  options.env = {{"FOR_DISABLE_STACK_TRACE", "1"}};
  RunResult result = run_read_failure(options);
  // first_line keeps the newline, so equality means that not a byte follows the message.
  EXPECT_EQ(result.err, first_line(result.err));
}

struct VerboseCase {
  const char* variable;
};

// Runs the same check for each variable set alone, so either one must be enough to switch the
// verbose form on.
class VerboseListingTest : public ::testing::TestWithParam<VerboseCase> {};

TEST_P(VerboseListingTest, StatementFailureGetsFrameBlocksWithoutDump) {
  RunOptions options;
  options.env = {{GetParam().variable, "1"}};
  RunResult result = run_read_failure(options);
  EXPECT_EQ(result.how_it_ended(), "status 24");
  std::string listing = result.err.substr(first_line(result.err).size());
  // The heading must follow the message at once. A context dump would stand between them, as it
  // does in the signal test below.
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
  RunResult result =
      run_until_signal(SIGTERM, {{"FOR_ENABLE_VERBOSE_STACK_TRACE", "y"}});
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
  // The heading divides the listing: the context dump lies before it, the frame blocks after it.
  size_t traceback = listing.find(kTracebackHeading);
  ASSERT_NE(traceback, std::string::npos);
  std::string dump = listing.substr(0, traceback);
  // Each search starts where the previous section was found, so a section out of order counts as
  // missing.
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
  // Checked as hexadecimal before the conversion below, because std::stoull throws on text that
  // holds no number.
  std::string rip = support::value_after(dump, "\nRIP:     ").substr(0, 16);
  ASSERT_TRUE(support::is_hex(rip, true)) << dump;
  std::vector<FrameBlock> blocks =
      parse_blocks(listing.substr(traceback + kTracebackHeading.size()));
  ASSERT_GE(blocks.size(), 4u);
  // Handler, signal return, then the interrupted instruction itself.
  EXPECT_EQ(blocks[0].image, "collect");
  EXPECT_EQ(blocks[1].image, "libc.so.6");
  // The third block must show the saved RIP exactly, not a return address near it.
  EXPECT_EQ(blocks[2].pc, std::stoull(rip, nullptr, 16));
}

}  // namespace
}  // namespace collect::e2e
