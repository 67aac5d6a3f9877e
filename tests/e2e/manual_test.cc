// The manual pages: they render without a single warning and have the
// sections a user looks for; collect's lists every message of the
// program's message table with its number, severity and text, names every
// environment variable that the program reads, and points to collect-table
// for finding a failing line; collect-table's describes every option its
// --help lists.
#include <dirent.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "e2e/command.h"
#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

using support::contains_word;
using support::is_word_char;
using support::string_literals;

const std::string kManual = std::string(COLLECT_SOURCE_DIR) + "/doc/collect.1";
const std::string kTableManual =
    std::string(COLLECT_SOURCE_DIR) + "/doc/collect-table.1";
const std::string kMessages =
    std::string(COLLECT_SOURCE_DIR) + "/src/runtime/messages.cc";

// Runs of blanks and line ends become one blank, so that a text broken over
// two source lines still matches.
std::string collapse_blanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    bool blank = c == ' ' || c == '\n' || c == '\t';
    if (blank && !out.empty() && out.back() == ' ') continue;
    out += blank ? ' ' : c;
  }
  return out;
}

TEST(Manual, RendersWithoutWarnings) {
  if (!program_available("groff")) GTEST_SKIP() << "groff is not installed";
  for (const std::string& page : {kManual, kTableManual}) {
    CommandResult result = run_command({"groff", "-ww", "-z", "-man", page});
    EXPECT_TRUE(result.succeeded()) << page << result.err;
    EXPECT_EQ(result.err, "") << page;
  }
}

std::string rendered(const std::string& page) {
  CommandResult result =
      run_command({"man", "-l", page}, ".",
                  {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}});
  EXPECT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(result.err, "");
  return result.out;
}

