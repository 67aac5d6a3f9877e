// collect-table check against collect itself, on data files with the
// faults users make drawn at random: check passes a file only where collect
// reads it to the end, and where collect stops with a message, check names
// that message at the line where collect stops. The line comes from a model
// of the file as written (one statement a line that is not empty), not
// from check.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "e2e/command.h"
#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {
namespace {

const std::string kTool = COLLECT_TABLE_BINARY;

enum Fault {
  kDeleteLine, kDuplicateLine, kInsertEmptyLine, kTruncate, kSyntaxError,
  kTooLarge, kLogical, kQuoted, kDecimalComma, kTwoValues, kCrCrLf, kNull,
  kSlash, kPair, kRepeat, kFraction, kBeyond32Bits, kFaultCount
};

// A text that replaces a line, and how collect reads it for an integer
// and a real target: 0, or the message number it stops with.
struct Token {
  Fault fault;
  const char* text;
  int as_integer;
  int as_real;
};

const Token kTokens[] = {
    {kSyntaxError, "1.5x", 59, 59},   {kTooLarge, "1e400", 64, 64},
    {kLogical, ".true.", 64, 64},     {kQuoted, "'a'", 64, 64},
    {kDecimalComma, "12,5", 0, 0},    {kTwoValues, "1 2", 0, 0},
    {kCrCrLf, "5\r\r", 59, 59},       {kNull, ",", 0, 0},
    {kSlash, "/", 0, 0},              {kPair, "(1.5,2)", 0, 0},
    {kRepeat, "2*3", 0, 0},           {kFraction, "7.5", 0, 0},
    {kBeyond32Bits, "2147483648", 64, 0},
};

struct DataFile {
  int rows = 0;
  int columns = 0;
  std::vector<std::string> lines;  // without their LF
};

DataFile written_file(std::mt19937& random) {
  DataFile file;
  file.rows = 1 + static_cast<int>(random() % 6);
  file.columns = 1 + static_cast<int>(random() % 4);
  static const char* const kValues[] = {"1.25", "-3", "4e2", "0.5", "17"};
  for (int row = 1; row <= file.rows; ++row) {
    file.lines.push_back(std::to_string(100 + row));
    file.lines.push_back(kValues[random() % 5]);
    for (int j = 0; j < file.columns; ++j)
      file.lines.push_back(kValues[random() % 5]);
  }
  return file;
}

void make_fault(Fault fault, std::mt19937& random, DataFile* file) {
  std::vector<std::string>& lines = file->lines;
  const size_t at = random() % lines.size();
  const auto place = lines.begin() + static_cast<std::ptrdiff_t>(at);
  switch (fault) {
    case kDeleteLine: lines.erase(place); return;
    case kDuplicateLine: lines.insert(place, lines[at]); return;
    case kInsertEmptyLine: lines.insert(place, ""); return;
    case kTruncate: lines.resize(at); return;
    default: break;
  }
  for (const Token& token : kTokens)
    if (token.fault == fault) lines[at] = token.text;
}

// What collect does with the file: 0, or the message it stops with and the
// line it stops at. Every line that is not empty is one statement; the
// first of each row's 2 + C reads an integer.
struct Outcome {
  int message = 0;
  int64_t line = 0;
};

Outcome collect_outcome(const DataFile& file) {
  const int64_t needed = int64_t{file.rows} * (2 + file.columns);
  int64_t statement = 0;
  for (size_t i = 0; i < file.lines.size() && statement < needed; ++i) {
    const std::string& line = file.lines[i];
    if (line.empty()) continue;
    const bool integer = statement++ % (2 + file.columns) == 0;
    for (const Token& token : kTokens) {
      if (line != token.text) continue;
      const int message = integer ? token.as_integer : token.as_real;
      if (message != 0) return {message, static_cast<int64_t>(i) + 1};
    }
  }
  if (statement < needed)
    return {24, static_cast<int64_t>(file.lines.size()) + 1};
  return {};
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

TEST(TableCheckAgrees, WithCollectOnDrawnFaultyFiles) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    DataFile file = written_file(random);
    const int faults = 1 + static_cast<int>(random() % 2);
    for (int k = 0; k < faults && !file.lines.empty(); ++k)
      make_fault(static_cast<Fault>(random() % kFaultCount), random, &file);
    TempDir dir;
    dir.write("fort.333", std::to_string(file.rows) + " " +
                              std::to_string(file.columns) + " 0\n");
    dir.write("fort.1000", joined(file.lines));
    RunOptions options;
    options.env = {{"FOR_DISABLE_STACK_TRACE", "1"}};
    const RunResult collect = run_collect(dir, options);
    const CommandResult check = run_command({kTool, "check"}, dir.path());
    const Outcome expected = collect_outcome(file);
    SCOPED_TRACE("seed " + std::to_string(seed) + ":\n" + joined(file.lines) +
                 "check:\n" + check.out);
    ASSERT_TRUE(collect.exited && check.exited);
    ASSERT_EQ(collect.exit_status, expected.message) << "the model is wrong";
    if (check.exit_status == 0) {
      EXPECT_EQ(collect.exit_status, 0);
    }
    if (expected.message == 0) continue;
    EXPECT_EQ(check.exit_status, 1);
    const std::string named = "fort.1000:" + std::to_string(expected.line) + ": ";
    const std::string stop = "stops with " + std::to_string(expected.message);
    bool found = false;
    for (const std::string& line : support::split_lines(check.out))
      found = found || (line.rfind(named, 0) == 0 &&
                        line.find(stop) != std::string::npos);
    EXPECT_TRUE(found) << "no \"" << named << "... " << stop << "\"";
  }
}

}  // namespace
}  // namespace collect::e2e
