/*
 * Tests how list-directed reads behave by running small statement programs in child processes and
 * comparing standard output, standard error and exit status with tabled expectations. A case's
 * program text is split into statements, whose targets start out holding sentinels and are
 * rendered after the statement returns, so untouched targets stay visible. The same cases run five
 * ways: from a file, under flush-to-zero, after an earlier statement, and both with and without
 * that statement through one-byte reads. A second fixture covers failures that no input text can
 * cause, such as refused allocations, failing system calls and interrupted reads. Each child must
 * connect its units before or within its first statement, since that state belongs to the process.
 */
#include "input/list_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/child_process.h"
#include "input/input_unit.h"
#include "input/memory_source.h"
#include "input/testing_hooks.h"
#include "runtime/float_mode.h"
#include "runtime/heap.h"
#include "runtime/testing_hooks.h"
#include "support/process_wait.h"

namespace collect {
namespace {

// What a target holds before its statement; shown as "~" when unchanged.
constexpr int32_t kIntegerSentinel = INT32_MIN + 7;
// The exponent bits are all ones, the quiet bit is clear and the fraction is not zero, so this is
// a signalling NaN. It is unequal even to itself and must be compared and stored as bits. The NaNs
// that the cases expect, 7ff8000000000000 and fff8000000000000, are quiet ones, so a NaN that was
// read is not mistaken for an unchanged target.
constexpr uint64_t kRealSentinelBits = 0x7FF00000DEADBEEFULL;

// One target of a statement together with the type that selects which member counts. Both members
// exist in every slot, but render looks only at the one named by the type.
struct Slot {
  TargetType type;
  int32_t integer = kIntegerSentinel;
  // Zero is a placeholder: run_program overwrites it with the sentinel bits, and run_reals with
  // the value from its array. A slot rendered without either would show 0 rather than "~".
  double real = 0;
};

// Gives the text that the expected values are written in. The integer sentinel is -2147483641, so
// the least integer, -2147483648, still shows as a number, while a read that stored exactly the
// sentinel could not be told from no read at all.
std::string render(const Slot& slot) {
  if (slot.type == TargetType::kInteger32) {
    return slot.integer == kIntegerSentinel ? "~"
                                            : std::to_string(slot.integer);
  }
  uint64_t bits;
  std::memcpy(&bits, &slot.real, sizeof bits);
  // This has to come before the NaN test below, which the sentinel would also pass; it would then
  // show as "nan:" and its bits instead of "~".
  if (bits == kRealSentinelBits) return "~";
  char text[64];
  if (slot.real != slot.real) {  // the bits tell the NaNs apart
    auto end = std::to_chars(text, text + sizeof text, bits, 16).ptr;
    return "nan:" + std::string(text, end);
  }
  // Without a precision, to_chars writes the shortest text that reads back to the same value.
  // 100000 therefore shows as 1e+05 but 150 as 150, and two neighbouring binary64 values never
  // share a text, so comparing texts checks the value to the last bit.
  auto end = std::to_chars(text, text + sizeof text, slot.real).ptr;
  return std::string(text, end);
}

// Runs the statements of `program` on `unit`: groups of "i" (integer) and
// "r" (binary64) targets separated by ";", one statement per group; a group
// of n "R" is n statements of one binary64 target each, in one run of
// list_read_reals, shown as n groups. Writes the targets after each
// statement to standard output, as "3 2 1;7". With
// `flush_to_zero`, the statements run with flush-to-zero and
// denormals-are-zero set (the targets are shown without: the library's
// rendering reads a subnormal number as zero under that mode).
// The "R" group of run_program: `count` statements in one run.
void run_reals(int unit, size_t count, bool first, bool flush_to_zero) {
  // The slots serve only for rendering. The values are read into a plain array of doubles, because
  // list_read_reals takes its targets as one contiguous array, and are copied over afterwards.
  std::vector<Slot> slots(count, Slot{TargetType::kReal64});
  std::vector<double> places(count);
  for (double& place : places)
    std::memcpy(&place, &kRealSentinelBits, sizeof place);
  {
    SavedFloatMode saved;
    if (flush_to_zero) enable_flush_to_zero();
    // All statements of the group happen inside this one call. When one of them fails the process
    // ends here, so even the values read before it are not shown: "1.5\n2.5\n1e999\n4\n" read by
    // "RRRR" is expected to print nothing.
    list_read_reals(unit, places.data(), count);
  }
  std::string shown;
  for (size_t i = 0; i < count; ++i) {
    slots[i].real = places[i];
    // Each element is a statement of its own and gets a ";" before it, except the very first of
    // the program. In "i;r;RR" the run is not first, so it adds ";1;2" to the "7;0.5" already
    // written.
    if (i > 0 || !first) shown += ';';
    shown += render(slots[i]);
  }
  std::fputs(shown.c_str(), stdout);
  std::fflush(stdout);
}

void run_program(int unit, const std::string& program,
                 bool flush_to_zero = false) {
  size_t start = 0;
  // The bound includes the size itself, so an empty program, or one ending in ";", still runs a
  // last statement without targets. After the final group, start is the size plus one and the loop
  // ends: "i;r" has size 3, its groups start at 0 and 2, and the next start is 4.
  while (start <= program.size()) {
    size_t stop = program.find(';', start);
    if (stop == std::string::npos) stop = program.size();
    // Only the first letter is looked at, so a group must be "R" throughout or not at all. Its
    // length is the number of statements: "RRR" gives stop - start = 3.
    if (program[start] == 'R') {
      run_reals(unit, stop - start, start == 0, flush_to_zero);
      start = stop + 1;
      continue;
    }
    std::vector<Slot> slots;
    for (size_t i = start; i < stop; ++i) {
      // Any letter other than "i" makes a binary64 target, so a mistyped program is not reported
      // here.
      slots.push_back(Slot{program[i] == 'i' ? TargetType::kInteger32
                                             : TargetType::kReal64});
      std::memcpy(&slots.back().real, &kRealSentinelBits, sizeof(double));
    }
    std::vector<ReadTarget> targets;
    targets.reserve(slots.size());
    // The targets keep pointers into the slots, so they are built only after the last push_back; a
    // slot added later could move the others and leave the pointers dangling. The loop variable
    // must be a reference for the same reason: a copy's address would not outlive its iteration.
    for (Slot& slot : slots) {
      targets.push_back(slot.type == TargetType::kInteger32
                            ? integer_target(&slot.integer)
                            : real_target(&slot.real));
    }
    {
      SavedFloatMode saved;
      if (flush_to_zero) enable_flush_to_zero();
      list_read(unit, targets.data(), targets.size());
    }
    // The separator depends on the position in the program and not on what was printed before.
    // Separate calls of run_program therefore write their results with nothing between them.
    std::string shown = start == 0 ? "" : ";";
    for (size_t i = 0; i < slots.size(); ++i) {
      if (i > 0) shown += ' ';
      shown += render(slots[i]);
    }
    std::fputs(shown.c_str(), stdout);
    // A later statement may end the process, so what the earlier ones gave is pushed out at once.
    // The cases rely on this: "1 2\n" read by "i;i" must show "1" although the second statement
    // fails.
    std::fflush(stdout);
    start = stop + 1;
  }
}

// Covers the messages whose diagnostic names a unit and a file. Any other number gives "?", which
// makes the comparison of standard error fail instead of passing unnoticed.
std::string message_text(int number) {
  switch (number) {
    case 24:
      return "end-of-file during read";
    case 39:
      return "error during read";
    case 59:
      return "list-directed I/O syntax error";
    case 64:
      return "input conversion error";
    case 98:
      return "cannot allocate memory for the file buffer - out of memory";
  }
  return "?";
}

// The diagnostic line of a failed statement on `unit` of file `path`.
std::string diagnostic_line(int number, int unit, const std::string& path) {
  // Message 41 names neither unit nor file, so both arguments are ignored for it and callers may
  // pass an empty path. For example, 24 on unit 333 gives "forrtl: severe (24): end-of-file during
  // read, unit 333, file " and then the path.
  if (number == 41) return "forrtl: severe (41): insufficient virtual memory\n";
  return "forrtl: severe (" + std::to_string(number) +
         "): " + message_text(number) + ", unit " + std::to_string(unit) +
         ", file " + path + "\n";
}

// In the order a case reads, not the order that packs best.
struct ReadCase {  // NOLINT(clang-analyzer-optin.performance.Padding)
  // Becomes part of the test's name, so GoogleTest needs it to be unique and made of letters,
  // digits and underscores only. The pointer does not own its text, which must live as long as the
  // tests do.
  const char* name;
  std::string file;
  const char* terminator;  // FOR_FMT_TERMINATOR, or nullptr
  int unit;
  std::string program;  // see run_program
  std::string values;   // what run_program shows (the statements before a
                        // failure)
  int message;          // 0, or the failing statement's message
};

std::string repeated(char c, size_t count) { return std::string(count, c); }

// `text` `count` times over, each after `separator` but the first.
std::string times(const std::string& text, int count,
                  const std::string& separator = "") {
  std::string all;
  // With "0.5", 3 and ";" the result is "0.5;0.5;0.5". There is no separator at the end, so a
  // tail's values can bring their own.
  for (int i = 0; i < count; ++i) all += (i == 0 ? "" : separator) + text;
  return all;
}

// Runs of records short enough for the run to search for each one's end
// before its number is scanned: records alike, and records that mix
// numbers with and without a point within 8 bytes, which the run also
// reads as words; what their statements show.
struct ShortRun {
  const char* name;
  std::string records;  // 64 of them, in 256 bytes
  std::string values;
};

// Both texts come to 64 records in 256 bytes: 64 times the 4 bytes of "0.5\n", and 32 times the 8
// bytes of "-7\n0.25\n". all_read_cases counts on the 64 when it builds the program, so a new
// entry needs the same number of records, and as many values.
const ShortRun kShortRuns[] = {
    {"short_records", times("0.5\n", 64), times("0.5", 64, ";")},
    {"mixed_records", times("-7\n0.25\n", 32), times("-7;0.25", 32, ";")},
};

// What follows such a run: records that the search, or the word, alone
// does not read, and the statements and values they add.
struct RunTail {
  // Joined to the run's name with an underscore, so it has to be unique within the table and
  // follow the same rules as a case's name.
  const char* name;
  std::string records;
  std::string values;  // after the run's, unless a statement fails
  int statements;
  int message;
};

// Values begin with ";" because they continue the run's list. Failing entries leave them empty,
// since one call reads the run and its tail and a failure loses the whole output. The statement
// count includes the failing one: then_a_bad_value asks for 2, of which the first already stops at
// 1e999.
const RunTail kRunTails[] = {
    {"then_an_exponent", "-2.25e+01\n7\n", ";-22.5;7", 2, 0},
    {"then_a_short_exponent", "1e5\n7\n", ";1e+05;7", 2, 0},
    {"then_signs_and_bare_points", "+5\n-.5\n5.\n", ";5;-0.5;5", 3, 0},
    {"then_9_bytes", "123456.78\n7\n", ";123456.78;7", 2, 0},
    {"then_a_trailing_blank", "1.5 \n2.5\n", ";1.5;2.5", 2, 0},
    {"then_crlf", "1.5\r\n2.5\n", ";1.5;2.5", 2, 0},
    {"then_a_second_value", "1.5 9\n2.5\n", ";1.5;2.5", 2, 0},
    {"then_blanks", "  1.5\n2.5\n", ";1.5;2.5", 2, 0},
    {"then_one_past_32_bytes", "0.1000000000000000055511151231257827\n2.5\n",
     ";0.1;2.5", 2, 0},
    {"then_a_long_integer", "12345678901234567\n2.5\n",
     ";12345678901234568;2.5", 2, 0},
    {"to_an_unterminated_end", "2.5", ";2.5", 1, 0},
    {"then_a_bad_value", "1e999\n2.5\n", "", 2, 64},
    {"then_a_letter", "2.5x\n", "", 1, 59},
};

// Values hold what was printed before any failure. "1 2\n" with "i;i" gives "1" and then 24: the
// first statement takes 1 and drops the rest of its record, and the second finds no record. "3 2
// words\n" with "iii" is a single statement, so its failure at the third target leaves nothing
// shown. A target passed over by a null or a slash shows as "~". The byte_order_mark text is split
// into two literals because a hexadecimal escape would otherwise take the 3 after it as a further
// digit.
const ReadCase kReadCases[] = {
    // the counts of the control file
    {"counts_on_one_record", "3 2 1\n", nullptr, 333, "iii", "3 2 1", 0},
    {"counts_on_three_records", "3\n2\n1\n", nullptr, 333, "iii", "3 2 1", 0},
    {"counts_with_commas", "3,2,1\n", nullptr, 333, "iii", "3 2 1", 0},
    {"blank_records_around_counts", "\n  \n3\n\n2\n \t\n1\n", nullptr, 333,
     "iii", "3 2 1", 0},
    {"trailing_words_never_looked_at", "3 2 1 trailing words\n", nullptr, 333,
     "iii", "3 2 1", 0},
    {"word_as_third_count", "3 2 words\n", nullptr, 333, "iii", "", 59},
    // each statement starts on a new record
    {"rest_of_identifier_record_discarded", "7 0.5 1.0\n0.25 first column\n",
     nullptr, 1000, "i;r", "7;0.25", 0},
    {"statement_resumes_at_next_record", "1 2\n3\n", nullptr, 1000, "i;i",
     "1;3", 0},
    {"no_record_left_for_statement", "1 2\n", nullptr, 1000, "i;i", "1", 24},
    // repeat counts
    {"repeat_all", "3*5\n", nullptr, 333, "iii", "5 5 5", 0},
    {"repeat_then_value", "2*4 5\n", nullptr, 333, "iii", "4 4 5", 0},
    {"repeat_nulls_then_value", "2*,7\n", nullptr, 333, "iii", "~ ~ 7", 0},
    {"repeat_nulls_at_record_end", "3*\n", nullptr, 333, "iii", "~ ~ ~", 0},
    {"repeat_nulls_before_blank", "2* 7\n", nullptr, 333, "iii", "~ ~ 7", 0},
    {"empty_repeat_count", "*5\n", nullptr, 333, "iii", "", 59},
    {"real_repeat_count", "1.5*3\n", nullptr, 333, "iii", "", 64},
    {"repeat_count_out_of_range", "99999999999*5\n", nullptr, 333, "iii", "",
     64},
    {"repeat_converted_per_target", "2*2.5\n", nullptr, 1000, "ir", "2 2.5", 0},
    {"repeat_integer_into_real", "2*7\n", nullptr, 1000, "ri", "7 7", 0},
    {"repeat_left_over_discarded", "3*5\n6\n", nullptr, 1000, "i;i", "5;6", 0},
    {"repeat_of_zero_serves_once", "0*5 7\n", nullptr, 1000, "ii", "5 7", 0},
    {"negative_repeat_serves_all", "-2*5\n", nullptr, 333, "iii", "5 5 5", 0},
    {"repeat_of_string", "2*'a'\n", nullptr, 1000, "ii", "", 64},
    {"repeat_of_logical", "2*T\n", nullptr, 1000, "rr", "", 64},
    {"repeat_of_repeat", "2*3*4\n", nullptr, 1000, "ii", "", 59},
    {"repeat_of_bad_field", "2*4x\n", nullptr, 1000, "ii", "", 59},
    // null values
    {"two_leading_nulls", ",,5\n", nullptr, 333, "iii", "~ ~ 5", 0},
    {"nulls_with_blank_between", ", ,5\n", nullptr, 333, "iii", "~ ~ 5", 0},
    {"null_between_values", "5,,6\n", nullptr, 333, "iii", "5 ~ 6", 0},
    {"null_across_record_end", "5,\n,6\n", nullptr, 333, "iii", "5 ~ 6", 0},
    {"comma_after_record_end_separates", "5\n,6\n", nullptr, 1000, "ii", "5 6",
     0},
    {"leading_null", ",5\n", nullptr, 1000, "ii", "~ 5", 0},
    {"nulls_on_two_records", ",\n,6\n", nullptr, 1000, "ii", "~ ~", 0},
    {"null_weight_unchanged", ",\n", nullptr, 1000, "r", "~", 0},
    {"blank_comma_blank_separates", "5 , 6\n", nullptr, 1000, "ii", "5 6", 0},
    // the slash
    {"slash_after_first_count", "1 /\n", nullptr, 333, "iii", "1 ~ ~", 0},
    {"slash_alone", "/\n", nullptr, 333, "iii", "~ ~ ~", 0},
    {"slash_ends_in_its_record", "1 / 9\n2\n", nullptr, 1000, "ii;i", "1 ~;2",
     0},
    {"slash_ends_field", "4/\n", nullptr, 1000, "ii", "4 ~", 0},
    // blanks and records
    {"blank_and_tab_records_before_value", "\n \t \n5\n", nullptr, 1000, "r",
     "5", 0},
    {"value_split_over_records", "12\n34\n", nullptr, 1000, "ii", "12 34", 0},
    {"crlf_read_like_lf", "3 2 1\r\n7\r\n0.5\r\n", nullptr, 1000, "iii;i;r",
     "3 2 1;7;0.5", 0},
    {"crlf_terminator", "7\r\n0.5\r\n", "CRLF", 1000, "i;r", "7;0.5", 0},
    {"final_record_unterminated", "1\n2", nullptr, 1000, "i;i", "1;2", 0},
    {"empty_file", "", nullptr, 1000, "i", "", 24},
    {"file_ends_before_values", "3 2\n", nullptr, 333, "iii", "", 24},
    {"only_blanks_to_the_end", "3 2\n \n\t\n", nullptr, 333, "iii", "", 24},
    {"sub_record_is_end_of_file", "\x1a\n", nullptr, 1000, "i", "", 24},
    {"sub_record_after_data", "5\n\x1a\n6\n", nullptr, 1000, "i;i", "5", 24},
    {"sub_record_unterminated_after_data", "5\n\x1a", nullptr, 1000, "i;i",
     "5", 24},
    {"sub_record_while_blanks_skipped", "5\n\x1a\n6\n", nullptr, 1000, "ii", "",
     24},
    {"cr_cr_lf_keeps_one_cr", "1.5\r\r\n", nullptr, 1000, "r", "", 59},
    {"blank_before_crlf", "1.5 \r\n", nullptr, 1000, "r", "1.5", 0},
    {"cr_terminator", "3\r2\r1\r", "CR", 333, "iii", "3 2 1", 0},
    {"cr_terminator_lf_is_blank", "5 \n 6\r", "CR", 1000, "ii", "5 6", 0},
    {"cr_terminator_lf_inside_field", "5\n6\r", "CR", 1000, "i", "", 59},
    {"byte_order_mark",
     "\xef\xbb\xbf"
     "3 2 1\n",
     nullptr, 333, "iii", "", 59},
    // characters that are not separators
    {"semicolon_in_field", "5;\n", nullptr, 1000, "i", "", 59},
    {"exclamation_in_field", "5!comment\n", nullptr, 1000, "i", "", 59},
    {"semicolon_after_value_one_target", "5 ; 6\n", nullptr, 1000, "i", "5", 0},
    {"semicolon_where_value_needed", "5 ; 6\n", nullptr, 1000, "ii", "", 59},
    {"comment_after_value_one_target", "5 !comment\n", nullptr, 1000, "i", "5",
     0},
    {"comment_where_value_needed", "5 !comment\n", nullptr, 1000, "ii", "", 59},
    {"second_point", "1.5e2.5\n", nullptr, 1000, "r", "", 59},
    {"letter_in_field", "12a\n", nullptr, 1000, "i", "", 59},
    {"lone_sign", "+\n", nullptr, 1000, "r", "", 59},
    {"exponent_without_digits", "1e+\n", nullptr, 1000, "r", "", 59},
    // logical constants and strings
    {"logical_for_count", "T\n", nullptr, 333, "iii", "", 64},
    {"logical_for_weight", ".true.\n", nullptr, 1000, "r", "", 64},
    {"quoted_for_integer", "'12'\n", nullptr, 1000, "i", "", 64},
    {"double_quoted_for_real", "\"12\"\n", nullptr, 1000, "r", "", 64},
    {"string_across_records", "'ab\ncd'\n", nullptr, 1000, "r", "", 64},
    {"doubled_quote", "'a''b'\n", nullptr, 1000, "r", "", 64},
    {"quote_never_closed", "'abc\n5\n", nullptr, 1000, "r", "", 59},
    // a doubled quote never ends the string, not even at the end of the file
    // or across a record end
    {"doubled_quote_then_end_of_file", "'it''", nullptr, 1000, "r", "", 59},
    {"doubled_quote_record_then_end_of_file", "'it''\n", nullptr, 1000, "r",
     "", 59},
    {"doubled_quote_split_then_end_of_file", "'it'\n'", nullptr, 1000, "r", "",
     59},
    {"doubled_quote_split_then_closed", "'it'\n''\n", nullptr, 1000, "r", "",
     64},
    {"quote_ending_the_file_closes", "'it'", nullptr, 1000, "r", "", 64},
    {"quote_ending_a_record_closes", "'it'\n5\n", nullptr, 1000, "rr", "", 64},
    {"string_of_2049", "'" + repeated('x', 2049) + "'\n", nullptr, 1000, "r",
     "", 64},
    {"string_of_2050", "'" + repeated('x', 2050) + "'\n", nullptr, 1000, "r",
     "", 59},
    {"string_of_2049_over_records",
     "'" + repeated('x', 1500) + "\n" + repeated('y', 548) + "''\n'\n", nullptr,
     1000, "r", "", 64},
    {"string_of_2049_with_doubled_quote",
     "'" + repeated('x', 2048) + "'''\n", nullptr, 1000, "r", "", 64},
    {"string_of_2050_ending_in_doubled_quote",
     "'" + repeated('x', 2049) + "'''\n", nullptr, 1000, "r", "", 59},
    {"string_of_2050_with_doubled_quote",
     "'" + repeated('x', 2048) + "''x'\n", nullptr, 1000, "r", "", 59},
    {"string_of_2050_over_records",
     "'" + repeated('x', 1500) + "\n" + repeated('y', 550) + "'\n", nullptr,
     1000, "r", "", 59},
    // parenthesised pairs
    {"pair_for_real", "(1.5, 2.5)\n", nullptr, 1000, "r", "1.5", 0},
    {"pair_over_records", "(1.5\n,\n 2.5\n)\n7\n", nullptr, 1000, "r;i",
     "1.5;7", 0},
    {"pair_second_infinity", "(1.5, -Inf)\n", nullptr, 1000, "r", "1.5", 0},
    {"pair_second_nan_group", "(2,nan (q1))\n", nullptr, 1000, "r", "2", 0},
    {"pair_second_with_exponent", "(1.5, 2.5d3 )\n", nullptr, 1000, "r", "1.5",
     0},
    {"pair_then_value", "(1, 2) 3\n", nullptr, 1000, "rr", "1 3", 0},
    {"repeat_inside_pair_over_records", "(2*1.5\n, 2)\n", nullptr, 1000, "rr",
     "1.5 1.5", 0},
    {"long_repeat_inside_pair_over_records",
     "(2*1." + repeated('0', 3000) + "1\n, 2)\n", nullptr, 1000, "rr", "1 1",
     0},
    {"pair_without_second", "(1.5)\n", nullptr, 1000, "r", "", 59},
    {"pair_without_comma", "(1.5 2.5)\n", nullptr, 1000, "r", "", 59},
    {"pair_signed_exponent", "(1.5,2.5e-3)\n", nullptr, 1000, "r", "", 59},
    {"pair_second_without_digit", "(1.5, .5)\n", nullptr, 1000, "r", "", 59},
    {"pair_nan_group_then_blank", "(1,nan(x) )\n", nullptr, 1000, "r", "", 59},
    {"pair_nan_group_unclosed", "(1,nan(x\n))\n", nullptr, 1000, "r", "", 59},
    {"pair_for_identifier", "(4, 5)\n", nullptr, 1000, "i", "4", 0},
    {"pair_closed_where_count_needed", "(1,2) 3\n", nullptr, 333, "iii", "",
     59},
    {"open_pair_serves_counts", "(1 2 3)\n", nullptr, 333, "iii", "1 2 3", 0},
    {"open_pair_serves_counts_with_commas", "(1,2,3)\n", nullptr, 333, "iii",
     "1 2 3", 0},
    {"second_open_parenthesis", "((1\n", nullptr, 1000, "i", "", 59},
    {"second_pair_for_integers", "(1 (2\n", nullptr, 1000, "ii", "", 59},
    {"close_where_value_needed", ")\n", nullptr, 1000, "r", "", 59},
    // values by target type
    {"real_identifier_truncated", "7.9\n", nullptr, 1000, "i", "7", 0},
    {"exponent_for_integer", "1.5d2\n", nullptr, 1000, "i", "150", 0},
    {"integer_out_of_range", "2147483648\n", nullptr, 1000, "i", "", 64},
    {"real_out_of_integer_range", "3e9\n", nullptr, 1000, "i", "-2147483648",
     0},
    {"real_overflow", "1e400\n", nullptr, 1000, "r", "", 64},
    {"sign_exponent_for_real", "1+5\n", nullptr, 1000, "r", "1e+05", 0},
    {"sign_exponent_for_integer", "1+5\n", nullptr, 1000, "i", "", 64},
    {"infinity_for_real", "-Inf\n", nullptr, 1000, "r", "-inf", 0},
    {"infinity_for_integer", "Inf\n", nullptr, 1000, "i", "", 64},
    {"word_that_is_no_infinity", "Infin\n", nullptr, 1000, "r", "", 64},
    {"nan_with_group", "NaN(12)\n", nullptr, 1000, "r", "nan:fff8000000000000",
     0},
    {"negative_zero", "-0.0\n", nullptr, 1000, "r", "-0", 0},
    // the edges of the fields that convert where they are found
    {"exponent_letter_alone", "1.5e\n", nullptr, 1000, "r", "1.5", 0},
    {"exponent_letter_alone_upper", "2E 7\n", nullptr, 1000, "r", "2", 0},
    {"exponent_sign_alone", "1e- 2\n", nullptr, 1000, "r", "", 59},
    {"negative_infinity_word", "-infinity\n", nullptr, 1000, "r", "-inf", 0},
    {"negative_nan", "-nan\n", nullptr, 1000, "r", "nan:fff8000000000000", 0},
    {"negative_nan_group", "-nan(abc)\n", nullptr, 1000, "r",
     "nan:fff8000000000000", 0},
    {"positive_nan", "+nan\n", nullptr, 1000, "r", "nan:7ff8000000000000", 0},
    {"negative_nan_group_unclosed", "-nan(abc\n", nullptr, 1000, "r", "", 64},
    {"real_repeat_count_one_target", "1.5*2\n", nullptr, 1000, "r", "", 64},
    {"repeat_count_for_real", "2*1.5\n", nullptr, 1000, "r", "1.5", 0},
    {"repeat_nulls_for_real", "2*\n", nullptr, 1000, "r", "~", 0},
    {"repeat_nulls_for_integer", "7*\n", nullptr, 1000, "i", "~", 0},
    {"integer_cr_cr_lf_keeps_one_cr", "15\r\r\n", nullptr, 1000, "i", "", 59},
    {"real_before_cr_inside_record", "1.5\r 2\n", nullptr, 1000, "r", "", 59},
    {"parenthesis_ends_real", "5)\n", nullptr, 1000, "r", "5", 0},
    {"parenthesis_ends_integer", "5)\n", nullptr, 1000, "i", "5", 0},
    {"comma_ends_real", "1.5,2\n", nullptr, 1000, "r", "1.5", 0},
    {"slash_ends_real", "1.5/\n", nullptr, 1000, "r", "1.5", 0},
    {"tab_ends_real", "1.5\t7\n", nullptr, 1000, "r", "1.5", 0},
    {"open_parenthesis_in_real", "1.5(\n", nullptr, 1000, "r", "", 59},
    {"negative_point_first", "-.5\n", nullptr, 1000, "r", "-0.5", 0},
    {"point_before_exponent", "1.e5\n", nullptr, 1000, "r", "1e+05", 0},
    {"point_then_exponent_only", ".e5\n", nullptr, 1000, "r", "", 59},
    {"negative_point_alone", "-.\n", nullptr, 1000, "r", "", 59},
    {"point_then_logical_letter", ".t\n", nullptr, 1000, "r", "", 64},
    {"sign_then_letter", "-x\n", nullptr, 1000, "r", "", 59},
    {"hexadecimal_prefix", "0x10\n", nullptr, 1000, "r", "", 59},
    {"second_exponent_letter", "1e5e\n", nullptr, 1000, "r", "", 59},
    {"d_exponent_for_real", "1.5d2\n", nullptr, 1000, "r", "150", 0},
    {"signed_exponent_upper", "1.5E+02\n", nullptr, 1000, "r", "150", 0},
    {"sign_exponent_after_point", "2.5-3\n", nullptr, 1000, "r", "0.0025", 0},
    {"plus_sign_for_real", "+2.5\n", nullptr, 1000, "r", "2.5", 0},
    {"negative_real_overflow", "-1e400\n", nullptr, 1000, "r", "", 64},
    {"rounds_above_largest", "1.7976931348623159e308\n", nullptr, 1000, "r", "",
     64},
    {"rounds_to_largest", "1.7976931348623158e308\n", nullptr, 1000, "r",
     "1.7976931348623157e+308", 0},
    {"underflow_to_zero", "1e-400\n", nullptr, 1000, "r", "0", 0},
    {"negative_underflow_to_zero", "-1e-400\n", nullptr, 1000, "r", "-0", 0},
    {"least_subnormal", "4.9e-324\n", nullptr, 1000, "r", "5e-324", 0},
    {"below_half_least_subnormal", "2.4703282292062327e-324\n", nullptr, 1000,
     "r", "0", 0},
    {"largest_subnormal", "2.2250738585072011e-308\n", nullptr, 1000, "r",
     "2.225073858507201e-308", 0},
    {"tie_to_even", "9007199254740993\n", nullptr, 1000, "r",
     "9007199254740992", 0},
    {"exponent_with_leading_zeros", "1e0000000000000000000000005\n", nullptr,
     1000, "r", "1e+05", 0},
    {"huge_exponent", "1e99999999999999999999\n", nullptr, 1000, "r", "", 64},
    {"huge_negative_exponent", "1e-99999999999999999999\n", nullptr, 1000, "r",
     "0", 0},
    {"zero_with_huge_exponent", "0e999999\n", nullptr, 1000, "r", "0", 0},
    {"negative_zero_with_exponent", "-0e5\n", nullptr, 1000, "r", "-0", 0},
    {"thirty_digits", "123456789012345678901234567890\n", nullptr, 1000, "r",
     "1.2345678901234568e+29", 0},
    {"long_fraction_rounds_up", "1." + repeated('0', 800) + "1\n", nullptr,
     1000, "r", "1", 0},
    {"long_zeros_then_exponent", "0." + repeated('0', 400) + "1e401\n", nullptr,
     1000, "r", "1", 0},
    {"long_integer_digits_overflow", "1" + repeated('0', 400) + "\n", nullptr,
     1000, "r", "", 64},
    {"fifteen_digits_exact", "123456789012345\n", nullptr, 1000, "r",
     "123456789012345", 0},
    {"fifteen_digits_with_point", "-1.23456789012345\n", nullptr, 1000, "r",
     "-1.23456789012345", 0},
    {"fifteen_digits_all_fraction", ".000000000000001\n", nullptr, 1000, "r",
     "1e-15", 0},
    {"fifteen_digits_leading_zero", "-0.12345678901234\n", nullptr, 1000, "r",
     "-0.12345678901234", 0},
    {"sixteen_digits", "9007199254740993.\n", nullptr, 1000, "r",
     "9007199254740992", 0},
    {"sixteen_digits_short_field", "96.48064786969077\n", nullptr, 1000, "r",
     "96.48064786969077", 0},
    {"sixteen_digits_fraction", "0.1000000000000001\n", nullptr, 1000, "r",
     "0.1000000000000001", 0},
    {"point_last", "5.\n", nullptr, 1000, "r", "5", 0},
    {"point_first", ".25\n", nullptr, 1000, "r", "0.25", 0},
    {"negative_zero_integer_form", "-0\n", nullptr, 1000, "r", "-0", 0},
    {"tenth", "0.1\n", nullptr, 1000, "r", "0.1", 0},
    {"second_point_short", "1.2.3\n", nullptr, 1000, "r", "", 59},
    {"short_then_letter", "2.5x\n", nullptr, 1000, "r", "", 59},
    {"short_then_sign", "2.5-\n", nullptr, 1000, "r", "", 59},
    {"short_then_blank", "2.5 x\n", nullptr, 1000, "r", "2.5", 0},
    {"short_then_cr_terminator", "2.5\r", "CR", 1000, "r", "2.5", 0},
    {"short_at_file_end", "2.5", nullptr, 1000, "r", "2.5", 0},
    {"long_digits_for_integer", repeated('0', 300) + "42\n", nullptr, 1000, "i",
     "42", 0},
    {"integer_past_64_bits", "18446744073709551621\n", nullptr, 1000, "i", "",
     64},
    {"integer_eighteen_digits", "000000000000000042\n", nullptr, 1000, "i",
     "42", 0},
    {"integer_nineteen_digits", "-0000000000000000042\n", nullptr, 1000, "i",
     "-42", 0},
    {"negative_integer", "-7 3\n", nullptr, 1000, "i", "-7", 0},
    {"plus_integer", "+7\n", nullptr, 1000, "i", "7", 0},
    {"leading_zeros_integer", "007\n", nullptr, 1000, "i", "7", 0},
    {"least_integer", "-2147483648\n", nullptr, 1000, "i", "-2147483648", 0},
    {"below_least_integer", "-2147483649\n", nullptr, 1000, "i", "", 64},
    {"sign_alone_for_integer", "-\n", nullptr, 1000, "i", "", 59},
    {"sign_then_point_for_integer", "-.5\n", nullptr, 1000, "i", "0", 0},
    {"exponent_letter_alone_integer", "12e\n", nullptr, 1000, "i", "12", 0},
    {"sign_exponent_negative_integer", "-1-2\n", nullptr, 1000, "i", "", 64},
    // runs of one-value statements, as the driver reads a row's values
    {"run_of_plain_records", "1.5\n-2.25e+01\n0.001\n7\n", nullptr, 1000,
     "RRRR", "1.5;-22.5;0.001;7", 0},
    {"run_of_blank_led_records", "  1.5\n\t-2.5E+02\n \t 3\n", nullptr,
     1000, "RRR", "1.5;-250;3", 0},
    {"run_through_crlf_records", "1.5\r\n  2.5\r\n3.5\r\n", nullptr, 1000,
     "RRR", "1.5;2.5;3.5", 0},
    {"run_with_cr_terminator", "1.5\r  2.5\r3.5\r", "CR", 1000, "RRR",
     "1.5;2.5;3.5", 0},
    {"run_with_other_records", "1.5 9\n2*4\n\n,\n  2.5,\n3.5/\n4.5\n",
     nullptr, 1000, "RRRRRR", "1.5;4;~;2.5;3.5;4.5", 0},
    {"run_after_a_value_read_otherwise", "1.5 x\n2.5\n", nullptr, 1000,
     "RR", "1.5;2.5", 0},
    {"run_of_records_with_more_after_the_number",
     "1.5 \n2.5,\n3.5 9\n4.5\t\n5.5)\n6.5/\n 7.5 \r\n", nullptr, 1000,
     "RRRRRRR", "1.5;2.5;3.5;4.5;5.5;6.5;7.5", 0},
    {"run_of_long_digit_strings",
     "12345678901234567\n1234567890123456.5 x\n0.00012345678901234567891\n"
     "-98765432109876543210\n123456789012345678901.25\n",
     nullptr, 1000, "RRRRR",
     "12345678901234568;1234567890123456.5;0.00012345678901234567;"
     "-98765432109876543488;123456789012345683968",
     0},
    {"run_ends_at_a_number_run_into_a_letter", "1.5 \n2.5x \n", nullptr, 1000,
     "RR", "", 59},
    {"run_ends_at_a_bad_value", "1.5\n2.5\n1e999\n4\n", nullptr, 1000,
     "RRRR", "", 64},
    {"run_ends_at_end_of_file", "1.5\n  2.5", nullptr, 1000, "RRR", "", 24},
    // each number converted while the next record is scanned
    {"run_ends_at_a_bad_value_before_blanks", "1.5\n1e999\n  2.5\n", nullptr,
     1000, "RRR", "", 64},
    {"run_ends_at_a_bad_value_before_a_long_integer",
     "1.5\n-1e999\n12345678901234567\n4\n", nullptr, 1000, "RRRR", "", 64},
    {"run_through_a_tie_that_only_the_text_decides",
     "1.5\n1.00000000000000011102230246251565404236316680908203125\n2.5\n",
     nullptr, 1000, "RRR", "1.5;1;2.5", 0},
    {"run_through_a_number_past_its_held_digits",
     "1.5\n0.1000000000000000055511151231257827\n-7\n", nullptr, 1000, "RRR",
     "1.5;0.1;-7", 0},
    {"run_after_statements", "7\n0.5\n1\n2\n", nullptr, 1000, "i;r;RR",
     "7;0.5;1;2", 0},
    // a record longer than the read buffer
    {"long_record", "1.5 " + repeated('x', 100000) + "\n2.5\n", nullptr, 1000,
     "r;r", "1.5;2.5", 0},
    {"long_value_record", repeated(' ', 120000) + "4.25\n", nullptr, 1000, "r",
     "4.25", 0},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. Without it, a failing case would be reported as a dump of the structure's bytes
// instead of its name.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// Gives the tests on a memory source the terminator that the file tests select through
// FOR_FMT_TERMINATOR. No name means LF, and every name but "CR" means CRLF, so a table entry with
// another name would need a branch of its own here and in with_earlier_record.
RecordTerminator terminator_named(const char* name) {
  if (name == nullptr) return RecordTerminator::kLF;
  if (std::strcmp(name, "CR") == 0) return RecordTerminator::kCR;
  return RecordTerminator::kCRLF;
}

// Holds the checks that the five ways of running a case share. GoogleTest builds a new fixture for
// each test, so no two cases work in the same directory object.
class ListRead : public testing::TestWithParam<ReadCase> {
 protected:
  void expect(const ChildOutcome& outcome, const std::string& path) {
    expect(outcome, path, GetParam().values);
  }
  // Takes the expected output separately, because the tests that put a statement in front of the
  // case's own show one value more. The message, unit and exit status still come from the case.
  void expect(const ChildOutcome& outcome, const std::string& path,
              const std::string& values) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(outcome.out, values);
    if (c.message == 0) {
      EXPECT_EQ(outcome.exit_status, 0);
      // A successful program must also be silent on standard error, so a stray warning fails the
      // case.
      EXPECT_EQ(outcome.err, "");
    } else {
      // A failed statement ends the process with its message number as the exit status. The status
      // and the diagnostic are checked apart, so a right text with a wrong status is still caught.
      EXPECT_EQ(outcome.exit_status, c.message);
      EXPECT_EQ(outcome.err, diagnostic_line(c.message, c.unit, path));
    }
  }

  support::TempDir directory_;
};

// The statements run in a child because a failing one ends its process. The environment set there,
// the connected units and their positions end with the child too, so cases cannot affect each
// other, whatever order they run in.
TEST_P(ListRead, ThroughTheFile) {
  const ReadCase& c = GetParam();
  std::string path = directory_.write("input.dat", c.file);
  ChildOutcome outcome = run_in_child(directory_.path(), [&] {
    // The variable is named after the unit, FORT333 for unit 333, and holds the path of its file.
    // It must be set before run_program, because the unit is connected by its first statement.
    setenv(("FORT" + std::to_string(c.unit)).c_str(), path.c_str(), 1);
    if (c.terminator != nullptr) {
      setenv("FOR_FMT_TERMINATOR", c.terminator, 1);
    } else {
      // A value inherited from the shell that started the tests would otherwise change where
      // records end in the cases that name no terminator.
      unsetenv("FOR_FMT_TERMINATOR");
    }
    run_program(c.unit, c.program);
  });
  expect(outcome, path);
}

// The driver reads with flush-to-zero and denormals-are-zero set; no value
// may change under that mode, subnormal ones included.
TEST_P(ListRead, UnderFlushToZero) {
  const ReadCase& c = GetParam();
  std::string path = directory_.write("input.dat", c.file);
  ChildOutcome outcome = run_in_child(directory_.path(), [&] {
    setenv(("FORT" + std::to_string(c.unit)).c_str(), path.c_str(), 1);
    if (c.terminator != nullptr) {
      setenv("FOR_FMT_TERMINATOR", c.terminator, 1);
    } else {
      unsetenv("FOR_FMT_TERMINATOR");
    }
    // Only the mode differs from ThroughTheFile; the expected values are the same. "4.9e-324", for
    // one, must still give 5e-324 and not 0.
    run_program(c.unit, c.program, true);
  });
  expect(outcome, path);
}

// A unit's later statements take other ways than its first one: the same
// statements after one that reads a record "0" into an integer.
std::string with_earlier_record(const ReadCase& c) {
  // The added record must end the way the case's own records do. With "CR", "3\r2\r1\r" becomes
  // "0\r3\r2\r1\r"; a line feed after the 0 would not end the record there, and the first
  // statement would meet a different field.
  std::string terminator = c.terminator == nullptr                ? "\n"
                           : std::strcmp(c.terminator, "CR") == 0 ? "\r"
                                                                  : "\r\n";
  return "0" + terminator + c.file;
}

// What run_program shows for `c` after the earlier statement: a case that
// fails in its first statement shows only the earlier one.
std::string values_after_earlier(const ReadCase& c) {
  // Empty values stand for a failure in the first statement, which works because every successful
  // case shows at least a "~". "1" becomes "0;1", and an empty text becomes "0" without a dangling
  // ";".
  return c.values.empty() ? "0" : "0;" + c.values;
}

TEST_P(ListRead, AfterAnEarlierStatement) {
  const ReadCase& c = GetParam();
  std::string path = directory_.write("input.dat", with_earlier_record(c));
  ChildOutcome outcome = run_in_child(directory_.path(), [&] {
    setenv(("FORT" + std::to_string(c.unit)).c_str(), path.c_str(), 1);
    if (c.terminator != nullptr) {
      setenv("FOR_FMT_TERMINATOR", c.terminator, 1);
    } else {
      unsetenv("FOR_FMT_TERMINATOR");
    }
    // The added "i" reads the 0 and leaves the unit at the start of the case's own text. A program
    // of "RR" becomes "i;RR", so its run is no longer the first group and starts with a separator.
    run_program(c.unit, std::string("i;") + c.program);
  });
  expect(outcome, path, values_after_earlier(c));
}

// The same through one-byte reads into a one-byte buffer.
TEST_P(ListRead, AfterAnEarlierStatementThroughOneByteReads) {
  const ReadCase& c = GetParam();
  // Nothing is opened under this path. It is only the name handed over with the source, and it
  // must come back in the diagnostic of a failing case.
  std::string path = "/nowhere/one-byte.dat";
  ChildOutcome outcome = run_in_child(directory_.path(), [&] {
    // The source is handed over by address and read during the statements, so it has to live until
    // run_program returns. Its second argument is the number of bytes given per read, and the 1
    // after the terminator below is the size of the buffer.
    MemorySource source(with_earlier_record(c), 1);
    if (connect_unit_to_source_for_testing(c.unit, &source,
                                           terminator_named(c.terminator), 1,
                                           path.c_str()) != 0) {
      // Without a connection no statement runs, so the values or the diagnostic that the case
      // expects are missing and the test fails in the parent.
      return;
    }
    run_program(c.unit, std::string("i;") + c.program);
  });
  expect(outcome, path, values_after_earlier(c));
}

// The same statements on a source that gives one byte per read into a
// buffer of one byte, so that every record is moved and grown.
TEST_P(ListRead, ThroughOneByteReads) {
  const ReadCase& c = GetParam();
  std::string path = "/nowhere/one-byte.dat";
  ChildOutcome outcome = run_in_child(directory_.path(), [&] {
    MemorySource source(c.file, 1);
    // The terminator is passed directly, so FOR_FMT_TERMINATOR plays no part in this test. Unlike
    // the test above, the case's first statement is here also the first on the unit.
    if (connect_unit_to_source_for_testing(c.unit, &source,
                                           terminator_named(c.terminator), 1,
                                           path.c_str()) != 0) {
      return;
    }
    run_program(c.unit, c.program);
  });
  expect(outcome, path);
}

// kReadCases, and each run of short records followed by each tail.
std::vector<ReadCase> all_read_cases() {
  // The cases keep only pointers to their names, so the strings must outlive this function and
  // must not move. A deque leaves its elements in place on push_back; a vector could move them as
  // it grows, and short strings hold their characters inside the object.
  static std::deque<std::string> names;
  std::vector<ReadCase> cases(std::begin(kReadCases), std::end(kReadCases));
  for (const ShortRun& run : kShortRuns) {
    for (const RunTail& tail : kRunTails) {
      names.push_back(std::string(run.name) + "_" + tail.name);
      // Two runs and 13 tails add 26 cases to the table. short_records_then_crlf, for example, has
      // 66 "R" in its program, 64 for the run and 2 for the tail, and expects the 64 values of 0.5
      // followed by ";1.5;2.5". They form one group, so one call reads them all.
      cases.push_back({names.back().c_str(), run.records + tail.records,
                       nullptr, 1000, repeated('R', 64 + tail.statements),
                       tail.message != 0 ? "" : run.values + tail.values,
                       tail.message});
    }
  }
  return cases;
}

// Every case is instantiated for each TEST_P of the fixture, so a new table entry is at once
// tested in all five ways. The function below supplies the readable suffix, as in
// ThroughTheFile/slash_alone.
INSTANTIATE_TEST_SUITE_P(Statements, ListRead,
                         testing::ValuesIn(all_read_cases()),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                           return std::string(info.param.name);
                         });

// For failures that come from the system or from memory and not from the text read. Each test sets
// up its own fault inside the child, so an armed fault cannot reach another test.
class ListReadFailure : public testing::Test {
 protected:
  support::TempDir directory_;
};

TEST_F(ListReadFailure, FailingReadGives39AfterTheSystemErrorLine) {
  // Reading a process's own memory at offset 0 fails with EIO.
  ChildOutcome outcome = run_in_child(directory_.path(), [] {
    // The path is resolved by the process that opens it, so it means the child's own memory.
    // Opening it succeeds and only the read fails, which is why the message is 39 and not one
    // about the connection.
    setenv("FORT1000", "/proc/self/mem", 1);
    run_program(1000, "i");
  });
  EXPECT_EQ(outcome.exit_status, 39);
  EXPECT_EQ(outcome.err, "forrtl: Input/output error\n" +
                             diagnostic_line(39, 1000, "/proc/self/mem"));
}

TEST_F(ListReadFailure, FailingReadLaterInTheFileGives39) {
  ChildOutcome outcome = run_in_child(directory_.path(), [] {
    // At most two bytes come per read, so the first read ends with the record "1\n" and the first
    // statement can finish. The failure then falls into the second statement. With the whole text
    // delivered at once, both records would be in the buffer before any read could fail.
    MemorySource source("1\n2\n", 2);
    source.fail_read(2, EIO);
    if (connect_unit_to_source_for_testing(1000, &source, RecordTerminator::kLF,
                                           8192, "/data/rows") != 0) {
      return;
    }
    run_program(1000, "i;i");
  });
  EXPECT_EQ(outcome.exit_status, 39);
  EXPECT_EQ(outcome.out, "1");
  EXPECT_EQ(outcome.err, "forrtl: Input/output error\n" +
                             diagnostic_line(39, 1000, "/data/rows"));
}

TEST_F(ListReadFailure, FailingRepositioningGives39) {
  ChildOutcome outcome = run_in_child(directory_.path(), [] {
    MemorySource source("1\n2\n");
    // Set before the unit is connected, yet the first statement still has to print 1: reading
    // forward from the start needs no seek.
    source.fail_seeks(ESPIPE);
    if (connect_unit_to_source_for_testing(1000, &source, RecordTerminator::kLF,
                                           8192, "/data/rows") != 0) {
      return;
    }
    run_program(1000, "i");
    // A resume offset outside the buffered bytes needs the file sought.
    find_input_unit(1000)->resume_offset = 1 << 20;
    // The offset set above is 1048576, far beyond the 4 bytes of the source, so the statement
    // cannot go on from the buffer and has to seek. The ESPIPE it gets must be reported as a
    // failed read, after the line with the system's text.
    run_program(1000, "i");
  });
  EXPECT_EQ(outcome.exit_status, 39);
  EXPECT_EQ(outcome.out, "1");
  EXPECT_EQ(outcome.err,
            "forrtl: Illegal seek\n" + diagnostic_line(39, 1000, "/data/rows"));
}

TEST_F(ListReadFailure, FieldBufferThatCannotBeHadGives41) {
  ChildOutcome outcome = run_in_child(directory_.path(), [] {
    MemorySource source("5\n");
    if (connect_unit_to_source_for_testing(1000, &source, RecordTerminator::kLF,
                                           8192, "/data/rows") != 0) {
      return;
    }
    // Armed only after the unit is connected, so that the refusal falls into the statement, where
    // the field buffer is allocated, and not into the connection.
    runtime_fail_allocations_for_testing(1);
    run_program(1000, "i");
  });
  EXPECT_EQ(outcome.exit_status, 41);
  EXPECT_EQ(outcome.err, diagnostic_line(41, 1000, ""));
}

TEST_F(ListReadFailure, ReadBufferThatCannotGrowGives98) {
  std::string path =
      directory_.write("long.dat", "1\n" + repeated('7', 200000) + "\n");
  ChildOutcome outcome = run_in_child(directory_.path(), [&] {
    setenv("FORT1000", path.c_str(), 1);
    run_program(1000, "i");
    // The statement before this one has connected the unit and read its record, so what it
    // allocates is not refused. The next record has 200000 digits, more than the read buffer
    // takes, and the refused growth gives 98 with unit and file, unlike the 41 of the test above.
    runtime_fail_allocations_for_testing(1);
    run_program(1000, "i");
  });
  EXPECT_EQ(outcome.exit_status, 98);
  EXPECT_EQ(outcome.out, "1");
  EXPECT_EQ(outcome.err, diagnostic_line(98, 1000, path));
}

TEST_F(ListReadFailure, MissingFileEndsTheStatementWithTheConnectionMessage) {
  std::string path = directory_.path() + "/absent.dat";
  ChildOutcome outcome = run_in_child(directory_.path(), [&] {
    setenv("FORT333", path.c_str(), 1);
    run_program(333, "iii");
  });
  EXPECT_EQ(outcome.exit_status, 29);
  // Written out in full because message_text has no entry for 29. The system's own text comes
  // first, and the diagnostic names the path from FORT333 although nothing could be opened there.
  EXPECT_EQ(outcome.err,
            "forrtl: No such file or directory\nforrtl: severe (29): file not "
            "found, unit 333, file " +
                path + "\n");
}

TEST_F(ListReadFailure, UnitsKeepTheirOwnPositions) {
  std::string control = directory_.write("control.dat", "2\n9\n");
  std::string data = directory_.write("data.dat", "10\n20\n");
  ChildOutcome outcome = run_in_child(directory_.path(), [&] {
    setenv("FORT333", control.c_str(), 1);
    setenv("FORT1000", data.c_str(), 1);
    // The units take turns, so a position shared between them, or lost on the switch, would show
    // in the third or fourth value.
    run_program(333, "i");
    run_program(1000, "i");
    run_program(333, "i");
    run_program(1000, "i");
  });
  EXPECT_EQ(outcome.exit_status, 0);
  // Each call starts a program of its own and so writes no separator: 2, 10, 9 and 20 run together
  // as "210920".
  EXPECT_EQ(outcome.out, "210920");
}

// This is the type that a signal handler may portably write; volatile makes the code outside the
// handler read the current value. It is counted in the process that reads, so the writer's copy
// stays at 0.
volatile sig_atomic_t interruptions = 0;
void count_interruption(int) { interruptions = interruptions + 1; }

// Writes "42" into the pipe once the reader has been interrupted in its
// read and has gone back into it. Exits 2 when the blocked read cannot be
// seen.
[[noreturn]] void interrupting_writer(const std::string& fifo, pid_t reader) {
  // Opening a pipe for writing blocks until the other end is opened for reading, so writer and
  // reader meet here whichever comes first.
  int descriptor = open(fifo.c_str(), O_WRONLY);
  // The signal must find the reader inside its read. Sent earlier it would be handled without
  // interrupting anything, and the test would pass without testing the repeat. Leaving with 2
  // closes the pipe, so the reader meets the end of the file.
  if (!support::wait_until_blocked_in_read(reader, 10000)) _exit(2);
  kill(reader, SIGUSR1);
  // Waiting for delivery first keeps the next wait from seeing the read that has not been
  // interrupted yet. The result of that second wait is dropped, because the data has to be written
  // in any case or the reader would stay blocked.
  if (support::wait_until_delivered(reader, SIGUSR1, 2000)) {
    (void)support::wait_until_blocked_in_read(reader, 2000);
  }
  ssize_t written = write(descriptor, "42\n", 3);
  close(descriptor);
  // Ends the process without running exit handlers or flushing stdio buffers, both of which were
  // copied from the reader by fork. The status 0 says that all 3 bytes went out.
  _exit(written == 3 ? 0 : 3);
}

TEST_F(ListReadFailure, InterruptedReadIsRepeated) {
  std::string fifo = directory_.path() + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ChildOutcome outcome = run_in_child(directory_.path(), [&] {
    struct sigaction action = {};
    action.sa_handler = count_interruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the read fails with EINTR
    // The handler is in place before the fork, so the writer cannot signal too early; the default
    // action of SIGUSR1 would end the reader.
    sigaction(SIGUSR1, &action, nullptr);
    pid_t reader = getpid();
    pid_t writer = fork();
    // The writer has to exist before the statement runs, because connecting the unit opens the
    // pipe and blocks until there is a writer. The call does not return, so only the reader goes
    // on to the lines below.
    if (writer == 0) interrupting_writer(fifo, reader);
    setenv("FORT1000", fifo.c_str(), 1);
    run_program(1000, "i");
    int status = 0;
    waitpid(writer, &status, 0);
    // Adds the number of interruptions and the writer's exit status to the value already printed.
    // "42 1 0" thus means that 42 was read, the handler ran once and the writer wrote everything;
    // -1 would stand for a writer ended by a signal.
    std::printf(" %d %d", static_cast<int>(interruptions),
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  });
  // This is what remains when the writer gives up with 2: the pipe closes without data and the
  // statement ends with message 24 before printing. It is skipped because the system does not let
  // a blocked read be observed, which says nothing about the repeat itself.
  if (outcome.out == "" && outcome.exit_status == 24) {
    GTEST_SKIP() << "a read blocked on a pipe cannot be observed here";
  }
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.out, "42 1 0");
  EXPECT_EQ(outcome.err, "");
}

}  // namespace
}  // namespace collect
