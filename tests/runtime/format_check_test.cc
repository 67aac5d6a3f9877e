// A replacement text may only be used when it reads the same arguments as
// the text it replaces.
#include "runtime/format_check.h"

#include <gtest/gtest.h>

namespace collect {
namespace {

// Checks, from tables of cases, when one printf format may stand in for another and how many
// conversions a format holds. Each row becomes a separate test through the parameterized fixtures,
// and a failing row prints its format text. The comparison concerns the arguments read, not the
// wording around them.
struct FormatCase {
  const char* candidate;
  const char* reference;
  bool same;
};

class SameConversionsTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(SameConversionsTest, AcceptsOnlyTheSameArguments) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(same_conversions(c.candidate, c.reference), c.same)
      << '"' << c.candidate << "\" against \"" << c.reference << '"';
}

// Most rows are compared with this text, which reads an int and then a string pointer.
constexpr const char* kUnitAndFile = "file not found, unit %d, file %s";

// Accepted rows may change the wording, swap %d for %i, or add a modest literal width or
// precision, and %% reads nothing. A star is refused because it takes an extra int, a length
// modifier because it changes the argument's type, and %n because it writes through a pointer.
// Numbered arguments are refused even in the original order, as are very large widths and
// precisions. Fewer conversions than the reference fail just as more do.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameConversionsTest,
    ::testing::Values(
        // Good translations.
        FormatCase{"fichier absent, unite %d, fichier %s", kUnitAndFile, true},
        FormatCase{"%d then %s", kUnitAndFile, true},
        FormatCase{"unit %i: %s", kUnitAndFile, true},
        FormatCase{"unit %5d, file %-20s", kUnitAndFile, true},
        FormatCase{"unit %d (100%%), file %.40s", kUnitAndFile, true},
        FormatCase{"no conversions at all", "too many open files", true},
        FormatCase{"100%% sure", "too many open files", true},
        FormatCase{"FATAL (%i): ", "forrtl: severe (%i): ", true},
        FormatCase{"FATAL (%d): ", "forrtl: severe (%i): ", true},
        FormatCase{"", "", true},
        // Hostile or wrong ones.
        FormatCase{"%s then %d", kUnitAndFile, false},
        FormatCase{"unit %d", kUnitAndFile, false},
        FormatCase{"unit %d, file %s, again %s", kUnitAndFile, false},
        FormatCase{"%d %s%n", kUnitAndFile, false},
        FormatCase{"%n%d %s", kUnitAndFile, false},
        FormatCase{"%1$d %2$s", kUnitAndFile, false},
        FormatCase{"%2$s %1$d", kUnitAndFile, false},
        FormatCase{"%*d %s", kUnitAndFile, false},
        FormatCase{"%d %.*s", kUnitAndFile, false},
        FormatCase{"%ld %s", kUnitAndFile, false},
        FormatCase{"%d %ls", kUnitAndFile, false},
        FormatCase{"%x %s", kUnitAndFile, false},
        FormatCase{"%f %s", kUnitAndFile, false},
        FormatCase{"%d %p", kUnitAndFile, false},
        FormatCase{"%d %c", kUnitAndFile, false},
        FormatCase{"%99999d %s", kUnitAndFile, false},
        FormatCase{"%d %.99999s", kUnitAndFile, false},
        FormatCase{"%d %s %", kUnitAndFile, false},
        FormatCase{"%d %'s", kUnitAndFile, false},
        FormatCase{"%5%d %s", kUnitAndFile, false},
        FormatCase{"%s", "too many open files", false},
        FormatCase{"%n", "too many open files", false},
        FormatCase{"forrtl: severe: ", "forrtl: severe (%i): ", false},
        FormatCase{"(%i) (%i)", "forrtl: severe (%i): ", false},
        FormatCase{"(%s)", "forrtl: severe (%i): ", false},
        FormatCase{"(%i)", "forrtl: ", false}));

// A count of -1 marks a format that cannot be parsed, which keeps it distinct from 0 for plain
// text.
struct CountCase {
  const char* format;
  int count;
};

class CountConversionsTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountConversionsTest, CountsWhatFormattingReads) {
  EXPECT_EQ(count_conversions(GetParam().format), GetParam().count)
      << GetParam().format;
}

// In "%-5.3s%%%ld" the string conversion counts one, %% counts nothing and %ld counts one, giving
// 2. A lone % at the end and the unknown letter y both give -1. Counting accepts %ld, although the
// comparison above refuses it in place of %d.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountConversionsTest,
    ::testing::Values(CountCase{"plain", 0}, CountCase{"100%%", 0},
                      CountCase{"unit %d, file %s", 2}, CountCase{"%s", 1},
                      CountCase{"%-5.3s%%%ld", 2}, CountCase{"trailing %", -1},
                      CountCase{"%y", -1}));

}  // namespace
}  // namespace collect
