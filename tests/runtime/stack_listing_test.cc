// The stack listing called in this process: its rows, its room rule, its
// refusal to nest, and its recovery from a fault during the walk.
#include "runtime/stack_listing.h"

#include <gtest/gtest.h>
#include <setjmp.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>
#include <unwind.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/diagnostics.h"
#include "runtime/testing_hooks.h"
#include "support/checks.h"
#include "support/listing.h"
#include "support/text.h"

namespace collect::testing {
namespace {

using support::FrameBlock;
using support::kListingHeading;
using support::kTracebackHeading;
using support::ListingRow;
using support::parse_blocks;
using support::parse_listing;
using support::parse_row;
using support::split_lines;

// Runs stack_listing inside the test process and reads back the text it appends after a message
// line. Most tests go through list_here, which supplies the buffer, checks its bounds and is
// itself the expected first frame. A hook called during the walk lets tests inject a fault or a
// nested request, and environment variables select the verbose form. The last test reaches the
// listing through report_statement_failure instead, catching standard error in a temporary file
// and leaving the report by longjmp.
constexpr size_t kRowSize = 76;
const std::string kOverflowNote = kListingOverflowNote;
const std::string kAbortedNote = kListingAbortedNote;

// Gives the start address of the function around pc, which can be compared with address_of. The
// result is 0 when the unwinder knows no function there.
uintptr_t function_of(uintptr_t pc) {
  // The lookup takes a return address; one past the shown address finds the
  // function of a call instruction as well.
  return reinterpret_cast<uintptr_t>(
      _Unwind_FindEnclosingFunction(reinterpret_cast<void*>(pc + 1)));
}

template <typename F>
uintptr_t address_of(F* function) {
  return reinterpret_cast<uintptr_t>(function);
}

// Unsets the verbose switches for the test and puts them back afterwards.
class ListingTest : public ::testing::Test {
 protected:
  // A switch inherited from the caller's environment would turn the brief listings expected here
  // into verbose ones.
  void SetUp() override {
    unsetenv("FOR_ENABLE_VERBOSE_STACK_TRACE");
    unsetenv("TBK_ENABLE_VERBOSE_STACK_TRACE");
  }
  // Runs after a failed assertion too, so neither a switch nor a hook set by one test reaches the
  // next.
  void TearDown() override {
    SetUp();
    set_stack_listing_test_hook(nullptr);
  }
};

constexpr char kLine[] = "forrtl: severe (24): a line\n";

// Must stay a real function with its own frame, because tests expect its address in the first row.
// Returns the message line together with what the listing added.
[[gnu::noinline]] std::string list_here(
    size_t capacity = kDiagnosticBufferSize,
    const SignalContext* context = nullptr) {
  // The vector has one byte more than the listing is told about; if that byte changes, the listing
  // wrote past its capacity.
  std::vector<char> buffer(capacity + 1, '\x7f');
  std::memcpy(buffer.data(), kLine, sizeof kLine - 1);
  size_t used =
      stack_listing(buffer.data(), sizeof kLine - 1, capacity, context);
  // One byte of the capacity stays unused by the text, leaving room for a NUL.
  EXPECT_LE(used, capacity - 1);
  EXPECT_EQ(buffer[capacity], '\x7f') << "written beyond the capacity";
  std::string text(buffer.data(), used);
  asm volatile("" : : : "memory");
  return text;
}

TEST_F(ListingTest, BriefListingStartsAtTheCallerWithTheHeading) {
  std::string text = list_here();
  ASSERT_EQ(text.rfind(kLine, 0), 0u);
  std::string listing = text.substr(sizeof kLine - 1);
  std::vector<ListingRow> rows = support::expect_brief_listing(listing);
  ASSERT_GE(rows.size(), 3u);
  // The first row is the caller of the listing, at its call instruction;
  // the second its caller, this test.
  EXPECT_EQ(function_of(rows[0].pc), address_of(&list_here));
  // A direct near call on x86-64 takes five bytes, so the call's address plus 5 is its return
  // address. The next line takes off the one that function_of adds, so the lookup gets exactly
  // that return address.
  uintptr_t call_return = rows[0].pc + 5;
  EXPECT_EQ(function_of(call_return - 1), address_of(&list_here));
  // The image column is cut to 17 characters.
  EXPECT_EQ(rows[0].image, "runtime_stack_lis");
  EXPECT_EQ(rows[1].image, "runtime_stack_lis");
  for (const ListingRow& row : rows) {
    EXPECT_NE(function_of(row.pc), address_of(&stack_listing));
  }
  // The outermost rows are the C library's start-up and the entry point.
  bool libc_row = false;
  for (const ListingRow& row : rows) libc_row |= row.image == "libc.so.6";
  EXPECT_TRUE(libc_row);
  EXPECT_EQ(rows.back().image, "runtime_stack_lis");
}

struct RoomCase {
  const char* name;
  size_t capacity;  // of the whole buffer, line included
  bool overflow;
};

class ListingRoomTest : public ListingTest,
                        public ::testing::WithParamInterface<RoomCase> {};

// The listing fills what the line leaves, less the room for the longer note
// and a NUL; a row that does not fit is cut there and the note follows.
TEST_P(ListingRoomTest, CutsAtTheRoomAndAppendsTheNote) {
  const RoomCase& c = GetParam();
  const std::string line = kLine;
  std::string text = list_here(c.capacity);
  if (!c.overflow) {
    EXPECT_EQ(text.find(kOverflowNote), std::string::npos);
    return;
  }
  // The room kept back is the note plus a NUL; the capacities in the case table write it as 57.
  size_t reserve = kOverflowNote.size() + 1;
  if (c.capacity < line.size() + reserve) {
    // Not even the note fits: it is cut at the end of the buffer.
    EXPECT_EQ(text,
              line + kOverflowNote.substr(0, c.capacity - 1 - line.size()));
    return;
  }
  // A listing that overflows fills the buffer to the last usable byte, since a row is cut in the
  // middle rather than dropped whole.
  ASSERT_EQ(text.size(), c.capacity - 1);
  EXPECT_EQ(text.substr(text.size() - kOverflowNote.size()), kOverflowNote);
  // Before the note: the start of a proper listing, cut at the room's end.
  std::string listing = text.substr(
      line.size(), text.size() - kOverflowNote.size() - line.size());
  size_t heading_part = std::min(listing.size(), kListingHeading.size());
  EXPECT_EQ(listing.substr(0, heading_part),
            kListingHeading.substr(0, heading_part));
  if (listing.size() > kListingHeading.size()) {
    std::vector<std::string> lines = split_lines(listing);
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
      EXPECT_TRUE(parse_row(lines[i], nullptr)) << lines[i];
    }
  }
}

// Capacities add up as line, 57 for note and NUL, 88 for the heading, then rows of kRowSize.
// HeadingCut thus leaves 40 bytes of listing, less than the heading. NoRoomBesidesTheLine leaves
// 20 bytes after the line, so the first 19 characters of the note appear.
INSTANTIATE_TEST_SUITE_P(
    Room, ListingRoomTest,
    ::testing::Values(
        RoomCase{"NoRoomBesidesTheLine", sizeof kLine - 1 + 20, true},
        RoomCase{"HeadingCut", sizeof kLine - 1 + 57 + 40, true},
        RoomCase{"FirstRowCut", sizeof kLine - 1 + 57 + 88 + 30, true},
        RoomCase{"ExactlyTwoRows", sizeof kLine - 1 + 57 + 88 + 2 * kRowSize,
                 true},
        RoomCase{"WholeBuffer", kDiagnosticBufferSize, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListingTest, ExactlyTwoRowsFitWithoutCutting) {
  size_t capacity = sizeof kLine - 1 + 57 + 88 + 2 * kRowSize;
  std::string text = list_here(capacity);
  std::string listing = text.substr(sizeof kLine - 1);
  // With the note removed, 88 + 2 * 76 = 240 bytes remain, which must parse as two whole rows with
  // no cut remainder.
  std::string rows_part =
      listing.substr(0, listing.size() - kOverflowNote.size());
  std::vector<std::string> bad;
  EXPECT_EQ(parse_listing(rows_part, &bad).size(), 2u);
  EXPECT_TRUE(bad.empty());
}

// With the used length already equal to the capacity there is no room even for a cut note, so the
// length comes back unchanged.
TEST_F(ListingTest, FullBufferGetsNothing) {
  char buffer[64];
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(stack_listing(buffer, sizeof buffer, sizeof buffer, nullptr),
            sizeof buffer);
}

// Fault at the second frame: the walk stops, the note follows.
void raise_fault() { raise(SIGSEGV); }

// Written from a signal handler, hence volatile sig_atomic_t.
volatile sig_atomic_t test_handler_calls = 0;
void count_signal(int) { test_handler_calls = test_handler_calls + 1; }

TEST_F(ListingTest, FaultDuringTheWalkEndsItWithTheNote) {
  struct sigaction counting {
  }, previous{};
  // This handler stands for whatever the program had installed before the listing; its counter
  // shows whether the listing let the fault through to it.
  counting.sa_handler = count_signal;
  sigemptyset(&counting.sa_mask);
  sigaction(SIGSEGV, &counting, &previous);
  set_stack_listing_test_hook(raise_fault);
  std::string text = list_here();
  set_stack_listing_test_hook(nullptr);
  std::string listing = text.substr(sizeof kLine - 1);
  ASSERT_GE(listing.size(), kAbortedNote.size());
  EXPECT_EQ(listing.substr(listing.size() - kAbortedNote.size()), kAbortedNote);
  std::vector<std::string> bad;
  std::vector<ListingRow> rows = parse_listing(
      listing.substr(0, listing.size() - kAbortedNote.size()), &bad);
  // The row finished before the fault is kept; the second frame adds none.
  EXPECT_EQ(rows.size(), 1u);
  // The fault reached the listing, not the handler in force before it, and
  // that handler is back afterwards.
  EXPECT_EQ(test_handler_calls, 0);
  // Raised outside a listing, the signal must now reach count_signal. A listing that left its own
  // handler installed would keep the counter at 0.
  raise(SIGSEGV);
  EXPECT_EQ(test_handler_calls, 1);
  sigaction(SIGSEGV, &previous, nullptr);
}

std::string nested_result;
// Runs as the hook, while the outer listing is still in progress. Six bytes are in use on entry,
// so a refused request returns 6 and nested_result becomes exactly "nested".
void list_nested() {
  char buffer[256] = "nested";
  size_t used = stack_listing(buffer, 6, sizeof buffer, nullptr);
  nested_result.assign(buffer, used);
}

TEST_F(ListingTest, ListingRequestedDuringAListingAddsNothing) {
  // Tells a hook that never ran from one whose listing was refused.
  nested_result = "not called";
  set_stack_listing_test_hook(list_nested);
  std::string text = list_here();
  EXPECT_EQ(nested_result, "nested");
  EXPECT_EQ(text.find(kOverflowNote), std::string::npos);
  EXPECT_EQ(text.find(kAbortedNote), std::string::npos);
}

struct VerboseCase {
  const char* variable;
  const char* value;
};

class VerboseListingTest : public ListingTest,
                           public ::testing::WithParamInterface<VerboseCase> {};

TEST_P(VerboseListingTest, FrameBlocksWithoutContextDump) {
  // SetUp has cleared both variables, so each case shows that one switch alone selects the verbose
  // form.
  setenv(GetParam().variable, GetParam().value, 1);
  std::string listing = list_here().substr(sizeof kLine - 1);
  ASSERT_EQ(listing.rfind(kTracebackHeading, 0), 0u) << listing;
  std::string rest;
  // Text that does not belong to a frame block ends up in rest, so an empty rest means the blocks
  // account for the whole listing.
  std::vector<FrameBlock> blocks =
      parse_blocks(listing.substr(kTracebackHeading.size()), &rest);
  EXPECT_EQ(rest, "") << "not a frame block";
  ASSERT_GE(blocks.size(), 3u);
  for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].number, i);
  // Not cut, unlike the brief form's column.
  EXPECT_EQ(blocks[0].image, "runtime_stack_listing_test");
  EXPECT_EQ(function_of(blocks[0].pc), address_of(&list_here));
  EXPECT_EQ(listing.find("Hex Dump"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, VerboseListingTest,
    ::testing::Values(VerboseCase{"FOR_ENABLE_VERBOSE_STACK_TRACE", "1"},
                      VerboseCase{"TBK_ENABLE_VERBOSE_STACK_TRACE", "yes"}));

TEST_F(ListingTest, VerboseSwitchOffKeepsTheBriefForm) {
  // Both variables are set but hold off values, so the value counts and not mere presence.
  setenv("FOR_ENABLE_VERBOSE_STACK_TRACE", "0", 1);
  setenv("TBK_ENABLE_VERBOSE_STACK_TRACE", "no", 1);
  std::string listing = list_here().substr(sizeof kLine - 1);
  EXPECT_EQ(listing.rfind(kListingHeading, 0), 0u);
}

TEST_F(ListingTest, VerboseListingOfASignalStartsWithTheContextDump) {
  setenv("FOR_ENABLE_VERBOSE_STACK_TRACE", "1", 1);
  ucontext_t context;
  // Fills the context with the registers of this very thread, so the dump has real contents to
  // print.
  getcontext(&context);
  siginfo_t info{};
  SignalContext signal{&info, &context};
  std::string listing =
      list_here(kDiagnosticBufferSize, &signal).substr(sizeof kLine - 1);
  EXPECT_EQ(listing.rfind("\nHex Dump of User Context at Exception:\n\n", 0),
            0u);
  // The dump runs up to the traceback heading; the additional context must come before that point.
  size_t dump_end =
      listing.find("\n\nTraceback symbolic or hex stack dump follows:\n\n");
  ASSERT_NE(dump_end, std::string::npos);
  EXPECT_NE(listing.find("\nAdditional User Context:\n"), std::string::npos);
  EXPECT_LT(listing.find("\nAdditional User Context:\n"), dump_end);
}

TEST_F(ListingTest, BriefListingOfASignalHasNoContextDump) {
  ucontext_t context;
  getcontext(&context);
  // A context alone does not bring the dump; a verbose switch is needed as well.
  SignalContext signal{nullptr, &context};
  std::string listing =
      list_here(kDiagnosticBufferSize, &signal).substr(sizeof kLine - 1);
  EXPECT_EQ(listing.rfind(kListingHeading, 0), 0u);
}

// Through report_statement_failure: the first row is that routine, and
// neither report_diagnostic nor the listing appear.
jmp_buf process_end;
// Takes the place of ending the process. The status travels through longjmp and becomes the return
// value of setjmp in capture_standard_error, which must still be active at that time.
void return_to_test(int status) { longjmp(process_end, status); }

[[gnu::noinline]] void fail_a_statement() {
  Unit unit;
  unit.number = 1000;
  std::strcpy(unit.name, "listing.dat");
  report_statement_failure(unit, 24);
  // Keeps something after the report, so the compiler cannot turn it into a tail call and lose
  // this function's frame, which the test expects as the second row.
  asm volatile("" : : : "memory");
}

std::string capture_standard_error(void (*action)()) {
  std::fflush(stderr);
  char path[] = "/tmp/listing-err-XXXXXX";
  int file = mkstemp(path);
  int saved = dup(2);
  // Redirecting the descriptor itself catches output whether it is written through stdio or
  // directly.
  dup2(file, 2);
  set_process_end_hook(return_to_test);
  // Returns 0 the first time and runs the action. When the report ends the process, control comes
  // back here with the status, 24. An action that simply returned would leave 0 and fail the check
  // below.
  int status = setjmp(process_end);
  if (status == 0) action();
  set_process_end_hook(nullptr);
  // Anything still buffered must go to the file before descriptor 2 is restored.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string text;
  // Descriptor 2 shared its file offset with this one, so the offset stands at the end of the
  // captured output.
  lseek(file, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;)
    text.append(buffer, n);
  close(file);
  unlink(path);
  EXPECT_EQ(status, 24);
  return text;
}

TEST_F(ListingTest, StatementFailureListingStartsAtTheStatementReport) {
  unsetenv("FOR_DISABLE_STACK_TRACE");
  std::string err = capture_standard_error(fail_a_statement);
  const std::string line =
      "forrtl: severe (24): end-of-file during read, unit 1000, file "
      "listing.dat\n";
  ASSERT_EQ(err.rfind(line, 0), 0u) << err;
  std::vector<std::string> bad;
  std::vector<ListingRow> rows = parse_listing(err.substr(line.size()), &bad);
  EXPECT_TRUE(bad.empty());
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(function_of(rows[0].pc), address_of(&report_statement_failure));
  // Taking off one cancels the one function_of adds, so the shown address itself is looked up.
  EXPECT_EQ(function_of(rows[1].pc - 1), address_of(&fail_a_statement));
  for (const ListingRow& row : rows) {
    EXPECT_NE(function_of(row.pc), address_of(&report_diagnostic));
    EXPECT_NE(function_of(row.pc), address_of(&stack_listing));
  }
}

}  // namespace
}  // namespace collect::testing
