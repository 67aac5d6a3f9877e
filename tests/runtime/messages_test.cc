// The built-in message table: numbers, severities and exact texts.
#include "runtime/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "runtime/format_check.h"

namespace collect {
namespace {

struct MessageCase {
  int number;
  int severity;
  const char* text;
};

// Each row of the table below runs through both TEST_P bodies, so a new row must also satisfy the
// conversion rule, not only match its text.
class MessageTableTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessageTableTest, HasNumberSeverityAndExactText) {
  const MessageCase& c = GetParam();
  const Message* message = find_message(c.number);
  ASSERT_NE(message, nullptr) << c.number;
  EXPECT_EQ(message->number, c.number);
  EXPECT_EQ(message->severity, c.severity) << c.number;
  EXPECT_STREQ(message->text, c.text) << c.number;
}

// Every text that a statement failure can reach is formatted with the unit
// number and the file part, in that order: its conversions must be "%d" then
// "%s", or none, so that the two arguments are read as what they are.
TEST_P(MessageTableTest, ReadsAtMostTheUnitNumberAndTheFilePart) {
  const MessageCase& c = GetParam();
  // The text of 174 takes one string and no unit number, so it has its own pattern; the common
  // check below would refuse it.
  if (c.number == 174) {
    EXPECT_TRUE(same_conversions(c.text, "%s"));
    return;
  }
  // Only the conversions are compared, not the words between them: "file not found, unit %d, file
  // %s" matches "%d %s", and "too many open files" passes because it has none. The text comes from
  // the row; the test above ties it to the table.
  EXPECT_TRUE(same_conversions(c.text, "%d %s") || same_conversions(c.text, ""))
      << c.number;
}

constexpr int W = kSeverityWarning;
constexpr int E = kSeverityError;
constexpr int S = kSeveritySevere;

// Severity does not follow from the kind of message: among the signals, 69 and 76 are errors while
// 168 and 174 are severe. The message about a missing message buffer could not be a row here,
// since both its conversions take the number and the second check would refuse it; it has its own
// test below.
INSTANTIATE_TEST_SUITE_P(
    Table, MessageTableTest,
    ::testing::Values(
        MessageCase{9, S, "permission to access file denied, unit %d, file %s"},
        MessageCase{29, S, "file not found, unit %d, file %s"},
        MessageCase{30, S, "open failure, unit %d, file %s"},
        MessageCase{42, S, "no such device, unit %d, file %s"},
        MessageCase{43, S, "file name specification error, unit %d, file %s"},
        MessageCase{108, S, "cannot stat file, unit %d, file %s"},
        MessageCase{603, S, "too many open files"},
        MessageCase{99, S,
                    "FORT_FMT_RECL environment variable has erroneous syntax"},
        MessageCase{106, S,
                    "FORT_BLOCKSIZE environment variable has erroneous syntax"},
        MessageCase{
            107, S,
            "FORT_BUFFERCOUNT environment variable has erroneous syntax"},
        MessageCase{119, S,
                    "The FORT_BUFFERING_THRESHOLD environment variable has "
                    "erroneous syntax"},
        MessageCase{96, W,
                    "FOR_FMT_TERMINATOR environment variable has erroneous "
                    "syntax and was ignored"},
        MessageCase{24, S, "end-of-file during read, unit %d, file %s"},
        MessageCase{39, S, "error during read, unit %d, file %s"},
        MessageCase{41, S, "insufficient virtual memory"},
        MessageCase{59, S, "list-directed I/O syntax error, unit %d, file %s"},
        MessageCase{64, S, "input conversion error, unit %d, file %s"},
        MessageCase{98, S,
                    "cannot allocate memory for the file buffer - out of "
                    "memory, unit %d, file %s"},
        MessageCase{47, S, "write to READONLY file, unit %d, file %s"},
        MessageCase{66, S,
                    "output statement overflows record, unit %d, file %s"},
        MessageCase{38, S, "error during write, unit %d, file %s"},
        MessageCase{28, S, "CLOSE error, unit %d, file %s"},
        MessageCase{69, E, "process interrupted (SIGINT)"},
        MessageCase{78, E, "process killed (SIGTERM)"},
        MessageCase{79, E, "process quit (SIGQUIT)"},
        MessageCase{76, E, "Abort trap signal"},
        MessageCase{168, S, "Program Exception - illegal instruction"},
        MessageCase{174, S, "SIGSEGV, %s"},
        MessageCase{154, S, "array index out of bounds"},
        MessageCase{70, S, "integer overflow"},
        MessageCase{71, S, "integer divide by zero"},
        MessageCase{75, E, "floating point exception"}));

TEST(MessageLookupTest, NumbersOutsideTheTableAreNotFound) {
  // 25 and 604 directly follow 24 and 603, which are found, so the lookup has to match exactly and
  // not settle for a neighbour.
  for (int number : {0, -1, 1, 25, 502, 604, 100000}) {
    EXPECT_EQ(find_message(number), nullptr) << number;
  }
}

// A number the code names but the table lacks would be issued with no text;
// a text without a name is one that no code can issue.
TEST(MessageLookupTest, EveryNamedNumberHasATextAndEveryTextAName) {
  std::set<int> named;
  for (int number : kNamedMessages) {
    EXPECT_TRUE(named.insert(number).second) << number << " named twice";
    EXPECT_NE(find_message(number), nullptr) << number;
  }
  // The scan finds texts by trying numbers, so a text numbered outside -1000 to 100000 would go
  // unnoticed; widen the range if one is added there.
  for (int number = -1000; number <= 100000; ++number) {
    if (find_message(number) != nullptr) {
      EXPECT_EQ(named.count(number), 1u) << number << " has no name";
    }
  }
}

TEST(MessageLookupTest, NoBufferTextTakesTheNumberTwice) {
  const Message* message = find_message(kNoMessageBufferMessage);
  ASSERT_NE(message, nullptr);
  char line[200];
  // The text reads two arguments, a signed one for the decimal form and an unsigned one for the
  // hexadecimal form. 24 is 0x18, padded to eight digits.
  std::snprintf(line, sizeof line, message->text, 24, 24u);
  EXPECT_STREQ(line,
               "not enough memory for the message buffer of message number 24 "
               "(0x00000018)");
}

// The "%i" stays in the returned prefix for the caller to fill with the message number; the prefix
// for code 0 has none. Codes just outside 0 to 4 are tried at both ends, 5 and -1, and get the
// severe prefix.
TEST(SeverityPrefixTest, FivePrefixesByCode) {
  EXPECT_STREQ(builtin_severity_prefix(0), "forrtl: ");
  EXPECT_STREQ(builtin_severity_prefix(1), "forrtl: info (%i): ");
  EXPECT_STREQ(builtin_severity_prefix(2), "forrtl: warning (%i): ");
  EXPECT_STREQ(builtin_severity_prefix(3), "forrtl: error (%i): ");
  EXPECT_STREQ(builtin_severity_prefix(4), "forrtl: severe (%i): ");
  EXPECT_STREQ(builtin_severity_prefix(5), "forrtl: severe (%i): ");
  EXPECT_STREQ(builtin_severity_prefix(-1), "forrtl: severe (%i): ");
  EXPECT_STREQ(builtin_system_error_word(), "forrtl");
}

TEST(SeverityPrefixTest, PrefixKeysAreNoMessageNumbers) {
  // Both ends of the key range are included. A prefix key given to find_message must yield null,
  // or a prefix could be issued as if it were a message.
  for (int key = kPrefixEntryBase; key <= kSystemErrorWordEntry; ++key) {
    EXPECT_EQ(find_message(key), nullptr) << key;
  }
}

}  // namespace
}  // namespace collect
