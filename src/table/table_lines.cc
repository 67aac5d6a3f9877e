#include "table/table_lines.h"

#include <cstdint>
#include <cstring>

#include "input/field_scan.h"

namespace collect::table {
namespace {

constexpr size_t kTableBuffer = 1 << 20;

// The high bit of every byte of `word` that is zero.
uint64_t zero_bytes(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

// The high bit of every byte of `word` that is a blank (see is_blank).
uint64_t blank_bytes(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  return zero_bytes(word ^ (kOnes * ' ')) | zero_bytes(word ^ (kOnes * '\t')) |
         zero_bytes(word ^ (kOnes * '\r')) | zero_bytes(word ^ (kOnes * '\n'));
}

// Blank-separated text: CR and LF (inside a joined line) separate too.
bool is_cell_blank(char c) { return is_blank(c); }

// Blanks a cell may have around it: with a tab separator only spaces.
bool around_cell(char c, Separator separator) {
  return c == ' ' || (c == '\t' && separator != Separator::kTab);
}

// The quoted cell that begins after the quote at `at`; moves `at` past the
// closing quote. Returns false when the line ends inside it.
bool take_quoted(std::string_view line, size_t* at, std::string_view* cell,
                 std::string* scratch) {
  size_t start = *at + 1;
  size_t close = line.find('"', start);
  // The common case: no doubled quote inside.
  if (close == std::string_view::npos) return false;
  if (close + 1 >= line.size() || line[close + 1] != '"') {
    *cell = line.substr(start, close - start);
    *at = close + 1;
    return true;
  }
  size_t begin = scratch->size();
  size_t from = start;
  for (;;) {
    close = line.find('"', from);
    if (close == std::string_view::npos) return false;
    scratch->append(line.substr(from, close - from));
    if (close + 1 < line.size() && line[close + 1] == '"') {
      scratch->push_back('"');
      from = close + 2;
      continue;
    }
    *cell = std::string_view(*scratch).substr(begin);
    *at = close + 1;
    return true;
  }
}

// The position of the first blank at or after `at`, or the line's size.
// Cells run to some twenty characters: eight bytes are looked at a time.
size_t next_blank(std::string_view line, size_t at) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  while (at + 8 <= line.size()) {
    uint64_t word;
    std::memcpy(&word, line.data() + at, sizeof word);
    uint64_t blanks = blank_bytes(word) & kHigh;
    if (blanks != 0) return at + static_cast<size_t>(__builtin_ctzll(blanks)) / 8;
    at += 8;
  }
  while (at < line.size() && !is_blank(line[at])) ++at;
  return at;
}

// The position of the first `mark` at or after `at`, or the line's size;
// eight bytes at a time, like next_blank.
size_t next_mark(std::string_view line, size_t at, char mark) {
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  const uint64_t marks = kOnes * static_cast<unsigned char>(mark);
  while (at + 8 <= line.size()) {
    uint64_t word;
    std::memcpy(&word, line.data() + at, sizeof word);
    uint64_t found = zero_bytes(word ^ marks) & kHigh;
    if (found != 0) return at + static_cast<size_t>(__builtin_ctzll(found)) / 8;
    at += 8;
  }
  while (at < line.size() && line[at] != mark) ++at;
  return at;
}

void split_on_blanks(std::string_view line, Cells* cells,
                     std::string* scratch) {
  size_t at = 0;
  for (;;) {
    while (at < line.size() && is_cell_blank(line[at])) ++at;
    if (at == line.size()) return;
    if (line[at] == '"') {
      std::string_view cell;
      if (!take_quoted(line, &at, &cell, scratch)) {
        cells->open_quote = true;
        return;
      }
      if (at < line.size() && !is_cell_blank(line[at])) cells->malformed = true;
      cells->text.push_back(cell);
      continue;
    }
    size_t start = at;
    at = next_blank(line, at);
    cells->text.push_back(line.substr(start, at - start));
  }
}

void split_on_character(std::string_view line, Separator separator,
                        Cells* cells, std::string* scratch) {
  const char mark = separator_mark(separator);
  size_t at = 0;
  for (;;) {
    while (at < line.size() && around_cell(line[at], separator)) ++at;
    std::string_view cell;
    if (at < line.size() && line[at] == '"') {
      if (!take_quoted(line, &at, &cell, scratch)) {
        cells->open_quote = true;
        return;
      }
      while (at < line.size() && around_cell(line[at], separator)) ++at;
      if (at < line.size() && line[at] != mark) {
        cells->malformed = true;
        at = line.find(mark, at);
        if (at == std::string_view::npos) at = line.size();
      }
    } else {
      size_t start = at;
      at = next_mark(line, at, mark);
      size_t end = at;
      while (end > start && around_cell(line[end - 1], separator)) --end;
      cell = line.substr(start, end - start);
    }
    cells->text.push_back(cell);
    if (at >= line.size()) return;
    ++at;  // the separator
  }
}

bool blanks_inside_cells(std::string_view line) {
  Cells cells;
  std::string scratch;
  split_cells(line, Separator::kTab, &cells, &scratch);
  for (std::string_view cell : cells.text)
    if (cell.find(' ') != std::string_view::npos) return true;
  return false;
}

}  // namespace

bool parse_separator(std::string_view text, Separator* separator) {
  struct Spelling {
    const char* text;
    Separator separator;
  };
  static const Spelling kSpellings[] = {
      {"comma", Separator::kComma},    {",", Separator::kComma},
      {"tab", Separator::kTab},        {"\t", Separator::kTab},
      {"semicolon", Separator::kSemicolon}, {";", Separator::kSemicolon},
      {"blank", Separator::kBlank},    {"space", Separator::kBlank},
      {"whitespace", Separator::kBlank}, {" ", Separator::kBlank},
  };
  for (const Spelling& spelling : kSpellings) {
    if (text == spelling.text) {
      *separator = spelling.separator;
      return true;
    }
  }
  return false;
}

Separator detect_separator(std::string_view line) {
  bool tab = false, semicolon = false, comma = false;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    tab = tab || c == '\t';
    semicolon = semicolon || c == ';';
    comma = comma || c == ',';
  }
  // Blanks inside the cells between tabs: blank-separated text with a tab
  // among its blanks.
  if (tab) return blanks_inside_cells(line) ? Separator::kBlank : Separator::kTab;
  if (semicolon) return Separator::kSemicolon;
  if (comma) return Separator::kComma;
  return Separator::kBlank;
}

