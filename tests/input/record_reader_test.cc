/*
 * Runs RecordReader on bytes held in memory and checks the records it cuts, the offsets it reports
 * and the messages it returns when data, memory or the source give out. Tables of inputs go
 * through many pairs of buffer size and read chunk, because the records must not depend on how the
 * bytes arrive. A reader is attached to a source first and then either asked for records with
 * read_record or searched through its unread bytes. Further tests watch the source's read and seek
 * counters, or make a read, a seek or an allocation fail.
 */
#include "input/record_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "input/memory_source.h"
#include "runtime/heap.h"
#include "runtime/testing_hooks.h"

namespace collect {
namespace {

using Records = std::vector<std::string>;

struct RecordCase {
  const char* name;
  std::string bytes;
  RecordTerminator terminator;
  Records records;  // every record before the read that gives 24
};

// With kLF and kCRLF alike, a record ends at LF and loses one CR before it, so "1.5\r\r\n" gives
// "1.5\r". With kCR an LF is plain data, so "x\r\n" gives "x" and then a final record "\n". A
// record that is the single byte 0x1A, once its CR is dropped, ends the input and is not
// delivered; two such bytes, or one beside other data, are an ordinary record.
const RecordCase kRecordCases[] = {
    {"lf", "3 2 1\n7\n", RecordTerminator::kLF, {"3 2 1", "7"}},
    {"final_record_unterminated", "a\nbc", RecordTerminator::kLF, {"a", "bc"}},
    {"empty_file", "", RecordTerminator::kLF, {}},
    {"empty_records", "\n\n", RecordTerminator::kLF, {"", ""}},
    {"crlf", "1.5\r\n2\r\n", RecordTerminator::kCRLF, {"1.5", "2"}},
    {"crlf_file_read_with_lf",
     "1.5\r\n2\r\n",
     RecordTerminator::kLF,
     {"1.5", "2"}},
    {"only_one_cr_dropped", "1.5\r\r\n", RecordTerminator::kLF, {"1.5\r"}},
    {"line_of_only_cr", "\r\nx\n", RecordTerminator::kCRLF, {"", "x"}},
    {"cr_inside_record", "a\rb\n", RecordTerminator::kLF, {"a\rb"}},
    {"final_record_drops_cr", "ab\r", RecordTerminator::kLF, {"ab"}},
    {"cr", "a\rb\r", RecordTerminator::kCR, {"a", "b"}},
    {"cr_keeps_lf", "a\nb\rc\r\n", RecordTerminator::kCR, {"a\nb", "c", "\n"}},
    {"cr_final_cr_of_crlf_file", "x\r\n", RecordTerminator::kCR, {"x", "\n"}},
    {"sub_record_ends_file", "5\n\x1a\n6\n", RecordTerminator::kLF, {"5"}},
    {"sub_record_after_cr_rule", "\x1a\r\n", RecordTerminator::kCRLF, {}},
    {"sub_record_unterminated", "\x1a", RecordTerminator::kLF, {}},
    {"sub_record_unterminated_after_data",
     "5\n\x1a",
     RecordTerminator::kLF,
     {"5"}},
    {"sub_record_unterminated_after_cr_rule",
     "1\r\n\x1a\r",
     RecordTerminator::kCRLF,
     {"1"}},
    {"two_subs_are_a_record",
     "\x1a\x1a\n",
     RecordTerminator::kLF,
     {"\x1a\x1a"}},
    {"sub_inside_record", "1\x1a\n", RecordTerminator::kLF, {"1\x1a"}},
    // the terminator is looked for 16 bytes at a time, then further on
    {"lengths_around_search_steps",
     std::string(15, 'a') + "\n" + std::string(16, 'b') + "\n" +
         std::string(17, 'c') + "\n" + std::string(31, 'd') + "\n" +
         std::string(32, 'e') + "\n" + std::string(33, 'f') + "\n" +
         std::string(48, 'g') + "\n" + std::string(70, 'h') + "\n",
     RecordTerminator::kLF,
     {std::string(15, 'a'), std::string(16, 'b'), std::string(17, 'c'),
      std::string(31, 'd'), std::string(32, 'e'), std::string(33, 'f'),
      std::string(48, 'g'), std::string(70, 'h')}},
    {"cr_lengths_around_search_steps",
     std::string(16, 'a') + "\r" + std::string(32, 'b') + "\r" +
         std::string(32, 'c'),
     RecordTerminator::kCR,
     {std::string(16, 'a'), std::string(32, 'b'), std::string(32, 'c')}},
};

// Buffer sizes and read chunk sizes that force moving, growing and short
// reads; every combination must give the same records.
struct Buffering {
  size_t buffer_size;
  size_t chunk;
};
// The first pair takes a whole case in one read and serves as the plain run. A buffer of 1 byte
// cannot hold "a" with its terminator and has to grow, and {3, 2} fills a 3-byte buffer by reads
// of at most 2 bytes.
const Buffering kBufferings[] = {{8192, SIZE_MAX}, {1, 1},  {2, SIZE_MAX},
                                 {3, 2},           {5, 1},  {4, 7},
                                 {17, SIZE_MAX},   {33, 5}, {40, 16}};

// Copies each record out before the next read_record, which may move or replace the buffer the two
// pointers lead into. Any message other than 0 ends the loop, an error as well as the end of the
// file, so the caller has to check final_message.
Records read_all(RecordReader& reader, int* final_message) {
  Records records;
  int message;
  while ((message = reader.read_record()) == 0) {
    records.emplace_back(reader.record_begin(), reader.record_end());
  }
  *final_message = message;
  return records;
}

class RecordCutting : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordCutting, GivesTheRecordsThenEndOfFile) {
  const RecordCase& c = GetParam();
  for (const Buffering& b : kBufferings) {
    SCOPED_TRACE("buffer " + std::to_string(b.buffer_size) + " chunk " +
                 std::to_string(b.chunk));
    // Source and reader are new for each pair, since both keep a position. The source is declared
    // first so that it outlives the reader attached to it.
    MemorySource source(c.bytes, b.chunk);
    RecordReader reader;
    ASSERT_EQ(reader.attach(&source, c.terminator, b.buffer_size), 0);
    int message = 0;
    EXPECT_EQ(read_all(reader, &message), c.records);
    EXPECT_EQ(message, kEndOfFileDuringRead);
    // The real end stays the end (the 0x1A mark ends the statement only).
    if (c.bytes.find('\x1a') == std::string::npos) {
      EXPECT_EQ(reader.read_record(), kEndOfFileDuringRead);
    }
  }
}

// A reader that finds where a record ends from its bytes, as the data
// file's numbers do, and reads only where no terminator is buffered: the
// same records, offsets and end as read_record alone (the end-of-file mark
// aside, which is never a number).
TEST_P(RecordCutting, RecordsEndedFromTheirBytesAreTheSame) {
  // Two readers go through the same bytes in step, each on its own source, because a shared one
  // would have its position moved by both.
  const RecordCase& c = GetParam();
  for (const Buffering& b : kBufferings) {
    SCOPED_TRACE("buffer " + std::to_string(b.buffer_size) + " chunk " +
                 std::to_string(b.chunk));
    MemorySource searched_source(c.bytes, b.chunk);
    MemorySource ended_source(c.bytes, b.chunk);
    RecordReader searched;
    RecordReader ended;
    ASSERT_EQ(searched.attach(&searched_source, c.terminator, b.buffer_size),
              0);
    ASSERT_EQ(ended.attach(&ended_source, c.terminator, b.buffer_size), 0);
    for (;;) {
      const int message = searched.read_record();
      // Walks to the first byte where terminator_at gives a length other than 0. In "1.5\r\n" that
      // is the CR at index 3 with length 2, so the record is "1.5" and the next one starts at
      // offset 5. In "1.5\r\r\n" the first CR must give 0, because it belongs to the record.
      const char* at = ended.unread_begin();
      while (at < ended.unread_end() && ended.terminator_at(at) == 0) ++at;
      // A lone 0x1A has to go through read_record, which ends the input there; passing over it by
      // hand would deliver it as a record. The length is tested first, so the byte is not looked
      // at when nothing is unread.
      const bool mark =
          at - ended.unread_begin() == 1 && *ended.unread_begin() == '\x1a';
      std::string record;
      if (at < ended.unread_end() && !mark) {
        record.assign(ended.unread_begin(), at);
        // Moves past the terminator as well as the record. Stopping at its first byte would make
        // the next round find an empty record there.
        ended.pass_records_to(at + ended.terminator_at(at));
        ASSERT_EQ(message, 0);
      } else {
        // Reached at the mark or when the unread bytes hold no complete terminator. read_record
        // then fetches more data or reports the end, and its message must equal the one the
        // searching reader gave.
        ASSERT_EQ(ended.read_record(), message);
        record.assign(ended.record_begin(), ended.record_end());
      }
      // Leaves before the comparisons, as there is no record to compare after a message other than
      // 0.
      if (message != 0) break;
      EXPECT_EQ(record,
                std::string(searched.record_begin(), searched.record_end()));
      EXPECT_EQ(ended.next_record_offset(), searched.next_record_offset());
    }
  }
}

// Both tests written on this fixture run for every row of the table.
INSTANTIATE_TEST_SUITE_P(Records, RecordCutting,
                         testing::ValuesIn(kRecordCases),
                         [](const testing::TestParamInfo<RecordCase>& info) {
                           return std::string(info.param.name);
                         });

// Records of every length up to past the two 16-byte loads of the search,
// through buffers and reads that end the data at every distance from each
// terminator: every record comes out whole, and the final one without its
// terminator too. Bytes past the data never count.
TEST(RecordReader, FindsTerminatorsAtEveryDistanceFromTheDataEnd) {
  // Chunks just below, at and above 16 and 32 make reads stop on either side of a search step.
  // With length 16 and chunk 15, the first read ends one byte short of the record's end and two
  // short of having its terminator.
  const size_t kChunks[] = {1, 5, 15, 16, 17, 31, 32, 33, SIZE_MAX};
  for (RecordTerminator terminator :
       {RecordTerminator::kLF, RecordTerminator::kCR}) {
    const char end = terminator == RecordTerminator::kCR ? '\r' : '\n';
    for (size_t length = 0; length <= 40; ++length) {
      Records records;
      std::string bytes;
      for (char c : {'a', 'b', 'c'}) {
        records.emplace_back(length, c);
        bytes += records.back() + end;
      }
      // An unterminated final record of length 0 would add no bytes to the file, so none may be
      // expected.
      if (length > 0) {
        records.emplace_back(length, 'z');
        bytes += records.back();
      }
      // The smallest size holds exactly one record with its terminator, the next has one byte to
      // spare, and 48 can hold several short records at once.
      for (size_t buffer_size : {length + 1, length + 2, size_t{48}}) {
        for (size_t chunk : kChunks) {
          SCOPED_TRACE("length " + std::to_string(length) + " buffer " +
                       std::to_string(buffer_size) + " chunk " +
                       std::to_string(chunk));
          MemorySource source(bytes, chunk);
          RecordReader reader;
          ASSERT_EQ(reader.attach(&source, terminator, buffer_size), 0);
          int message = 0;
          // Stops at the first failing combination, since the loops run through 2 * 41 * 3 * 9 =
          // 2214 of them.
          ASSERT_EQ(read_all(reader, &message), records);
          EXPECT_EQ(message, kEndOfFileDuringRead);
        }
      }
    }
  }
}

// The searches that look at the unread bytes from a record's start on,
// before that record is taken, after one record "x": the first terminator
// among the 32 bytes there, and how many terminators a stretch holds. The
// data's end is followed by the guard, which holds none.
struct NearCase {
  const char* name;
  std::string unread;
  RecordTerminator terminator;
  size_t expected;
};

// Positions count from 0, so 31 is the last one searched and a terminator at 32 is not found. For
// "1\r\n" with kLF the result is 2, the LF itself: unlike terminator_at, this search does not stop
// at the CR, which still stands before the position found.
const NearCase kNearCases[] = {
    {"at_once", "\n7\n", RecordTerminator::kLF, 0},
    {"after_one_byte", "7\n", RecordTerminator::kLF, 1},
    {"last_of_the_32", std::string(31, '5') + "\n", RecordTerminator::kLF, 31},
    {"past_the_32", std::string(32, '5') + "\n", RecordTerminator::kLF,
     RecordReader::kNoTerminatorNear},
    {"none_before_the_guard", "12", RecordTerminator::kLF,
     RecordReader::kNoTerminatorNear},
    {"lf_after_a_cr", "1\r\n", RecordTerminator::kLF, 2},
    {"cr_terminator", "1\r\n", RecordTerminator::kCR, 1},
};

void PrintTo(const NearCase& c, std::ostream* os) { *os << c.name; }

class TerminatorNear : public testing::TestWithParam<NearCase> {};

TEST_P(TerminatorNear, IsTheFirstAmongThe32BytesFromARecordStart) {
  const NearCase& c = GetParam();
  ReaderAfterOneRecord after(c.unread, c.terminator);
  ASSERT_EQ(after.message, 0);
  // terminator_near is static and knows no reader, so the terminator reaches it through the lanes.
  // They have to come from a reader attached with the terminator that is wanted.
  EXPECT_EQ(RecordReader::terminator_near(after.reader.terminator_lanes(),
                                          after.reader.unread_begin()),
            c.expected);
}

INSTANTIATE_TEST_SUITE_P(Searches, TerminatorNear,
                         testing::ValuesIn(kNearCases),
                         [](const testing::TestParamInfo<NearCase>& info) {
                           return std::string(info.param.name);
                         });

// Every byte a terminator, over more than the 4080 bytes that one count of
// byte lanes can hold; and a stretch that reaches into the guard.
TEST(RecordReader, CountsTheTerminatorsOfAStretch) {
  // The buffer is larger than the default because "x\n" and 8200 more bytes must all be buffered
  // at once for the stretches below.
  ReaderAfterOneRecord all(std::string(8200, '\n'), RecordTerminator::kLF,
                           16384);
  ASSERT_EQ(all.message, 0);
  const char* from = all.reader.unread_begin();
  EXPECT_EQ(all.reader.terminators_in(from, 8192), 8192);
  // 4080 is 16 lanes times 255, the most a byte can count. 4096 bytes are 256 steps of 16, one
  // more than that, so a count that is not emptied in time would wrap to 0. Starting 8 bytes
  // further on also changes the alignment.
  EXPECT_EQ(all.reader.terminators_in(from + 8, 4096), 4096);

  ReaderAfterOneRecord three("1\n22\n333\n", RecordTerminator::kLF);
  ASSERT_EQ(three.message, 0);
  // The data is 9 bytes long, so the other 23 of the 32 lie past its end and must add nothing to
  // the count.
  EXPECT_EQ(three.reader.terminators_in(three.reader.unread_begin(), 32), 3);
}

TEST(RecordReader, NextRecordOffsetIsPastTheTerminator) {
  // The offsets count file bytes, dropped CR included: "ab\r\n" ends at 4 and "cde\n" at 8, while
  // the unterminated "f" ends with the file at 9. A 4-byte buffer cannot hold all 9 bytes, so
  // offsets within the buffer alone would not do.
  MemorySource source("ab\r\ncde\nf");
  RecordReader reader;
  ASSERT_EQ(reader.attach(&source, RecordTerminator::kCRLF, 4), 0);
  std::vector<int64_t> offsets;
  while (reader.read_record() == 0)
    offsets.push_back(reader.next_record_offset());
  EXPECT_EQ(offsets, (std::vector<int64_t>{4, 8, 9}));
}

// The record has 150003 bytes against a buffer of 132, and the source gives at most 4096 at a
// time, so growth must keep what earlier reads brought. The capacity has to cover the terminator
// too, and reading "2" afterwards shows that the place after the long record is kept.
TEST(RecordReader, LongRecordGrowsTheBuffer) {
  std::string record = "1.5" + std::string(150000, 'x');
  MemorySource source(record + "\n2\n", 4096);
  RecordReader reader;
  ASSERT_EQ(reader.attach(&source, RecordTerminator::kLF, 132), 0);
  ASSERT_EQ(reader.read_record(), 0);
  EXPECT_EQ(std::string(reader.record_begin(), reader.record_end()), record);
  EXPECT_GE(reader.capacity(), record.size() + 1);
  ASSERT_EQ(reader.read_record(), 0);
  EXPECT_EQ(std::string(reader.record_begin(), reader.record_end()), "2");
}

TEST(RecordReader, ReadsOnlyWhenNoTerminatorIsBuffered) {
  MemorySource source("1\n2\n3\n4\n");
  RecordReader reader;
  ASSERT_EQ(reader.attach(&source, RecordTerminator::kLF, 8192), 0);
  // Stops after the fourth record on purpose: a fifth call would find nothing buffered and have to
  // read again to see the end.
  for (int i = 0; i < 4; ++i) ASSERT_EQ(reader.read_record(), 0);
  EXPECT_EQ(source.reads(), 1);
}

TEST(RecordReader, GuardFollowsTheData) {
  MemorySource source("12");
  RecordReader reader;
  // The buffer size equals the data size, so the guard has to lie beyond the size asked for. The
  // record is unterminated, which makes record_end the end of the data, where the guard starts.
  ASSERT_EQ(reader.attach(&source, RecordTerminator::kLF, 2), 0);
  ASSERT_EQ(reader.read_record(), 0);
  ASSERT_EQ(reader.record_end() - reader.record_begin(), 2);
  EXPECT_EQ(std::string(reader.record_end(), kReadGuard),
            std::string(kReadGuard, kGuardByte));
}

TEST(RecordReader, FailingReadGives39WithItsErrorNumber) {
  // Chunks of 2 bytes make the first read bring just "1\n". The second record therefore needs read
  // number 2, the one set to fail.
  MemorySource source("1\n2\n", 2);
  source.fail_read(2, EIO);
  RecordReader reader;
  ASSERT_EQ(reader.attach(&source, RecordTerminator::kLF, 8192), 0);
  ASSERT_EQ(reader.read_record(), 0);
  EXPECT_EQ(reader.read_record(), kErrorDuringRead);
  EXPECT_EQ(reader.system_error(), EIO);
}

TEST(RecordReader, BufferThatCannotGrowGives98) {
  MemorySource source(std::string(100, '7') + "\n");
  RecordReader reader;
  ASSERT_EQ(reader.attach(&source, RecordTerminator::kLF, 16), 0);
  // Set after attach, so that the first buffer is obtained and it is the growth for the 101 bytes
  // that fails.
  runtime_fail_allocations_for_testing(1);
  EXPECT_EQ(reader.read_record(), kFileBufferExhausted);
  // The setting lives outside the reader and would carry over into later tests. The check above is
  // an EXPECT because a failing ASSERT would return before this line.
  runtime_fail_allocations_for_testing(0);
}

TEST(RecordReader, BufferThatCannotBeHadGives98) {
  MemorySource source("1\n");
  RecordReader reader;
  runtime_fail_allocations_for_testing(1);
  EXPECT_EQ(reader.attach(&source, RecordTerminator::kLF, 8192),
            kFileBufferExhausted);
  runtime_fail_allocations_for_testing(0);
}

TEST(RecordReader, BufferBeyondTheAddressSpaceGives98) {
  MemorySource source("1\n");
  RecordReader reader;
  // Adding 5 or more to this size wraps round to a small number, so room for a guard cannot simply
  // be added to it. The request has to be refused with the same message as a failed allocation.
  EXPECT_EQ(reader.attach(&source, RecordTerminator::kLF, SIZE_MAX - 4),
            kFileBufferExhausted);
}

TEST(RecordReader, PositionInsideTheBufferNeedsNoSeek) {
  MemorySource source("10\n20\n30\n");
  RecordReader reader;
  ASSERT_EQ(reader.attach(&source, RecordTerminator::kLF, 8192), 0);
  ASSERT_EQ(reader.read_record(), 0);
  ASSERT_EQ(reader.read_record(), 0);
  // Offsets are those of the file: "10\n" takes 3 bytes, so "20" starts at 3. One read has
  // buffered all 9 bytes, and both steps back stay within them.
  ASSERT_EQ(reader.position_at(3), 0);  // back to "20"
  ASSERT_EQ(reader.read_record(), 0);
  EXPECT_EQ(std::string(reader.record_begin(), reader.record_end()), "20");
  ASSERT_EQ(reader.position_at(0), 0);
  ASSERT_EQ(reader.read_record(), 0);
  EXPECT_EQ(std::string(reader.record_begin(), reader.record_end()), "10");
  EXPECT_EQ(source.seeks(), 0);
}

TEST(RecordReader, PositionOutsideTheBufferSeeks) {
  MemorySource source("10\n20\n30\n40\n", 3);
  RecordReader reader;
  // Buffer and chunk hold one record each, so after three records the bytes at offset 3 have been
  // replaced and must be fetched again. The next offset of 6 shows that counting goes on from the
  // place sought.
  ASSERT_EQ(reader.attach(&source, RecordTerminator::kLF, 3), 0);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(reader.read_record(), 0);
  ASSERT_EQ(reader.position_at(3), 0);
  EXPECT_EQ(source.seeks(), 1);
  ASSERT_EQ(reader.read_record(), 0);
  EXPECT_EQ(std::string(reader.record_begin(), reader.record_end()), "20");
  EXPECT_EQ(reader.next_record_offset(), 6);
}

TEST(RecordReader, FailingSeekGives39WithItsErrorNumber) {
  MemorySource source("10\n20\n");
  source.fail_seeks(ESPIPE);
  RecordReader reader;
  ASSERT_EQ(reader.attach(&source, RecordTerminator::kLF, 8192), 0);
  // Offset 100 lies outside anything buffered from a 6-byte source, so a seek cannot be avoided. A
  // failed seek gives the same message as a failed read, and system_error holds the number that
  // tells the cause.
  EXPECT_EQ(reader.position_at(100), kErrorDuringRead);
  EXPECT_EQ(reader.system_error(), ESPIPE);
}

}  // namespace
}  // namespace collect
