// Cells of a table whose decimal separator is the comma: the text with a
// point in the comma's place, or the refusal of a point, with what it
// seems to stand for.
#include "table/decimal_comma.h"

#include <string>

#include "gtest/gtest.h"

namespace collect::table {
namespace {

struct CommaCase {
  const char* text;
  CommaReading reading;
  const char* dotted;  // with kRewritten
};

TEST(DecimalComma, ReadsTheCommaAsThePoint) {
  const CommaCase cases[] = {
      {"1,5", CommaReading::kRewritten, "1.5"},
      {"-2,5e-3", CommaReading::kRewritten, "-2.5e-3"},
      {",5", CommaReading::kRewritten, ".5"},
      {"1,5x", CommaReading::kRewritten, "1.5x"},  // judged afterwards
      {"12", CommaReading::kAsItStands, ""},
      {"NaN", CommaReading::kAsItStands, ""},
      {"", CommaReading::kAsItStands, ""},
      {"1,2,3", CommaReading::kAsItStands, ""},
      {"1.5", CommaReading::kPoint, ""},
      {"1.234", CommaReading::kPoint, ""},
      {"-1.5e3", CommaReading::kPoint, ""},
      {"1.234,5", CommaReading::kGrouping, ""},
      {"1.234.567", CommaReading::kGrouping, ""},
      {"-12.345.678,25", CommaReading::kGrouping, ""},
      // Points that cannot group thousands, in a text no number reads.
      {"1.23,5", CommaReading::kAsItStands, ""},
      {"1.2345,5", CommaReading::kAsItStands, ""},
      {".234,5", CommaReading::kAsItStands, ""},
      {"a.b", CommaReading::kAsItStands, ""},
      {"1.2.3", CommaReading::kAsItStands, ""},
  };
  for (const CommaCase& c : cases) {
    std::string dotted;
    EXPECT_EQ(read_decimal_comma(c.text, &dotted), c.reading) << c.text;
    if (c.reading == CommaReading::kRewritten) {
      EXPECT_EQ(dotted, c.dotted) << c.text;
    }
  }
}

TEST(DecimalComma, SaysWhatThePointSeemsToBe) {
  const struct {
    const char* text;
    CommaReading reading;
    const char* said;
  } cases[] = {
      {"1.5", CommaReading::kPoint,
       "\"1.5\" has a point, but with --decimal-comma the decimal separator is "
       "the comma: the table mixes both; write 1,5"},
      {"1.234", CommaReading::kPoint,
       "\"1.234\" has a point, but with --decimal-comma the decimal separator "
       "is the comma: write 1234 if the point groups thousands, 1,234 if it "
       "is a decimal point (the table then mixes both)"},
      {"1.234.567,5", CommaReading::kGrouping,
       "\"1.234.567,5\" has a point that groups thousands, which collect "
       "cannot read; write 1234567,5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(explain_point(c.reading, c.text), c.said) << c.text;
}

}  // namespace
}  // namespace collect::table
