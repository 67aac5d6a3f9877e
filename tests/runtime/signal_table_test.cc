// The message and ending chosen for each caught signal.
#include "runtime/signal_table.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

namespace collect {
namespace {

// Builds siginfo_t and ucontext_t values by hand and passes them to choose_signal_outcome, so the
// choice is checked without raising a signal. The saved registers steer the result: the trap
// number separates the SIGFPE cases, and the byte at the saved instruction pointer separates the
// SIGSEGV cases. The parameterized tests cover the ordinary rows, and the plain tests cover
// missing pointers and an address that cannot be read.
struct TableCase {
  const char* name;
  int signal_number;
  long trap_number;
  int message;
  SignalEnding ending;
};

class SignalTableTest : public ::testing::TestWithParam<TableCase> {};

TEST_P(SignalTableTest, MessageAndEnding) {
  const TableCase& c = GetParam();
  siginfo_t info{};
  ucontext_t context{};
  // A readable byte other than 0x62 keeps the SIGSEGV row at 174; with 0x62 here it would get 154.
  const unsigned char no_bounds_check[] = {0x90};
  context.uc_mcontext.gregs[REG_RIP] =
      reinterpret_cast<greg_t>(no_bounds_check);
  context.uc_mcontext.gregs[REG_TRAPNO] = c.trap_number;
  SignalOutcome outcome =
      choose_signal_outcome(c.signal_number, &info, &context);
  EXPECT_EQ(outcome.message, c.message);
  EXPECT_EQ(outcome.ending, c.ending);
}

// For SIGFPE the trap number decides: 0 gives 71 and 4 gives 70, both ending with the message
// number as status, while 16, 19 and 14 give 75 and an abort.
INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTableTest,
    ::testing::Values(
        TableCase{"Interrupt", SIGINT, 0, 69, SignalEnding::kStatusOne},
        TableCase{"Terminate", SIGTERM, 0, 78, SignalEnding::kStatusOne},
        TableCase{"Quit", SIGQUIT, 0, 79, SignalEnding::kAbort},
        TableCase{"Abort", SIGABRT, 0, 76, SignalEnding::kAbort},
        TableCase{"IllegalInstruction", SIGILL, 6, 168,
                  SignalEnding::kMessageStatus},
        TableCase{"SegmentationFault", SIGSEGV, 14, 174,
                  SignalEnding::kMessageStatus},
        TableCase{"DivideErrorTrap", SIGFPE, 0, 71,
                  SignalEnding::kMessageStatus},
        TableCase{"OverflowTrap", SIGFPE, 4, 70, SignalEnding::kMessageStatus},
        TableCase{"FloatingPointTrap", SIGFPE, 16, 75, SignalEnding::kAbort},
        TableCase{"SimdTrap", SIGFPE, 19, 75, SignalEnding::kAbort},
        TableCase{"PageFaultTrap", SIGFPE, 14, 75, SignalEnding::kAbort}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SignalTableTest, FloatingPointWithoutInformationOrContextIs75) {
  siginfo_t info{};
  ucontext_t context{};  // trap number 0, which alone would give 71
  // Either pointer missing is enough for 75, even though the context passed in the first call
  // holds trap number 0.
  for (SignalOutcome outcome :
       {choose_signal_outcome(SIGFPE, nullptr, &context),
        choose_signal_outcome(SIGFPE, &info, nullptr),
        choose_signal_outcome(SIGFPE, nullptr, nullptr)}) {
    EXPECT_EQ(outcome.message, 75);
    EXPECT_EQ(outcome.ending, SignalEnding::kAbort);
  }
}

struct InstructionCase {
  const char* name;
  unsigned char first_byte;
  int message;
};

class SegmentationInstructionTest
    : public ::testing::TestWithParam<InstructionCase> {};

TEST_P(SegmentationInstructionTest, FirstByteDecides) {
  const InstructionCase& c = GetParam();
  // The second byte is 0x62 in each case, so a lookup that went past the first byte would turn the
  // 0x63 and 0x00 cases into 154.
  unsigned char code[2] = {c.first_byte, 0x62};
  ucontext_t context{};
  context.uc_mcontext.gregs[REG_RIP] = reinterpret_cast<greg_t>(code);
  EXPECT_EQ(choose_signal_outcome(SIGSEGV, nullptr, &context).message,
            c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, SegmentationInstructionTest,
    ::testing::Values(InstructionCase{"BoundsCheck", 0x62, 154},
                      InstructionCase{"Other", 0x63, 174},
                      InstructionCase{"Zero", 0x00, 174}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SegmentationInstructionTest, UnreadableAddressIsAnOrdinaryFault) {
  // The page is mapped without read permission, so a plain load of the instruction byte would
  // itself fault. The lookup has to survive that and fall back to 174.
  void* page =
      mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(page, MAP_FAILED);
  ucontext_t context{};
  context.uc_mcontext.gregs[REG_RIP] = reinterpret_cast<greg_t>(page);
  EXPECT_EQ(choose_signal_outcome(SIGSEGV, nullptr, &context).message, 174);
  context.uc_mcontext.gregs[REG_RIP] = 0;
  EXPECT_EQ(choose_signal_outcome(SIGSEGV, nullptr, &context).message, 174);
  EXPECT_EQ(choose_signal_outcome(SIGSEGV, nullptr, nullptr).message, 174);
  munmap(page, 4096);
}

}  // namespace
}  // namespace collect
