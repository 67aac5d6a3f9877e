// The on/off test of the environment switches.
#include "runtime/switches.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace collect {
namespace {

// Checks how text values are judged as on or off, first as plain strings and then through the
// process environment. The same value table feeds both parameterized tests, so the two routes must
// agree. A separate test covers the bounded lookup, which shares the limit of 260 characters.
struct SwitchCase {
  std::string value;
  bool on;
};

class SwitchValueTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(SwitchValueTest, DecidesOnOrOff) {
  const SwitchCase& c = GetParam();
  EXPECT_EQ(switch_value_is_on(c.value.c_str()), c.on) << '"' << c.value << '"';
}

// The second read, after unsetenv, must give off; a result remembered from the first read would
// fail for the values that are on.
TEST_P(SwitchValueTest, ReadsTheEnvironmentEachTime) {
  const SwitchCase& c = GetParam();
  ASSERT_EQ(setenv("COLLECT_TEST_SWITCH", c.value.c_str(), 1), 0);
  EXPECT_EQ(switch_is_on("COLLECT_TEST_SWITCH"), c.on) << '"' << c.value << '"';
  ASSERT_EQ(unsetenv("COLLECT_TEST_SWITCH"), 0);
  EXPECT_FALSE(switch_is_on("COLLECT_TEST_SWITCH"));
}

// A number must be all digits with at least one not zero: "007" is on, while "000", "+1" and "1 "
// are off. Otherwise the first letter decides, so "yellow" and "t0" are on. The 26 nines exceed 64
// bits and still count as on. At 260 characters a value is accepted, at 261 it is off.
INSTANTIATE_TEST_SUITE_P(
    Values, SwitchValueTest,
    ::testing::Values(SwitchCase{"0", false}, SwitchCase{"no", false},
                      SwitchCase{"false", false}, SwitchCase{"", false},
                      SwitchCase{"1x", false}, SwitchCase{" 1", false},
                      SwitchCase{"1 ", false}, SwitchCase{"000", false},
                      SwitchCase{"-1", false}, SwitchCase{"+1", false},
                      SwitchCase{"on", false}, SwitchCase{"1", true},
                      SwitchCase{"10", true}, SwitchCase{"007", true},
                      SwitchCase{"99999999999999999999999999", true},
                      SwitchCase{"yes", true}, SwitchCase{"Y", true},
                      SwitchCase{"true", true}, SwitchCase{"T", true},
                      SwitchCase{"yellow", true}, SwitchCase{"t0", true},
                      SwitchCase{std::string(260, '1'), true},
                      SwitchCase{std::string(261, '1'), false},
                      SwitchCase{"y" + std::string(259, 'x'), true},
                      SwitchCase{"y" + std::string(260, 'x'), false}));

TEST(SwitchValueTest, UnsetIsOff) { EXPECT_FALSE(switch_value_is_on(nullptr)); }

// Unset, empty and 261 characters long all give a null pointer, so callers need a single check; a
// value that is too long is refused, not shortened.
TEST(BoundedEnvironmentValueTest, OnlyNonEmptyValuesUpTo260Characters) {
  const char* name = "COLLECT_TEST_PATH";
  unsetenv(name);
  EXPECT_EQ(bounded_environment_value(name), nullptr);
  setenv(name, "", 1);
  EXPECT_EQ(bounded_environment_value(name), nullptr);
  std::string longest(260, 'p');
  setenv(name, longest.c_str(), 1);
  // Has to stop the test on null, because the next line builds a string from the pointer.
  ASSERT_NE(bounded_environment_value(name), nullptr);
  EXPECT_EQ(std::string(bounded_environment_value(name)), longest);
  setenv(name, (longest + "p").c_str(), 1);
  EXPECT_EQ(bounded_environment_value(name), nullptr);
  unsetenv(name);
}

}  // namespace
}  // namespace collect
