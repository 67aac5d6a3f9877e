// The deferral of a signal that arrives inside the heap routines, and its
// limit for a fault that keeps recurring at one instruction.
#include "runtime/signal_deferral.h"

#include <gtest/gtest.h>

#include <vector>

namespace collect {
namespace {

// Feeds the interrupted addresses (0: no context) and returns the index of
// the first signal that is not deferred, or -1.
int first_reported(const std::vector<long>& addresses) {
  SignalDeferral deferral;
  for (size_t i = 0; i < addresses.size(); ++i) {
    ucontext_t context{};
    context.uc_mcontext.gregs[REG_RIP] = addresses[i];
    if (!deferral.defer(SIGSEGV, addresses[i] != 0 ? &context : nullptr))
      return static_cast<int>(i);
  }
  return -1;
}

std::vector<long> repeated(long address, int count) {
  return std::vector<long>(count, address);
}

std::vector<long> joined(std::vector<long> a, const std::vector<long>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct DeferralCase {
  const char* name;
  std::vector<long> addresses;
  int reported;
};

class SignalDeferralTest : public ::testing::TestWithParam<DeferralCase> {};

TEST_P(SignalDeferralTest, DefersUntilTheRepeatLimit) {
  EXPECT_EQ(first_reported(GetParam().addresses), GetParam().reported);
}

// The first signal at an address finds nothing to repeat; each further one
// at the same address adds one to the count; the one that finds the count
// already at 1000 is reported: the 1002nd at one address.
INSTANTIATE_TEST_SUITE_P(
    Sequences, SignalDeferralTest,
    ::testing::Values(
        DeferralCase{"OneAddressJustBelowTheLimit", repeated(0x1000, 1001), -1},
        DeferralCase{"OneAddressAtTheLimit", repeated(0x1000, 1002), 1001},
        DeferralCase{"AlternatingAddressesNeverRepeat",
                     [] {
                       std::vector<long> a;
                       a.reserve(3000);
                       for (int i = 0; i < 3000; ++i)
                         a.push_back(i % 2 ? 0x10 : 0x20);
                       return a;
                     }(),
                     -1},
        // The count is never reset: repeats before and after a change of
        // address add up.
        DeferralCase{"CountSurvivesAChangeOfAddress",
                     joined(joined(repeated(0x1000, 501), {0x2000}),
                            repeated(0x1000, 502)),
                     1003},
        // Without a context the address is unknown and never equal.
        DeferralCase{
            "NoContextBreaksTheRun",
            joined(joined(repeated(0x1000, 1001), {0}), repeated(0x1000, 2)),
            1003}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace collect
