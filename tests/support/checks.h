// Expectations that many tests make of a child's standard error: the
// diagnostic lines it begins with, and the listing that may follow them.
#pragma once

#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/listing.h"

namespace collect::support {

// Expects standard error to begin with `lines` ("{dir}" and "{pid}"
// expanded with `dir` and the child's pid) and to hold nothing else but a
// listing.
void expect_diagnostic(const ChildResult& result, const std::string& dir,
                       const std::vector<std::string>& lines);

// Expects `listing` to begin with the heading of a brief listing, to hold
// nothing but rows after it, and to end with a line end; gives its rows
// (none without the heading).
std::vector<ListingRow> expect_brief_listing(const std::string& listing);

}  // namespace collect::support
