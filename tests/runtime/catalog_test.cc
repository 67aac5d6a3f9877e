// Texts, prefixes and the system-error word from a message catalog, built
// for each case with the system's gencat; a catalog text that would format
// differently from the built-in text is never used.
#include "runtime/catalog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/probe_run.h"

namespace collect::probe {
namespace {

using Args = std::vector<std::string>;

// "command -v" succeeds if the shell can find the program; its output is thrown away.
bool have_gencat() { return std::system("command -v gencat >/dev/null") == 0; }

// Builds <directory>/<catalog name>.cat from message lines of set 1, such as
// 29 "text".
void make_catalog(const std::string& directory, const std::string& lines) {
  std::string source = directory + "/catalog.msg";
  FILE* file = std::fopen(source.c_str(), "w");
  // A failed ASSERT returns from this helper and not from the calling test, which goes on with the
  // failure recorded.
  ASSERT_NE(file, nullptr);
  // The $quote line makes the double quote the delimiter, so a text can end in a blank, as the
  // prefix "FATAL (%d): " does.
  std::fprintf(file, "$quote \"\n$set 1\n%s\n", lines.c_str());
  // Closing passes on the buffered lines before gencat reads the file.
  std::fclose(file);
  std::string command = "gencat '" + directory + "/" + kMessageCatalogName +
                        ".cat' '" + source + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Message 29 for unit 333 with system error 2, which is ENOENT, and file /f. The non-zero error is
// what puts a system-error line in front of the message.
const Args kFailure29 = {"failure", "29", "333", "2", "/f"};
const std::string kSystemLine = "forrtl: No such file or directory\n";
const std::string kBuiltin29 =
    "forrtl: severe (29): file not found, unit 333, file /f\n";
const std::string kBuiltin96 =
    "forrtl: warning (96): FOR_FMT_TERMINATOR environment variable has "
    "erroneous syntax and was ignored\n";

class CatalogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, here and in the derived fixture.
    if (!have_gencat()) GTEST_SKIP() << "gencat is not installed";
  }
  // The pattern is appended to the temporary directory. In NLSPATH, %N stands for the catalog name
  // and %L for the language.
  Environment with_catalog_path(const std::string& pattern) const {
    return {kNoListing, {"NLSPATH", dir.path() + pattern}};
  }
  TempDir dir;
};

// Besides the texts of 29 and 96 it holds the warning prefix 902, the severe prefix 904 and the
// system-error word 905. The prefixes use %i and %d, and both are accepted for the message number.
const char* kFrenchCatalog =
    "29 \"fichier absent, unite %d, fichier %s\"\n"
    "902 \"ATTENTION (%i): \"\n"
    "904 \"FATAL (%d): \"\n"
    "905 \"erreur\"\n"
    "96 \"terminateur ignore\"";

TEST_F(CatalogTest, TextsPrefixesAndWordComeFromTheCatalog) {
  make_catalog(dir.path(), kFrenchCatalog);
  // The warning goes first so that the catalog is already open when the failure writes its
  // system-error line; that is why "erreur" appears here.
  RunResult run = run_diagnostic_probe(
      dir, Args{"report", "96", "failure", "29", "333", "2", "/f"},
      with_catalog_path("/%N.cat"));
  EXPECT_EQ(run.how_it_ended(), "status 29");
  EXPECT_EQ(run.err,
            "ATTENTION (96): terminateur ignore\n"
            "erreur: No such file or directory\n"
            "FATAL (29): fichier absent, unite 333, fichier /f\n");
}

// The catalog is opened by the first diagnostic, after that diagnostic's
// system-error line has been written.
TEST_F(CatalogTest, WordOnFirstDiagnosticIsTheBuiltInOne) {
  make_catalog(dir.path(), kFrenchCatalog);
  RunResult run =
      run_diagnostic_probe(dir, kFailure29, with_catalog_path("/%N.cat"));
  EXPECT_EQ(run.how_it_ended(), "status 29");
  EXPECT_EQ(run.err, kSystemLine +
                         "FATAL (29): fichier absent, unite 333, fichier /f\n");
}

TEST_F(CatalogTest, WordOfASecondSystemErrorLineComesFromTheCatalog) {
  make_catalog(dir.path(), kFrenchCatalog);
  // Message 96 is a warning, so the run goes on to the second failure. By then the catalog is
  // open, and the second system-error line gets its word from there.
  RunResult run = run_diagnostic_probe(dir,
                                       Args{"failure", "96", "333", "2", "/f",
                                            "failure", "29", "1000", "2", "/g"},
                                       with_catalog_path("/%N.cat"));
  EXPECT_EQ(run.how_it_ended(), "status 29");
  EXPECT_EQ(run.err,
            kSystemLine +
                "ATTENTION (96): terminateur ignore\n"
                "erreur: No such file or directory\n"
                "FATAL (29): fichier absent, unite 1000, fichier /g\n");
}

TEST_F(CatalogTest, MessagesMissingFromTheCatalogKeepBuiltInTexts) {
  // The catalog has neither text 29 nor a prefix nor the word, and each of them falls back to its
  // built-in form.
  make_catalog(dir.path(), "96 \"terminateur ignore\"");
  RunResult run =
      run_diagnostic_probe(dir, kFailure29, with_catalog_path("/%N.cat"));
  EXPECT_EQ(run.err, kSystemLine + kBuiltin29);
}

TEST_F(CatalogTest, LongWordIsCutToSixteenBytes) {
  // Of the 26 letters the first 16, up to "p", may appear.
  make_catalog(dir.path(), "905 \"abcdefghijklmnopqrstuvwxyz\"");
  // The report opens the catalog before the failure; without it the system-error line would show
  // the built-in word and test nothing.
  Args arguments = {"report", "96"};
  arguments.insert(arguments.end(), kFailure29.begin(), kFailure29.end());
  RunResult run =
      run_diagnostic_probe(dir, arguments, with_catalog_path("/%N.cat"));
  EXPECT_EQ(run.err, kBuiltin96 +
                         "abcdefghijklmnop: No such file or directory\n" +
                         kBuiltin29);
}

TEST_F(CatalogTest, ClosedCatalogGivesBuiltInTextsAgain) {
  make_catalog(dir.path(), kFrenchCatalog);
  // NLSPATH still leads to the catalog after the closing, yet the second report must not open it
  // again.
  RunResult run = run_diagnostic_probe(
      dir, {"report", "96", "close-catalog", "report", "96"},
      with_catalog_path("/%N.cat"));
  EXPECT_EQ(run.how_it_ended(), "status 0");
  EXPECT_EQ(run.err, "ATTENTION (96): terminateur ignore\n" + kBuiltin96);
}

TEST_F(CatalogTest, LanguageIsRetriedWithoutItsCodesetAndPutBack) {
  dir.make_directory("xx_YY");
  // The catalog is in xx_YY, so the lookup with the full "xx_YY.UTF-8" finds nothing and the one
  // without ".UTF-8" succeeds.
  make_catalog(dir.file("xx_YY"), kFrenchCatalog);
  Environment env = with_catalog_path("/%L/%N.cat");
  env.push_back({"LANG", "xx_YY.UTF-8"});
  RunResult run =
      run_diagnostic_probe(dir, {"report", "96", "print-env", "LANG"}, env);
  EXPECT_EQ(run.err, "ATTENTION (96): terminateur ignore\n");
  // The variable is printed after the report, so this also shows that the retry did not leave a
  // shortened LANG behind.
  EXPECT_EQ(run.out, "returned 96\nLANG=xx_YY.UTF-8\nend\n");
}

TEST_F(CatalogTest, LanguageWithoutCodesetIsNotRetried) {
  dir.make_directory("xx");
  // This catalog would be found if "_YY" were cut off too; the built-in text shows that the retry
  // drops nothing but a codeset.
  make_catalog(dir.file("xx"), kFrenchCatalog);
  Environment env = with_catalog_path("/%L/%N.cat");
  env.push_back({"LANG", "xx_YY"});
  RunResult run =
      run_diagnostic_probe(dir, {"report", "96", "print-env", "LANG"}, env);
  EXPECT_EQ(run.err, kBuiltin96);
  EXPECT_EQ(run.out, "returned 96\nLANG=xx_YY\nend\n");
}

TEST_F(CatalogTest, OverlongLanguageIsNotRetried) {
  // 266 characters in all. Cut at the dot, the name would lead to the catalog made below, so the
  // built-in text shows that no retry took place.
  std::string language = "xx_YY." + std::string(260, 'u');
  dir.make_directory("xx_YY");
  make_catalog(dir.file("xx_YY"), kFrenchCatalog);
  Environment env = with_catalog_path("/%L/%N.cat");
  env.push_back({"LANG", language});
  RunResult run = run_diagnostic_probe(dir, {"report", "96"}, env);
  EXPECT_EQ(run.err, kBuiltin96);
}

// Each catalog line would make formatting read or write something else than
// the built-in text does; the built-in line must appear instead.
struct HostileCase {
  // Becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  const char* catalog_line;
  Args arguments;
  // The whole of stderr, so any piece of the catalog text that got through would fail the
  // comparison.
  std::string err;
};

// Takes the gencat check and the directory from CatalogTest, and adds the parameter through the
// interface class because that fixture has none.
class HostileCatalogTest : public CatalogTest,
                           public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileCatalogTest, BuiltInTextIsUsed) {
  const HostileCase& c = GetParam();
  make_catalog(dir.path(), c.catalog_line);
  RunResult run =
      run_diagnostic_probe(dir, c.arguments, with_catalog_path("/%N.cat"));
  EXPECT_EQ(run.err, c.err);
}

