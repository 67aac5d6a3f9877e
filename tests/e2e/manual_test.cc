// The manual page: it renders without a single warning, has the sections a
// user looks for, lists every message of the program's message table with
// its number, severity and text, and names every environment variable that
// the program reads.
#include <dirent.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "e2e/command.h"
#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

const std::string kManual = std::string(COLLECT_SOURCE_DIR) + "/doc/collect.1";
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
  CommandResult result = run_command({"groff", "-ww", "-z", "-man", kManual});
  EXPECT_TRUE(result.succeeded()) << result.err;
  EXPECT_EQ(result.err, "");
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

// The entries {number, kSeverityX, "text" "more text"} of the message table.
std::vector<TableEntry> program_messages() {
  const std::string source = TempDir::read_file(kMessages);
  const std::regex entry(
      R"re(\{\s*(\d+)\s*,\s*kSeverity(\w+)\s*,\s*((?:"(?:[^"\\]|\\.)*"\s*)+)\})re");
  const std::regex literal(R"re("((?:[^"\\]|\\.)*)")re");
  std::vector<TableEntry> entries;
  for (auto it = std::sregex_iterator(source.begin(), source.end(), entry);
       it != std::sregex_iterator(); ++it) {
    std::string literals = (*it)[3].str();
    std::string text;
    for (auto part =
             std::sregex_iterator(literals.begin(), literals.end(), literal);
         part != std::sregex_iterator(); ++part)
      text += (*part)[1].str();
    std::string severity = (*it)[2].str();
    for (char& c : severity) c = static_cast<char>(std::tolower(c));
    entries.push_back({(*it)[1].str(), severity, text});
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
    std::string text =
        std::regex_replace(message.text, std::regex("^SIGSEGV, %s$"),
                           "SIGSEGV, segmentation fault occurred");
    std::string item = ".B " + message.number + " " + message.severity + " " +
                       collapse_blanks(text);
    EXPECT_NE(manual.find(item), std::string::npos)
        << "message " << message.number << ": the manual lacks \"" << item
        << "\"";
  }
}

// The environment variable names that stand as string literals in the
// program's sources ("FOR_PRINT", "FORT_BLOCKSIZE", "HOME", ...).
std::set<std::string> variables_in_sources() {
  const std::regex name(
      R"re("((?:FOR|FORT|TBK)_[A-Z_0-9]+|FORT[0-9]+|x52_dump_flag|)re"
      R"re(morvale_dump_flag|HOME|LANG)")re");
  std::set<std::string> names;
  for (const char* folder : {"collect", "input", "output", "runtime"}) {
    const std::string dir = std::string(COLLECT_SOURCE_DIR) + "/src/" + folder;
    DIR* handle = ::opendir(dir.c_str());
    if (handle == nullptr) continue;
    while (struct dirent* entry = ::readdir(handle)) {
      const std::string file = entry->d_name;
      if (file.size() < 3 || file.substr(file.size() - 3) != ".cc") continue;
      const std::string source = TempDir::read_file(dir + "/" + file);
      for (auto it = std::sregex_iterator(source.begin(), source.end(), name);
           it != std::sregex_iterator(); ++it)
        names.insert((*it)[1].str());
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
    const std::regex word("(^|[^A-Za-z0-9_])" + variable + "($|[^A-Za-z0-9_])");
    EXPECT_TRUE(std::regex_search(manual, word))
        << variable << " is read by the program but not in the manual";
  }
}

}  // namespace
}  // namespace collect::e2e
