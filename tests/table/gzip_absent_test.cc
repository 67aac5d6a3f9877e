// collect-table built without zlib: a gzip table is still known by its
// first bytes, and refused with a line that says why and what to do,
// while tables of text read as ever. This program is built from the table
// input's sources alone, compiled as a build without zlib compiles them.
#include <string>

#include "gtest/gtest.h"
#include "support/temp_dir.h"
#include "table/gzip_source.h"
#include "table/table_source.h"

namespace collect::table {
namespace {

TEST(TableInputWithoutZlib, RefusesGzipTablesByName) {
  EXPECT_FALSE(gzip_available());
  support::TempDir dir;
  const std::string packed = dir.write("t.csv", std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10));
  TableInput input;
  EXPECT_EQ(input.open(packed),
            packed + ": the table is gzip-compressed, and this collect-table "
                     "was built without zlib, which reads it: decompress it "
                     "first (gzip -dc " + packed +
                " | collect-table convert [options] -)");
  EXPECT_TRUE(input.opened());
  EXPECT_FALSE(input.compressed());
}

TEST(TableInputWithoutZlib, ReadsTextTables) {
  support::TempDir dir;
  const std::string plain = dir.write("t.csv", "id,w,x\n1,2,3\n");
  TableInput input;
  ASSERT_EQ(input.open(plain), "");
  char buffer[64];
  std::string text;
  for (SysResult got; (got = input.bytes()->read(buffer, sizeof buffer)).value > 0;)
    text.append(buffer, static_cast<size_t>(got.value));
  EXPECT_EQ(text, "id,w,x\n1,2,3\n");
}

}  // namespace
}  // namespace collect::table
