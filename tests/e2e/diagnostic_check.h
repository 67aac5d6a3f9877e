// The check that most end-to-end cases make of standard error: it begins
// with the expected diagnostic lines and holds nothing else but a listing.
#pragma once

#include <string>
#include <vector>

#include "e2e/harness.h"
#include "gtest/gtest.h"

namespace collect::e2e {

// The expected leading lines of standard error, "{dir}" and "{pid}"
// expanded, each with its line end.
inline std::string lines_of(const std::vector<std::string>& lines,
                            const std::string& dir, pid_t pid) {
  std::string text;
  for (const std::string& line : lines) text += expand(line, dir, pid) + "\n";
  return text;
}

// Checks that standard error begins with `lines` and holds nothing else but
// a stack listing.
inline void expect_diagnostic(const RunResult& result, const std::string& dir,
                              const std::vector<std::string>& lines) {
  auto [head, rest] =
      split_after_lines(result.err, static_cast<int>(lines.size()));
  EXPECT_EQ(head, lines_of(lines, dir, result.pid));
  EXPECT_TRUE(is_empty_or_listing(rest)) << rest;
}

}  // namespace collect::e2e