TEST(Manual, TableToolPageShowsEverySectionAndOption) {
  if (!program_available("man")) GTEST_SKIP() << "man is not installed";
  const std::string page = rendered(kTableManual);
  for (const char* section : {"\nNAME\n", "\nSYNOPSIS\n", "\nDESCRIPTION\n",
                              "\nOPTIONS\n", "\nEXIT STATUS\n", "\nEXAMPLES\n",
                              "\nSEE ALSO\n"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  CommandResult help = run_command({COLLECT_TABLE_BINARY, "--help"});
  ASSERT_TRUE(help.succeeded());
  int options = 0;
  for (size_t at = help.out.find("--"); at != std::string::npos;
       at = help.out.find("--", at + 2)) {
    size_t end = at + 2;
    while (end < help.out.size() &&
           (is_word_char(help.out[end]) || help.out[end] == '-'))
      ++end;
    const std::string option = help.out.substr(at, end - at);
    ++options;
    EXPECT_NE(page.find(option), std::string::npos)
        << option << " is in --help but not in the manual";
  }
  // --separator, --header, ... --limit, --help, --version.
  EXPECT_GE(options, 11);
}

TEST(Manual, PointsToTheCheckForTheLineOfAFailure) {
  const std::string manual = collapse_blanks(TempDir::read_file(kManual));
  EXPECT_NE(manual.find(".B collect\\-table check"), std::string::npos);
  EXPECT_NE(manual.find("To find where a 24, 59 or 64 comes from"),
            std::string::npos);
  EXPECT_NE(manual.find(".SH SEE ALSO .BR collect\\-table (1)"),
            std::string::npos);
}

TEST(Manual, ManShowsEverySection) {
  if (!program_available("man")) GTEST_SKIP() << "man is not installed";
  CommandResult result =
      run_command({"man", "-l", kManual}, ".",
                  {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}});
  ASSERT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(result.err, "");
  for (const char* section : {"\nNAME\n", "\nSYNOPSIS\n", "\nDESCRIPTION\n",
                              "\nFILES\n", "\nENVIRONMENT\n", "\nEXIT STATUS\n",
                              "\nDIAGNOSTICS\n", "\nEXAMPLES\n", "\nLIMITS\n"})
    EXPECT_NE(result.out.find(section), std::string::npos) << section;
}

struct TableEntry {
  std::string number;
  std::string severity;
  std::string text;
};

// Reads one table entry {number, kSeverityX, "text" "more text"} at `at`
// (just after its "{"); false when the braces hold something else.
bool parse_entry(const std::string& source, size_t at, TableEntry* entry) {
  auto skip_blanks = [&] {
    while (at < source.size() &&
           std::isspace(static_cast<unsigned char>(source[at])))
      ++at;
  };
  skip_blanks();
  size_t digits = at;
  while (at < source.size() &&
         std::isdigit(static_cast<unsigned char>(source[at])))
    ++at;
  if (at == digits) return false;
  entry->number = source.substr(digits, at - digits);
  skip_blanks();
  if (source.compare(at, 1, ",") != 0) return false;
  ++at;
  skip_blanks();
  const std::string severity = "kSeverity";
  if (source.compare(at, severity.size(), severity) != 0) return false;
  at += severity.size();
  size_t word = at;
  while (at < source.size() && is_word_char(source[at])) ++at;
  entry->severity = source.substr(word, at - word);
  for (char& c : entry->severity) c = static_cast<char>(std::tolower(c));
  skip_blanks();
  if (source.compare(at, 1, ",") != 0) return false;
  ++at;
  size_t close = source.find('}', at);
  if (close == std::string::npos) return false;
  entry->text.clear();
  for (const std::string& part :
       string_literals(std::string_view(source).substr(at, close - at)))
    entry->text += part;
  return !entry->text.empty();
}

// The entries of the message table.
std::vector<TableEntry> program_messages() {
  const std::string source = TempDir::read_file(kMessages);
  std::vector<TableEntry> entries;
  for (size_t at = source.find('{'); at != std::string::npos;
       at = source.find('{', at + 1)) {
    TableEntry entry;
    if (parse_entry(source, at + 1, &entry)) entries.push_back(entry);
  }
  return entries;
}

TEST(Manual, ListsEveryMessageOfTheProgram) {
  const std::vector<TableEntry> entries = program_messages();
  // The program reaches about thirty messages; far fewer means the table
  // could not be read, not that the manual is right.
  ASSERT_GE(entries.size(), 25u) << "cannot read the table in " << kMessages;
  const std::string manual = collapse_blanks(TempDir::read_file(kManual));
  for (const TableEntry& message : entries) {
    // The segmentation fault's text is shown as the user sees it.
    std::string text = message.text == "SIGSEGV, %s"
                           ? "SIGSEGV, segmentation fault occurred"
                           : message.text;
    std::string item = ".B " + message.number + " " + message.severity + " " +
                       collapse_blanks(text);
    EXPECT_NE(manual.find(item), std::string::npos)
        << "message " << message.number << ": the manual lacks \"" << item
        << "\"";
  }
}

// A string literal that names an environment variable of the program.
bool is_variable_name(const std::string& text) {
  for (char c : text)
    if (!is_word_char(c)) return false;
  for (const char* prefix : {"FOR_", "FORT_", "TBK_"})
    if (text.rfind(prefix, 0) == 0 && text.size() > std::strlen(prefix))
      return true;
  if (text.size() > 4 && text.rfind("FORT", 0) == 0 &&
      text.find_first_not_of("0123456789", 4) == std::string::npos)
    return true;
  for (const char* name :
       {"x52_dump_flag", "morvale_dump_flag", "HOME", "LANG"})
    if (text == name) return true;
  return false;
}

// The environment variable names that stand as string literals in the
// program's sources ("FOR_PRINT", "FORT_BLOCKSIZE", "HOME", ...).
std::set<std::string> variables_in_sources() {
  std::set<std::string> names;
  for (const char* folder : {"collect", "input", "output", "runtime"}) {
    const std::string dir = std::string(COLLECT_SOURCE_DIR) + "/src/" + folder;
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) continue;
    while (struct dirent* entry = ::readdir(handle)) {
      const std::string file = entry->d_name;
      if (file.size() < 3 || file.substr(file.size() - 3) != ".cc") continue;
      for (const std::string& literal :
           string_literals(TempDir::read_file(support::path_in(dir, file))))
        if (is_variable_name(literal)) names.insert(literal);
    }
    ::closedir(handle);
  }
  return names;
}

TEST(Manual, NamesEveryVariableTheProgramReads) {
  const std::set<std::string> names = variables_in_sources();
  // Far fewer than the twenty-odd variables means the sources were not read.
  ASSERT_GE(names.size(), 15u);
  const std::string manual = TempDir::read_file(kManual);
  for (const std::string& variable : names) {
    EXPECT_TRUE(contains_word(manual, variable))
        << variable << " is read by the program but not in the manual";
  }
}

}  // namespace
}  // namespace collect::e2e
