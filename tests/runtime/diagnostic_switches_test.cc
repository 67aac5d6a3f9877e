// When a diagnostic gets a stack listing, and the core-dump switches.
#include "runtime/diagnostic_switches.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "runtime/messages.h"

namespace collect {
namespace {

// Checks which diagnostics get a stack listing and how environment variables set the switches
// behind that decision and behind the core dump. The table rows pass hand-built switches to
// stack_listing_due, so those tests do not depend on the environment; the other tests set real
// variables and read them back through read_diagnostic_switches and core_dump_requested. They
// share the environment of the process, so their fixture clears the variables before and after
// each test.
struct ListingCase {
  int severity;
  bool debugger;
  bool disable;
  bool force;
  bool due;
};

class ListingDecisionTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingDecisionTest, FollowsSeverityAndSwitches) {
  const ListingCase& c = GetParam();
  DiagnosticSwitches switches;
  switches.debugger = c.debugger;
  switches.disable_listing = c.disable;
  switches.force_listing = c.force;
  // The rows carry no names, so a failure prints its inputs.
  EXPECT_EQ(stack_listing_due(c.severity, switches), c.due)
      << "severity " << c.severity << " debugger " << c.debugger << " disable "
      << c.disable << " force " << c.force;
}

// The first five rows have the switches off: only severe and error are due. Then disabling or
// debugger mode suppresses the listing, and in the last four rows forcing wins over both, and even
// over the warning and info severities.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListingDecisionTest,
    ::testing::Values(ListingCase{kSeveritySevere, false, false, false, true},
                      ListingCase{kSeverityError, false, false, false, true},
                      ListingCase{kSeverityWarning, false, false, false, false},
                      ListingCase{kSeverityInfo, false, false, false, false},
                      ListingCase{kSeverityNone, false, false, false, false},
                      ListingCase{kSeveritySevere, false, true, false, false},
                      ListingCase{kSeverityError, true, false, false, false},
                      ListingCase{kSeveritySevere, true, true, false, false},
                      ListingCase{kSeveritySevere, false, true, true, true},
                      ListingCase{kSeveritySevere, true, false, true, true},
                      ListingCase{kSeverityWarning, false, false, true, true},
                      ListingCase{kSeverityInfo, true, true, true, true}));

class DiagnosticSwitchEnvironmentTest : public ::testing::Test {
 protected:
  void SetUp() override { clear(); }
  void TearDown() override { clear(); }
  static void clear() {
    for (const char* name :
         {"FOR__IS_DEBUGGER_PRESENT", "FOR_DEBUGGER_IS_PRESENT",
          "FOR_DISABLE_STACK_TRACE", "FOR_FORCE_STACK_TRACE",
          "FOR_DUMP_CORE_FILE", "x52_dump_flag", "morvale_dump_flag"}) {
      unsetenv(name);
    }
  }
};

TEST_F(DiagnosticSwitchEnvironmentTest, EitherDebuggerVariableTurnsModeOn) {
  EXPECT_FALSE(read_diagnostic_switches().debugger);
  setenv("FOR__IS_DEBUGGER_PRESENT", "1", 1);
  EXPECT_TRUE(read_diagnostic_switches().debugger);
  // Removed so that the second variable alone has to turn the mode on; its later value "0" shows
  // that being set is not enough.
  unsetenv("FOR__IS_DEBUGGER_PRESENT");
  setenv("FOR_DEBUGGER_IS_PRESENT", "yes", 1);
  EXPECT_TRUE(read_diagnostic_switches().debugger);
  setenv("FOR_DEBUGGER_IS_PRESENT", "0", 1);
  EXPECT_FALSE(read_diagnostic_switches().debugger);
}

TEST_F(DiagnosticSwitchEnvironmentTest, ListingSwitches) {
  setenv("FOR_DISABLE_STACK_TRACE", "T", 1);
  DiagnosticSwitches switches = read_diagnostic_switches();
  EXPECT_TRUE(switches.disable_listing);
  EXPECT_FALSE(switches.force_listing);
  setenv("FOR_FORCE_STACK_TRACE", "2", 1);
  EXPECT_TRUE(read_diagnostic_switches().force_listing);
}

TEST_F(DiagnosticSwitchEnvironmentTest, AnyCoreDumpSwitch) {
  EXPECT_FALSE(core_dump_requested());
  for (const char* name :
       {"FOR_DUMP_CORE_FILE", "x52_dump_flag", "morvale_dump_flag"}) {
    setenv(name, "no", 1);
    EXPECT_FALSE(core_dump_requested()) << name;
    setenv(name, "y", 1);
    EXPECT_TRUE(core_dump_requested()) << name;
    // Removed so that the next name is tested alone.
    unsetenv(name);
  }
}

}  // namespace
}  // namespace collect