void split_cells(std::string_view line, Separator separator, Cells* cells,
                 std::string* scratch) {
  cells->text.clear();
  cells->malformed = false;
  cells->open_quote = false;
  scratch->clear();
  // Views into the scratch must not move: a line gives at most its own
  // length of undoubled text.
  scratch->reserve(line.size());
  if (separator == Separator::kBlank) {
    split_on_blanks(line, cells, scratch);
  } else {
    split_on_character(line, separator, cells, scratch);
  }
}

int TableLines::attach(ByteSource* source) {
  records_read_ = 0;
  return records_.attach(source, RecordTerminator::kLF, kTableBuffer);
}

int TableLines::next(std::string_view* line, int64_t* number) {
  const int64_t before = records_.next_record_offset();
  int message = records_.read_record();
  if (message == kEndOfFileDuringRead &&
      records_.next_record_offset() != before) {
    // A line of the single byte 0x1A, an old end-of-file mark: a blank line
    // here, so that nothing after it is lost unseen.
    *number = ++records_read_;
    *line = std::string_view();
    return 0;
  }
  if (message != 0) return message;
  std::string_view record(records_.record_begin(),
                          static_cast<size_t>(records_.record_end() -
                                              records_.record_begin()));
  if (records_read_ == 0 && record.substr(0, 3) == "\xEF\xBB\xBF")
    record.remove_prefix(3);
  *number = ++records_read_;
  *line = record;
  return 0;
}

int TableLines::extend(std::string_view* line) {
  // `line` may point into joined_ itself.
  std::string joined(*line);
  joined.push_back('\n');
  std::string_view next_line;
  int64_t number = 0;
  int message = next(&next_line, &number);
  if (message != 0) return message;
  joined.append(next_line);
  joined_ = std::move(joined);
  *line = joined_;
  return 0;
}

bool is_blank_line(std::string_view line) {
  for (char c : line)
    if (!is_cell_blank(c) && c != '\r') return false;
  return true;
}

char separator_mark(Separator separator) {
  switch (separator) {
    case Separator::kComma: return ',';
    case Separator::kTab: return '\t';
    case Separator::kSemicolon: return ';';
    case Separator::kBlank: return ' ';
  }
  return ',';
}

}  // namespace collect::table
