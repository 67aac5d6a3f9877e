// The verdict on a cell's text: collect must read it as the number the
// table means, or the user is told what collect does with it instead.
#include "table/cell_text.h"

#include <string>

#include "gtest/gtest.h"

namespace collect::table {
namespace {

// The text is judged as a whole cell, with nothing trimmed beforehand: "1.5\r" is expected to hold
// a blank because its CR is still there.
struct RealCase {
  const char* text;
  CellVerdict verdict;
};

TEST(CellText, RealCellsByTheUsualReading) {
  // The closest pairs show where one verdict gives way to another. 1.7976931348623157e308 is the
  // largest binary64, while the same digits ending in 159 round past it. "12,5e3" has a decimal
  // comma, but "1,2,3", "12," and "1e5,3" merely hold one. "1/2" holds a slash, yet "n/a" is no
  // number, since no number comes before its slash. Size outranks form: "1d5" is kOtherForm and
  // "1d400" is kTooLarge. Literals split as in "\x7F" "1" keep the digit from being read as part
  // of the hex escape.
  const RealCase cases[] = {
      {"1.5", CellVerdict::kNumber},
      {"-0.25", CellVerdict::kNumber},
      {"+.5", CellVerdict::kNumber},
      {"5.", CellVerdict::kNumber},
      {"1.000000000000000000e+03", CellVerdict::kNumber},
      {"2.5E-3", CellVerdict::kNumber},
      {"1e-400", CellVerdict::kNumber},  // a zero in both readings
      {"1.7976931348623157e308", CellVerdict::kNumber},
      {"0e999999", CellVerdict::kNumber},
      {"inf", CellVerdict::kNumber},
      {"-Infinity", CellVerdict::kNumber},
      {"NaN", CellVerdict::kNumber},
      {"", CellVerdict::kEmpty},
      {"12,5", CellVerdict::kDecimalComma},
      {"-0,25", CellVerdict::kDecimalComma},
      {"1,2,3", CellVerdict::kHoldsComma},
      {"1 2", CellVerdict::kHoldsBlank},
      {"1\t2", CellVerdict::kHoldsBlank},
      {"1/2", CellVerdict::kHoldsSlash},
      {"1d5", CellVerdict::kOtherForm},
      {"1+5", CellVerdict::kOtherForm},
      {"1.5e", CellVerdict::kOtherForm},
      {"NaN(1)", CellVerdict::kOtherForm},
      {"1e309", CellVerdict::kTooLarge},
      {"1.7976931348623159e308", CellVerdict::kTooLarge},
      {"-1e400", CellVerdict::kTooLarge},
      {"abc", CellVerdict::kNotNumber},
      {"T", CellVerdict::kNotNumber},
      {"1e5.3", CellVerdict::kNotNumber},
      {"0x10", CellVerdict::kNotNumber},
      {"2*3", CellVerdict::kNotNumber},
      {"+", CellVerdict::kNotNumber},
      {"1.5\r", CellVerdict::kHoldsBlank},
      // A stray byte at each place of an eight-byte window of digits.
      {"1.23456789012345678", CellVerdict::kNumber},
      {"12345678x9", CellVerdict::kNotNumber},
      {"1.2345678901234567\xC0", CellVerdict::kNotNumber},
      {"0.1234567:", CellVerdict::kNotNumber},
      {"1234567\x7F" "1", CellVerdict::kNotNumber},
      {"123456/89", CellVerdict::kHoldsSlash},
      {"\xEF\xBB\xBF" "1", CellVerdict::kNotNumber},
      // What stopped the scan, or the form of the exponent it read.
      {"1E5", CellVerdict::kNumber},
      {"1.5e+3", CellVerdict::kNumber},
      {"1Q5", CellVerdict::kOtherForm},
      {"1d400", CellVerdict::kTooLarge},
      {"1-", CellVerdict::kNotNumber},
      {"1e+", CellVerdict::kNotNumber},
      {"12,5e3", CellVerdict::kDecimalComma},
      {"12,", CellVerdict::kHoldsComma},
      {",5", CellVerdict::kHoldsComma},
      {"1e5,3", CellVerdict::kHoldsComma},
      {"inf 2", CellVerdict::kHoldsBlank},
      {"n/a", CellVerdict::kNotNumber},
      {"Infinit", CellVerdict::kNotNumber},
  };
  // EXPECT lets the loop go on after a mismatch, and the text streamed after it tells which case
  // failed.
  for (const RealCase& c : cases)
    EXPECT_EQ(judge_real_cell(c.text), c.verdict) << c.text;
}

// With a verdict other than kNumber the value is a filler 0 that the test does not compare.
struct IdentifierCase {
  const char* text;
  CellVerdict verdict;
  int32_t value;  // with kNumber
};

TEST(CellText, IdentifiersMustBeTheIntegerTheTableMeans) {
  // An identifier may be written with a point or exponent as long as its value is whole: "1.5e1"
  // is 15 and "150.00" is 150. The digits themselves must decide, because 1.0000000000000000001
  // would round to exactly 1 as a binary64 and yet must be refused. The range is that of int32_t,
  // so 2147483647 passes and 2147483648 does not, and the exponent of "1e99999999999" would not
  // even fit such an integer. "1d3", which a value column would call another form, is simply no
  // number here.
  const IdentifierCase cases[] = {
      {"7", CellVerdict::kNumber, 7},
      {"+5", CellVerdict::kNumber, 5},
      {"-0", CellVerdict::kNumber, 0},
      {"007", CellVerdict::kNumber, 7},
      {"1.000000000000000000e+03", CellVerdict::kNumber, 1000},
      {"1.5e1", CellVerdict::kNumber, 15},
      {"150.00", CellVerdict::kNumber, 150},
      {"2147483647", CellVerdict::kNumber, 2147483647},
      {"-2147483648", CellVerdict::kNumber, INT32_MIN},
      {"-2.147483648e9", CellVerdict::kNumber, INT32_MIN},
      {"0e999999", CellVerdict::kNumber, 0},
      {"7.5", CellVerdict::kNotInteger, 0},
      {"1.0000000000000000001", CellVerdict::kNotInteger, 0},
      {"1e-1", CellVerdict::kNotInteger, 0},
      {"2147483648", CellVerdict::kOutOfRange, 0},
      {"3e9", CellVerdict::kOutOfRange, 0},
      {"1e99999999999", CellVerdict::kOutOfRange, 0},
      {"inf", CellVerdict::kNotNumber, 0},
      {"1d3", CellVerdict::kNotNumber, 0},
      {"", CellVerdict::kEmpty, 0},
      {"12,5", CellVerdict::kDecimalComma, 0},
      {"\xEF\xBB\xBF" "1", CellVerdict::kNotNumber, 0},
      {"7.", CellVerdict::kNumber, 7},
      {"0.0", CellVerdict::kNumber, 0},
      {"12e-1", CellVerdict::kNotInteger, 0},
      {"1d400", CellVerdict::kOutOfRange, 0},
      {"1 2", CellVerdict::kHoldsBlank, 0},
  };
  for (const IdentifierCase& c : cases) {
    // No case expects -12345, so a judge that returned kNumber without storing a value would fail
    // the comparison below.
    int32_t value = -12345;
    EXPECT_EQ(judge_identifier_cell(c.text, &value), c.verdict) << c.text;
    // What the judge leaves in value after a refusal is not tested, so callers should not rely on
    // it.
    if (c.verdict == CellVerdict::kNumber) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(CellText, ExplanationsSayWhatCollectReadsAndWhatToDo) {
  // The numbers quoted are what collect would make of the text. In "1+5" the sign opens an
  // exponent, giving 1e5 or 100000, and -7.5 loses its fraction towards zero, giving -7. The long
  // text is cut after 40 characters, and no half of the two-byte character \xC3\xA9 may be left at
  // the cut. Escaping \x1B keeps a sequence such as the erase-line one here from acting on the
  // user's terminal.
  const struct {
    CellVerdict verdict;
    const char* text;
    const char* explanation;
  } cases[] = {
      {CellVerdict::kDecimalComma, "12,5",
       "\"12,5\" has a decimal comma: collect reads 12; write 12.5 (the "
       "decimal separator is a full stop)"},
      {CellVerdict::kHoldsBlank, "1 2",
       "\"1 2\" holds a blank: collect reads only \"1\"; write one number per "
       "cell"},
      {CellVerdict::kOtherForm, "1+5",
       "\"1+5\" is not a number in the usual form (collect reads 100000); "
       "write digits with an optional point and exponent, such as 1.5e-3"},
      {CellVerdict::kNotInteger, "-7.5",
       "\"-7.5\" is not an integer: collect would read -7; an identifier "
       "must be an integer (or give --id none)"},
      {CellVerdict::kEmpty, "",
       "the cell is empty; --empty VALUE says what an empty cell stands for"},
      // Control characters escaped, a long text cut short: one line.
      {CellVerdict::kNotNumber, "a\r\x1B[2Kb\tc",
       "\"a\\r\\x1B[2Kb\\tc\" is not a number: collect cannot read it"},
      {CellVerdict::kNotNumber,
       "the first forty characters are shown and the rest is not",
       "\"the first forty characters are shown and...\" is not a number: "
       "collect cannot read it"},
      {CellVerdict::kNotNumber,
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\xC3\xA9zzzz",
       "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is not a number: "
       "collect cannot read it"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(explain_verdict(c.verdict, c.text), c.explanation);
}

TEST(CellText, DataLooksLikeNumbersNamesDoNot) {
  // Looking like data is a looser test than being a number. An empty cell, "12,5" and "1d5" pass
  // here although judge_real_cell refuses all three.
  for (const char* data : {"1.5", "", "12,5", "1d5", "1e400", "-3"})
    EXPECT_TRUE(looks_like_data(data)) << data;
  // A digit inside a name, as in "x1", does not make it data, and neither does a byte order mark
  // in front of "id".
  for (const char* name : {"id", "weight", "t (C)", "x1", "\xEF\xBB\xBFid"})
    EXPECT_FALSE(looks_like_data(name)) << name;
}

}  // namespace
}  // namespace collect::table
