/*
 * Pins the text helpers down by small inputs and exact results, mostly at their edges: an empty
 * pattern, a missing line end, more lines asked for than there are. Replacement runs from a table
 * through a parameterized test, so a new case is one more row; the other tests hold their inputs
 * inline. No state passes from one test to another.
 */
#include "support/text.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace collect::support {
namespace {

struct ReplaceCase {
  const char* text;
  const char* from;
  const char* to;
  const char* expected;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, ReplacesEveryPlaceOnce) {
  // The reference stays valid for the whole test, as the framework keeps the parameter alive.
  const ReplaceCase& c = GetParam();
  EXPECT_EQ(replace_all(c.text, c.from, c.to), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplaceAllTest,
    ::testing::Values(ReplaceCase{"a.b.c", ".", "/", "a/b/c"},
                      ReplaceCase{"none", "x", "y", "none"},
                      // What a replacement puts in is not searched again.
                      ReplaceCase{"aa", "a", "aa", "aaaa"},
                      ReplaceCase{"@CWD@/x @CWD@", "@CWD@", "/tmp",
                                  "/tmp/x /tmp"},
                      ReplaceCase{"abc", "", "x", "abc"}));

TEST(TextTest, ExpandNamesTheDirectoryAndThePid) {
  // "{dir}" stands at both ends, so a replacement that stopped after the first place would fail
  // here.
  EXPECT_EQ(expand("{dir}/fort.1 ({pid}) {dir}", "/t", 42),
            "/t/fort.1 (42) /t");
  // The line ends come from lines_of itself; the templates have none.
  EXPECT_EQ(lines_of({"a {pid}", "{dir}"}, "/d", 7), "a 7\n/d\n");
}

TEST(TextTest, FirstLineKeepsItsEnd) {
  EXPECT_EQ(first_line("one\ntwo\n"), "one\n");
  EXPECT_EQ(first_line("no end"), "");
  EXPECT_EQ(first_line(""), "");
}

TEST(TextTest, SplitAfterLinesGivesTheHeadAndTheRest) {
  using Split = std::pair<std::string, std::string>;
  EXPECT_EQ(split_after_lines("a\nb\nc", 2), Split("a\nb\n", "c"));
  EXPECT_EQ(split_after_lines("a\n", 1), Split("a\n", ""));
  // Asking for 3 lines of 2 gives the whole text as the head, unterminated "b" included.
  EXPECT_EQ(split_after_lines("a\nb", 3), Split("a\nb", ""));
  // A count of 0 leaves the scan at the start, so the whole text is the rest.
  EXPECT_EQ(split_after_lines("a\n", 0), Split("", "a\n"));
}

TEST(TextTest, SplitLinesCountsALastLineWithoutEnd) {
  // The empty line in the middle counts, but a final line end does not open another line, as the
  // next check shows.
  EXPECT_EQ(split_lines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(split_lines("a\n"), (std::vector<std::string>{"a"}));
}

TEST(TextTest, ValueAfterReadsToTheLineEnd) {
  EXPECT_EQ(value_after("x\nPC: 0x12\nnext", "PC: "), "0x12");
  EXPECT_EQ(value_after("PC: 7", "PC: "), "7");
  EXPECT_EQ(value_after("nothing", "PC: "), "");
}

TEST(TextTest, HexDigitsOfOneCase) {
  EXPECT_TRUE(is_hex("09AF", true));
  EXPECT_FALSE(is_hex("09af", true));
  EXPECT_TRUE(is_hex("09af", false));
  EXPECT_FALSE(is_hex("", true));
  EXPECT_FALSE(is_hex("0G", true));
}

TEST(TextTest, ContainsWholeWordsOnly) {
  EXPECT_TRUE(contains_word("set FORT1000 now", "FORT1000"));
  EXPECT_FALSE(contains_word("FORT10000", "FORT1000"));
  EXPECT_FALSE(contains_word("x_FORT1000", "FORT1000"));
  // The first place is rejected for the "x" after it; the search has to go on to the second, which
  // a full stop ends.
  EXPECT_TRUE(contains_word("FORT1000x FORT1000.", "FORT1000"));
}

TEST(TextTest, StringLiteralsKeepTheirEscapes) {
  // Without the step over '"' the quote in it would open a string and swallow the text up to the
  // next quote.
  EXPECT_EQ(string_literals(R"(f("a\"b", '"', "c\n");)"),
            (std::vector<std::string>{R"(a\"b)", R"(c\n)"}));
}

}  // namespace
}  // namespace collect::support
