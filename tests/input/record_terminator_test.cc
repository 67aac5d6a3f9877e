/*
 * Checks how a terminator setting becomes a record ending for each unit number, first by parsing
 * strings directly and then through the run-wide state fed by FOR_FMT_TERMINATOR. A table pairs
 * each string with the endings expected for units 333, 1000, 7 and -1 and drives one parameterized
 * test. The tests of the run state set the variable, query units or the default, and some compare
 * what reached stderr. That state outlives its first use, so their fixture resets it before and
 * after each test.
 */
#include "input/record_terminator.h"

#include <gtest/gtest.h>

#include <string>

#include "input/testing_hooks.h"
#include "support/scoped_env.h"

namespace collect {
namespace {

using support::ScopedEnv;
constexpr RecordTerminator LF = RecordTerminator::kLF;
constexpr RecordTerminator CR = RecordTerminator::kCR;
constexpr RecordTerminator CRLF = RecordTerminator::kCRLF;

struct TerminatorCase {
  std::string value;
  // Passes nullptr to the parser in place of value; the null case and the empty string must both
  // give LF without being malformed.
  bool is_null = false;
  // A malformed value gives LF everywhere, even if part of it is valid, so these cases rely on the
  // LF defaults below.
  bool malformed = false;
  // The terminators of units 333, 1000 and 7, and the default, which a
  // negative unit (never in a list) gets.
  RecordTerminator unit_333 = LF;
  RecordTerminator unit_1000 = LF;
  RecordTerminator unit_7 = LF;
  RecordTerminator others = LF;
};

TerminatorCase valid(std::string value, RecordTerminator t333,
                     RecordTerminator t1000, RecordTerminator t7,
                     RecordTerminator others) {
  return TerminatorCase{
      std::move(value), false, false, t333, t1000, t7, others};
}

TerminatorCase malformed(std::string value) {
  return TerminatorCase{std::move(value), false, true};
}

// Builds "1,2,...,count", which holds unit 7 from count 7 on but reaches neither 333 nor 1000
// here. 64 items parse and 65 are malformed; at 185 characters the longer list is well below the
// length limit, so the number of items decides.
std::string items(int count) {
  std::string list;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) list += ',';
    list += std::to_string(i);
  }
  return list;
}

class TerminatorParse : public ::testing::TestWithParam<TerminatorCase> {};

TEST_P(TerminatorParse, GivesEachUnitItsTerminator) {
  const TerminatorCase& c = GetParam();
  const TerminatorSetting setting =
      parse_terminator_setting(c.is_null ? nullptr : c.value.c_str());
  EXPECT_EQ(setting.malformed, c.malformed);
  EXPECT_EQ(setting.for_unit(333), c.unit_333);
  EXPECT_EQ(setting.for_unit(1000), c.unit_1000);
  EXPECT_EQ(setting.for_unit(7), c.unit_7);
  // The default is checked through a lookup that no list entry matches and again in the field
  // itself, so the two must agree.
  EXPECT_EQ(setting.for_unit(-1), c.others);
  EXPECT_EQ(setting.default_terminator, c.others);
}

