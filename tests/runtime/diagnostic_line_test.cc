// Composing the diagnostic line in its buffer.
#include "runtime/diagnostic_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace collect {
namespace {

// Checks compose_diagnostic_line by its returned length and the bytes it leaves. compose() turns
// its variable arguments into the va_list the function takes and supplies a buffer with eight
// extra '#' bytes, so a write just past the capacity fails the calling test.
std::string compose(size_t capacity, const char* prefix, int number,
                    const char* text, int count, ...) {
  std::vector<char> buffer(capacity + 8, '#');
  va_list args;
  va_start(args, count);
  size_t used = compose_diagnostic_line(buffer.data(), capacity, prefix, number,
                                        text, count, args);
  va_end(args);
  EXPECT_LE(used, capacity);
  // Nothing is written past the capacity.
  for (size_t i = capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '#');
  return std::string(buffer.data(), used);
}

constexpr const char* kSevere = "forrtl: severe (%i): ";

TEST(DiagnosticLineTest, FormatsPrefixTextAndLineBreak) {
  EXPECT_EQ(
      compose(16384, kSevere, 29, "file not found, unit %d, file %s", 2, 333,
              "/d/fort.333"),
      "forrtl: severe (29): file not found, unit 333, file /d/fort.333\n");
}

TEST(DiagnosticLineTest, PrefixWithoutNumber) {
  EXPECT_EQ(compose(100, "forrtl: ", 7, "text", 0), "forrtl: text\n");
}

TEST(DiagnosticLineTest, CountZeroCopiesTextUnchanged) {
  EXPECT_EQ(compose(100, kSevere, 24, "unit %d, file %s, 100%", 0),
            "forrtl: severe (24): unit %d, file %s, 100%\n");
}

TEST(DiagnosticLineTest, ExtraArgumentsAreIgnored) {
  EXPECT_EQ(compose(100, kSevere, 603, "too many open files", 2, 333, "f"),
            "forrtl: severe (603): too many open files\n");
}

// Two conversions but one argument: the whole text is copied, and not even the unit number is
// filled in.
TEST(DiagnosticLineTest, TextNeedingMoreArgumentsThanGivenIsCopied) {
  EXPECT_EQ(compose(100, kSevere, 24, "unit %d, file %s", 1, 333),
            "forrtl: severe (24): unit %d, file %s\n");
}

TEST(DiagnosticLineTest, NegativeUnitNumber) {
  EXPECT_EQ(compose(100, kSevere, 38, "error during write, unit %d, file %s", 2,
                    -1, "stdout"),
            "forrtl: severe (38): error during write, unit -1, file stdout\n");
}

TEST(DiagnosticLineTest, LongLineIsCutButStillEndsWithLineBreak) {
  std::string name(5000, 'n');
  std::string line =
      compose(64, kSevere, 29, "unit %d, file %s", 2, 333, name.c_str());
  // The prefix takes 21 characters and "unit 333, file " 15, which makes 36; 27 characters of the
  // name and the line break fill the 64.
  ASSERT_EQ(line.size(), 64u);
  EXPECT_EQ(line.substr(0, 36), "forrtl: severe (29): unit 333, file ");
  EXPECT_EQ(line.back(), '\n');
  EXPECT_EQ(line.substr(36, 27), std::string(27, 'n'));
}

TEST(DiagnosticLineTest, CutInsidePrefixAndUnchangedText) {
  // Capacity 8 leaves seven characters of the prefix before the line break; capacity 24 holds all
  // 21, two of the text and the line break.
  EXPECT_EQ(compose(8, kSevere, 29, "text", 0), "forrtl:\n");
  EXPECT_EQ(compose(24, kSevere, 29, "a long text", 0),
            "forrtl: severe (29): a \n");
}

// The line break takes the last byte, even when it is the only one.
TEST(DiagnosticLineTest, TinyCapacities) {
  EXPECT_EQ(compose(1, kSevere, 29, "text", 0), "\n");
  EXPECT_EQ(compose(0, kSevere, 29, "text", 0), "");
}

}  // namespace
}  // namespace collect
