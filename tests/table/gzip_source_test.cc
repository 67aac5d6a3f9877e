// The decompressing byte source: gzip data made here with zlib's own
// compressor, read back in reads of every size and from sources that hand
// out a byte at a time, one member or several; data cut short, damaged or
// followed by other bytes is a failure with its reason, never a short
// table. And the table input: the first bytes decide, not the name.
#include "table/gzip_source.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "input/memory_source.h"
#include "support/temp_dir.h"
#include "table/table_source.h"

namespace collect::table {
namespace {

// One gzip member holding `text`.
std::string gzip(const std::string& text) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&z, text.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// A table of many lines whose numbers do not repeat, so that it compresses
// to more than one of the source's reads of compressed bytes.
std::string large_table() {
  std::string text = "id,w,x\n";
  uint64_t state = 12345;
  for (int row = 1; row <= 60000; ++row) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    text += std::to_string(row) + ",1," + std::to_string(state >> 11) + "\n";
  }
  return text;
}

// All that `source` gives in reads of `size` bytes; the failing read's
// result in `*failure` (ok at the end).
std::string read_all(ByteSource* source, size_t size, SysResult* failure) {
  std::string text;
  std::vector<char> buffer(size);
  for (;;) {
    SysResult got = source->read(buffer.data(), buffer.size());
    *failure = got;
    if (!got.ok() || got.value == 0) return text;
    EXPECT_LE(static_cast<size_t>(got.value), size);
    text.append(buffer.data(), static_cast<size_t>(got.value));
  }
}

struct ReadCase {
  const char* name;
  size_t compressed_chunk;  // the most the compressed source gives a read
  size_t read_size;
};

const ReadCase kReads[] = {
    {"WholeReads", SIZE_MAX, 1 << 20},
    {"ReadsOfOneByte", SIZE_MAX, 1},
    {"CompressedBytesOneAtATime", 1, 4096},
    {"OddSizesBothSides", 7, 1000},
};

class GzipReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(GzipReads, GiveTheBytesCompressed) {
  const ReadCase& c = GetParam();
  const std::string first = large_table();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {gzip(first), first},
      {gzip(""), ""},
      // Members one after the other read as the one text, as gzip reads
      // files joined by cat; an empty member between changes nothing.
      {gzip("id,w,x\n1,2,3\n") + gzip("") + gzip("2,3,4\n"),
       "id,w,x\n1,2,3\n2,3,4\n"},
  };
  for (const auto& [compressed, text] : cases) {
    MemorySource source(compressed, c.compressed_chunk);
    GzipSource gzip_source(&source);
    SysResult end;
    EXPECT_EQ(read_all(&gzip_source, c.read_size, &end), text);
    EXPECT_TRUE(end.ok()) << end.error;
    EXPECT_EQ(gzip_source.failure(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GzipReads, ::testing::ValuesIn(kReads),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                           return std::string(info.param.name);
                         });

struct FaultCase {
  const char* name;
  std::string compressed;
  std::string reason;
};

std::string damaged_check() {
  std::string bytes = gzip("1,2,3\n");
  bytes[bytes.size() - 6] ^= 0x01;  // in the trailer's CRC
  return bytes;
}

const FaultCase kFaults[] = {
    {"CutShort", gzip(large_table()).substr(0, 5000),
     "the compressed data stops before its end (the file is cut short)"},
    {"CutInTheTrailer", gzip("1,2,3\n").substr(0, 20),
     "the compressed data stops before its end (the file is cut short)"},
    {"HeaderOnly", std::string("\x1f\x8b", 2),
     "the compressed data stops before its end (the file is cut short)"},
    {"WrongCheck", damaged_check(),
     "the compressed data is damaged (incorrect data check)"},
    {"TextAfterTheData", gzip("1,2,3\n") + "4,5,6\n",
     "bytes that are not gzip data follow the compressed data"},
    {"OneByteAfterTheData", gzip("1,2,3\n") + "\x1f",
     "bytes that are not gzip data follow the compressed data"},
};

class GzipFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(GzipFault, FailsTheReadWithItsReason) {
  const FaultCase& c = GetParam();
  for (size_t chunk : {size_t{1}, SIZE_MAX}) {
    MemorySource source(c.compressed, chunk);
    GzipSource gzip_source(&source);
    SysResult end;
    (void)read_all(&gzip_source, 4096, &end);
    EXPECT_EQ(end.error, EBADMSG);
    EXPECT_EQ(gzip_source.failure(), c.reason);
    // It stays failed.
    char byte;
    EXPECT_EQ(gzip_source.read(&byte, 1).error, EBADMSG);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GzipFault, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(GzipSource, FailingSourceGivesItsOwnError) {
  MemorySource source(gzip(large_table()), 1000);
  source.fail_read(3, EIO);
  GzipSource gzip_source(&source);
  SysResult end;
  (void)read_all(&gzip_source, 1 << 16, &end);
  EXPECT_EQ(end.error, EIO);
  EXPECT_EQ(gzip_source.failure(), "");
}

TEST(GzipMagic, StartOfTheBytesDecides) {
  EXPECT_TRUE(has_gzip_magic(gzip("")));
  EXPECT_TRUE(has_gzip_magic(std::string("\x1f\x8b", 2)));
  EXPECT_FALSE(has_gzip_magic("\x1f"));
  EXPECT_FALSE(has_gzip_magic(std::string("\x8b\x1f", 2)));
  EXPECT_FALSE(has_gzip_magic("id,w,x\n"));
  EXPECT_FALSE(has_gzip_magic(""));
  EXPECT_TRUE(gzip_available());
}

// The table input on files: the kind is found from the bytes, whatever the
// name says.
TEST(TableInput, ReadsFilesByWhatTheyHold) {
  support::TempDir dir;
  const std::string text = "id,w,x\n1,2,3\n";
  const struct {
    const char* name;
    std::string bytes;
    bool compressed;
  } cases[] = {
      {"plain.csv", text, false},
      {"packed.csv", gzip(text), true},
      {"plain.gz", text, false},
      {"packed.gz", gzip(text), true},
  };
  for (const auto& c : cases) {
    dir.write(c.name, c.bytes);
    TableInput input;
    ASSERT_EQ(input.open(dir.file(c.name)), "") << c.name;
    EXPECT_EQ(input.compressed(), c.compressed) << c.name;
    EXPECT_EQ(input.shown_name(), dir.file(c.name));
    SysResult end;
    EXPECT_EQ(read_all(input.bytes(), 3, &end), text) << c.name;
  }
  // A file of one byte is too short for the magic, and is read as it is.
  dir.write("one", "\x1f");
  TableInput one;
  ASSERT_EQ(one.open(dir.file("one")), "");
  SysResult end;
  EXPECT_EQ(read_all(one.bytes(), 8, &end), "\x1f");
}

TEST(TableInput, MissingFileAndDamagedDataAreNamed) {
  support::TempDir dir;
  TableInput missing;
  EXPECT_EQ(missing.open(dir.file("absent")),
            "cannot read " + dir.file("absent") + ": No such file or directory");
  EXPECT_FALSE(missing.opened());

  dir.write("cut.gz", gzip(large_table()).substr(0, 300));
  TableInput cut;
  ASSERT_EQ(cut.open(dir.file("cut.gz")), "");
  SysResult end;
  (void)read_all(cut.bytes(), 4096, &end);
  EXPECT_EQ(cut.failure_text(end.error),
            "the compressed data stops before its end (the file is cut short)");
  EXPECT_EQ(missing.failure_text(EIO), "Input/output error");
  EXPECT_EQ(table_shown_name("-"), "standard input");
}

}  // namespace
}  // namespace collect::table