// A name before ';' sets the default and one before ':' serves the list, so "CR;LF:1000" gives LF
// to 1000 and CR to the rest. A list without a name gets CR, even in "CRLF;333". Ranges include
// both ends. Cut to 32 bits, the 4294967296 of "0-4294967296" would be 0 and lose unit 333; bounds
// too large for 64 bits must still be in order. "CRLF:", 251 zeros and "1000" make 260 characters,
// the longest value that is parsed.
INSTANTIATE_TEST_SUITE_P(
    Forms, TerminatorParse,
    ::testing::Values(
        TerminatorCase{"", true}, valid("", LF, LF, LF, LF),
        valid("CR", CR, CR, CR, CR), valid("LF", LF, LF, LF, LF),
        valid("CRLF", CRLF, CRLF, CRLF, CRLF), valid("1000", LF, CR, LF, LF),
        valid("333,1000", CR, CR, LF, LF),
        valid("LF;CRLF:1000", LF, CRLF, LF, LF),
        valid("CR;LF:1000", CR, LF, CR, CR),
        valid("CRLF:333,1000-1002", CRLF, CRLF, LF, LF),
        valid("CR;1000", CR, CR, CR, CR),
        valid("CRLF;333", CR, CRLF, CRLF, CRLF),
        valid("LF;LF:1000", LF, LF, LF, LF), valid("7-7", LF, LF, CR, LF),
        valid("007", LF, LF, CR, LF), valid("1-999", CR, LF, CR, LF),
        valid("1000-1000,5-8", LF, CR, CR, LF),
        valid("CR:1001-1002,6,334-999", LF, LF, LF, LF),
        valid("0-4294967296", CR, CR, CR, LF),
        valid("99999999999999999998-99999999999999999999", LF, LF, LF, LF),
        valid(items(64), LF, LF, CR, LF),
        valid("CRLF:" + std::string(251, '0') + "1000", LF, CRLF, LF, LF),
        // Longer than 260 characters: ignored without a warning.
        valid("CRLF:" + std::string(252, '0') + "1000", LF, LF, LF, LF),
        valid(std::string(261, 'X'), LF, LF, LF, LF),
        malformed(std::string(260, 'X')), malformed("XX"),
        malformed("cr"), malformed("Cr"), malformed(" CR"), malformed("CR "),
        malformed("CR;"), malformed("LF:"), malformed("CRLF;"),
        malformed("CR;LF:"), malformed(";1000"), malformed(":1000"),
        malformed("1-"), malformed("1,"), malformed(",1"), malformed("1,,2"),
        malformed("-1"), malformed("1-2-3"), malformed("5-3"),
        malformed("1 ,2"), malformed("1000 "), malformed("1000;"),
        malformed("LF:1000;"), malformed("LF;CR"), malformed("CR;LF;1000"),
        malformed("CR:LF:1000"), malformed("XX;1000"), malformed("XX:1000"),
        malformed("CR;XX:1000"), malformed("1a"), malformed("+5"),
        malformed("1000-1002,"),
        malformed("99999999999999999999-99999999999999999998"),
        malformed(items(65)), malformed("CR:" + items(65))));

// Each case runs with FOR_FMT_TERMINATOR as given and a fresh run state.
class RunTerminator : public ::testing::Test {
 protected:
  // The first parse is kept, so without a reset the setting of an earlier test would answer the
  // queries of this one.
  void SetUp() override { reset_terminator_setting_for_testing(); }
  void TearDown() override { reset_terminator_setting_for_testing(); }
};

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Three queries may give one warning, as the first parse reports it and the later queries use the
// kept result. The CR in front of the faulty part must not survive as the default.
TEST_F(RunTerminator, MalformedValueWarnsOnceAndLeavesLF) {
  ScopedEnv variable("FOR_FMT_TERMINATOR", "CR;XX");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(terminator_for_unit(333), LF);
  EXPECT_EQ(terminator_for_unit(1000), LF);
  EXPECT_EQ(default_record_terminator(), LF);
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_of(errors, "forrtl: warning (96): "), 1) << errors;
  EXPECT_EQ(count_of(errors, "\n"), 1) << errors;
}

TEST_F(RunTerminator, ValidValueIsSilent) {
  ScopedEnv variable("FOR_FMT_TERMINATOR", "LF;CRLF:1000");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(terminator_for_unit(333), LF);
  EXPECT_EQ(terminator_for_unit(1000), CRLF);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// The first query parses "CRLF;CR:1000". When the variable later holds "XX", the answers must
// still be CR and CRLF with nothing on stderr, which shows that the variable is not read again.
TEST_F(RunTerminator, FirstParseServesTheWholeRun) {
  {
    ScopedEnv variable("FOR_FMT_TERMINATOR", "CRLF;CR:1000");
    EXPECT_EQ(default_record_terminator(), CRLF);
  }
  ScopedEnv variable("FOR_FMT_TERMINATOR", "XX");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(terminator_for_unit(1000), CR);
  EXPECT_EQ(terminator_for_unit(333), CRLF);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(RunTerminator, NotSetGivesLF) {
  ScopedEnv variable("FOR_FMT_TERMINATOR", nullptr);
  EXPECT_EQ(terminator_for_unit(333), LF);
  EXPECT_EQ(default_record_terminator(), LF);
}

}  // namespace
}  // namespace collect
