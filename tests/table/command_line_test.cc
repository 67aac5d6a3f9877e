// The command line: verbs, options in both spellings, operands, and each
// usage error's text.
#include "table/command_line.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace collect::table {
namespace {

// The arguments start at the verb, without a program name before it. The result is the error text,
// empty when the line was accepted. An empty list is allowed and passes a count of 0.
std::string parse(std::vector<const char*> arguments, Command* command) {
  return parse_command_line(static_cast<int>(arguments.size()),
                            arguments.data(), command);
}

TEST(CommandLine, ReadsConvertOptions) {
  Command command;
  // Both spellings are mixed on purpose, and --header is followed directly by another option, so
  // it must not take that as its value. ASSERT ends the test here if parsing fails, since the
  // fields below would then mean nothing.
  ASSERT_EQ(parse({"convert", "--separator", "tab", "--header", "--id=none",
                   "--weight", "w", "--values", "3-7,9", "--split=2",
                   "--empty", "0", "t.tsv", "out"},
                  &command),
            "");
  EXPECT_EQ(command.verb, Verb::kConvert);
  EXPECT_TRUE(command.convert.separator_given);
  EXPECT_EQ(command.convert.separator, Separator::kTab);
  EXPECT_EQ(command.convert.header, HeaderRule::kYes);
  // The column choices are kept as the user typed them; "3-7,9" is not resolved into columns at
  // this stage.
  EXPECT_EQ(command.convert.columns.id, "none");
  EXPECT_EQ(command.convert.columns.weight, "w");
  EXPECT_EQ(command.convert.columns.values, "3-7,9");
  EXPECT_EQ(command.convert.split, 2);
  // A flag separate from the text tells a given --empty from one left out.
  EXPECT_TRUE(command.convert.empty_given);
  EXPECT_EQ(command.convert.empty, "0");
  EXPECT_EQ(command.table, "t.tsv");
  EXPECT_EQ(command.directory, "out");
}

TEST(CommandLine, ReadsTheReadingOptions) {
  Command command;
  // A repeated --na adds to the list in the order given, and "-" is accepted as its text.
  ASSERT_EQ(parse({"convert", "--na", "NA", "--na=-", "--decimal-comma",
                   "--exclude", "note,x01-x03", "t.csv"},
                  &command),
            "");
  EXPECT_EQ(command.convert.missing, (std::vector<std::string>{"NA", "-"}));
  EXPECT_TRUE(command.convert.decimal_comma);
  EXPECT_EQ(command.convert.columns.exclude, "note,x01-x03");
  // The same Command is parsed into again, so this also checks that the texts and the flag of the
  // line before do not linger.
  ASSERT_EQ(parse({"convert", "t.csv"}, &command), "");
  EXPECT_TRUE(command.convert.missing.empty());
  EXPECT_FALSE(command.convert.decimal_comma);
}

TEST(CommandLine, ReadsCheckAndTheOtherVerbs) {
  Command command;
  ASSERT_EQ(parse({"check", "--limit", "5", "run"}, &command), "");
  EXPECT_EQ(command.verb, Verb::kCheck);
  EXPECT_EQ(command.limit, 5);
  EXPECT_EQ(command.directory, "run");
  // Again the same Command: the limit must go back from 5 to its default, and the directory from
  // "run" to empty.
  ASSERT_EQ(parse({"check"}, &command), "");
  EXPECT_EQ(command.limit, kDefaultLimit);
  EXPECT_EQ(command.directory, "");
  ASSERT_EQ(parse({"--help"}, &command), "");
  EXPECT_EQ(command.verb, Verb::kHelp);
  // Asking for help must win over the missing TABLE, which would otherwise be a usage error.
  ASSERT_EQ(parse({"convert", "--help"}, &command), "");
  EXPECT_EQ(command.verb, Verb::kHelp);
  ASSERT_EQ(parse({"--version"}, &command), "");
  EXPECT_EQ(command.verb, Verb::kVersion);
  // After "--" a word is an operand even if it starts with dashes, which is how a file with such a
  // name can be given.
  ASSERT_EQ(parse({"convert", "--", "--odd-name.csv"}, &command), "");
  EXPECT_EQ(command.table, "--odd-name.csv");
}

TEST(CommandLine, UsageErrors) {
  // A value is taken even if it starts with a dash, so "--split -1" is refused as a count and not
  // as an option. An empty --na and one at the end of the line are different errors. An option
  // that takes no value is unknown when written with "=yes", and --header, known to convert, is
  // unknown to check.
  const struct {
    std::vector<const char*> arguments;
    const char* error;
  } cases[] = {
      {{}, "no verb (convert or check)"},
      {{"--table"}, "unknown verb --table (convert or check)"},
      {{"convert"}, "convert needs a TABLE"},
      {{"convert", "a", "b", "c"}, "convert takes a TABLE and a DIRECTORY, no more"},
      {{"convert", "--frobnicate", "t"}, "unknown option --frobnicate for convert"},
      {{"convert", "--separator", "pipe", "t"},
       "--separator pipe: say comma, tab, semicolon or blank (or the character)"},
      {{"convert", "t", "--id"}, "--id needs a value"},
      {{"convert", "--split", "-1", "t"}, "--split -1: not a count of columns"},
      {{"convert", "--empty", "n/a", "t"},
       "--empty n/a: not a number collect reads as it stands (a text that "
       "marks missing values is given with --na, and --empty says what they "
       "stand for)"},
      {{"convert", "--na", "", "t"},
       "--na needs a text (an empty cell is missing without it)"},
      {{"convert", "t", "--na"}, "--na needs a value"},
      {{"convert", "--values", "3", "--exclude", "4", "t"},
       "--values and --exclude: give one of them"},
      {{"convert", "--decimal-comma=yes", "t"},
       "unknown option --decimal-comma=yes for convert"},
      {{"check", "a", "b"}, "check takes one DIRECTORY, no more"},
      {{"check", "--limit", "0"}, "--limit 0: not a count of 1 or more"},
      {{"check", "--header"}, "unknown option --header for check"},
  };
  for (const auto& c : cases) {
    Command command;
    // The first case has no arguments at all, so there is no verb to show.
    EXPECT_EQ(parse(c.arguments, &command), c.error)
        << (c.arguments.empty() ? "" : c.arguments[0]);
  }
}

}  // namespace
}  // namespace collect::table
