// The program with a message catalog made by the system's gencat: the
// catalog is opened by the first diagnostic, after that diagnostic's
// system-error line, so only later system-error lines carry its word.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

// The shell's command -v exits with 0 when it finds gencat, so a zero from system() means a
// catalog can be made. Without the tool the test is skipped, not failed.
bool have_gencat() { return std::system("command -v gencat >/dev/null") == 0; }

// <directory>/collect.cat from message lines of set 1.
void make_catalog(const TempDir& dir, const std::string& lines) {
  // The $quote line makes the double quote the text delimiter, which keeps the blank at the end of
  // texts such as "FATAL (%d): ". The final newline ends the last message line, which kCatalog
  // leaves open.
  dir.write("catalog.msg", "$quote \"\n$set 1\n" + lines + "\n");
  std::string command = "gencat '" + dir.file("collect.cat") + "' '" +
                        dir.file("catalog.msg") + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

const char kCatalog[] =
    "29 \"fichier absent, unite %d, fichier %s\"\n"
    "902 \"ATTENTION (%i): \"\n"
    "904 \"FATAL (%d): \"\n"
    "905 \"erreur\"\n"
    "96 \"terminateur ignore\"";

struct CatalogCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;
  int status;
  std::vector<std::string> lines;

  friend void PrintTo(const CatalogCase& c, std::ostream* os) { *os << c.name; }
};

class CatalogRunTest : public ::testing::TestWithParam<CatalogCase> {};

TEST_P(CatalogRunTest, SystemErrorWordFollowsTheOpening) {
  if (!have_gencat()) GTEST_SKIP() << "gencat is not installed";
  const CatalogCase& c = GetParam();
  TempDir dir;
  make_catalog(dir, kCatalog);
  // One row and one column, so AfterAWarning gets past the control file and stops at the missing
  // data file. FirstDiagnostic points FORT333 elsewhere.
  dir.write("fort.333", "1 1 0\n");
  RunOptions options;
  options.env = c.env;
  // catopen puts the catalog's name in place of %N, so opening "collect" finds the collect.cat
  // made above.
  options.env.push_back({"NLSPATH", dir.file("%N.cat")});
  options.env.push_back({"FOR_DISABLE_STACK_TRACE", "1"});
  RunResult result = run_collect(dir, options);
  EXPECT_EQ(result.how_it_ended(), "status " + std::to_string(c.status));
  expect_diagnostic(result, dir.path(), c.lines);
  EXPECT_EQ(result.out, "");
}

// With no catalog open yet, the first case's system-error line starts with "forrtl". In the
// second, the warning about XX has already opened it, so that line starts with message 905,
// "erreur".
INSTANTIATE_TEST_SUITE_P(
    Runs, CatalogRunTest,
    ::testing::Values(
        CatalogCase{"FirstDiagnostic",
                    {{"FORT333", "missing/control"}},
                    29,
                    {"forrtl: No such file or directory",
                     "FATAL (29): fichier absent, unite 333, fichier "
                     "{dir}/missing/control"}},
        CatalogCase{
            "AfterAWarning",
            {{"FOR_FMT_TERMINATOR", "XX"}, {"FORT1000", "missing/data"}},
            29,
            {"ATTENTION (96): terminateur ignore",
             "erreur: No such file or directory",
             "FATAL (29): fichier absent, unite 1000, fichier "
             "{dir}/missing/data"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace collect::e2e