// With system error 0 there is no system-error line, and the message stands alone.
const Args kPlain29 = {"failure", "29", "333", "0", "/f"};

// A catalog text must have the conversions of the built-in one, in number, type and order. Message
// 29 passes a number and then a string, so "%s then %d" would take 333 for a pointer, and %n would
// write to memory. Text 603 has no conversions, so any in the catalog are refused. Prefix 904 must
// hold exactly the message number, and one without it is refused as well. Message 503 shows its
// "%d" unformatted.
const HostileCase kHostileCases[] = {
    {"SwappedConversions", "29 \"%s then %d\"", kPlain29, kBuiltin29},
    {"WritesThroughPercentN", "29 \"%d %s%n\"", kPlain29, kBuiltin29},
    {"PositionalArguments", "29 \"%2$s %1$d\"", kPlain29, kBuiltin29},
    {"StarWidthReadsAnExtraArgument", "29 \"%*d %s\"", kPlain29, kBuiltin29},
    {"ReadsAThirdArgument", "29 \"%d %s %s\"", kPlain29, kBuiltin29},
    {"WrongArgumentType", "29 \"%d %f\"", kPlain29, kBuiltin29},
    {"ConversionsInATextWithout",
     "603 \"%s%s%s%s\"",
     {"failure", "603", "333", "0", "/f"},
     "forrtl: severe (603): too many open files\n"},
    {"NumberInsteadOfText",
     "174 \"SEGV %d\"",
     {"report1", "174", "segmentation fault occurred"},
     "forrtl: severe (174): SIGSEGV, segmentation fault occurred\n"},
    {"PrefixReadsAString", "904 \"%s (%i): \"", kPlain29, kBuiltin29},
    {"PrefixWritesThroughPercentN", "904 \"(%i)%n: \"", kPlain29, kBuiltin29},
    {"PrefixWithoutNumber", "904 \"FATAL: \"", kPlain29, kBuiltin29},
    {"NumberInPrefixOfCodeZero",
     "900 \"rt %i %s: \"",
     {"report", "503"},
     "forrtl: not enough memory for the message buffer of message number %d "
     "(0x%08x)\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, HostileCatalogTest,
                         ::testing::ValuesIn(kHostileCases),
                         [](const ::testing::TestParamInfo<HostileCase>& info) {
                           // Names each case after its entry, so a failure reads
                           // BuiltInTextIsUsed/SwappedConversions and not a bare index.
                           return info.param.name;
                         });

}  // namespace
}  // namespace collect::probe
