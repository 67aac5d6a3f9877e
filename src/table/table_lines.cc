/*
 * Reads a table through one growing buffer and cuts each row into cells, honouring quotes, line
 * ends and the chosen separator. begin_ marks the start of the unread row, and positions within
 * the row are offsets from it, since any read may move or reallocate the buffer and leave pointers
 * stale. Cutting a row only records spans; begin_ and line_ advance once a row or line is passed,
 * so the same row can be cut again with another separator. status_ stays kRow until the source
 * ends or fails and then keeps that reason. Cells handed out are views into the buffer or
 * scratch_, good only until the next call that reads or cuts.
 */
#include "table/table_lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "table/cell_text.h"

namespace collect::table {
namespace {

// The first buffer holds many rows of common tables; a row longer than the
// buffer doubles it, so that a long row is read in a few large reads.
constexpr size_t kFirstBuffer = 1 << 20;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Whether a first row cut at tabs into cells, of which `tab_cells` many
// and none empty, is array text with a tab among its blanks: cut at blanks
// into `blank_cells`, it has more cells, each of them a number.
bool tab_among_blanks(size_t tab_cells, bool empty_tab_cell,
                      const std::vector<std::string_view>& blank_cells) {
  // For "1 2<tab>3" the tab gives two cells and blanks give three numbers, so blanks win. An empty
  // tab cell rules this out: cutting at blanks would swallow it and shift the columns after it.
  if (empty_tab_cell || blank_cells.size() <= tab_cells) return false;
  return std::all_of(blank_cells.begin(), blank_cells.end(),
                     [](std::string_view cell) {
                       return !cell.empty() && looks_like_data(cell);
                     });
}

}  // namespace

// The spelling must match exactly, case included; on false *separator is left untouched.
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

// For kBlank the mark is only nominal: the cutting code tests for spaces and tabs itself instead
// of comparing with it.
char separator_mark(Separator separator) {
  switch (separator) {
    case Separator::kComma: return ',';
    case Separator::kTab: return '\t';
    case Separator::kSemicolon: return ';';
    case Separator::kBlank: return ' ';
  }
  return ',';
}

TableReader::~TableReader() { std::free(buffer_); }

// Does at most one read, so it may add fewer bytes than the caller needs. False means nothing was
// added, and status_ then says why.
bool TableReader::fill() {
  if (status_ != RowStatus::kRow) return false;
  // Room is made only when the buffer is full, first by dropping passed rows and only then by
  // growing. With 1048576 bytes and begin_ at 1000000, the last 48576 bytes move to the front.
  if (end_ == capacity_) {
    if (begin_ > 0) {
      // Only the row being read moves: the rows before it are passed.
      std::memmove(buffer_, buffer_ + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    } else {
      const size_t grown = capacity_ == 0 ? kFirstBuffer : capacity_ * 2;
      char* larger = static_cast<char*>(std::realloc(buffer_, grown));
      // A failed realloc leaves the old block alive and still owned by buffer_, so the destructor
      // frees it as usual.
      if (larger == nullptr) {
        status_ = RowStatus::kNoMemory;
        return false;
      }
      buffer_ = larger;
      capacity_ = grown;
    }
  }
  SysResult got = source_->read(buffer_ + end_, capacity_ - end_);
  if (!got.ok()) {
    status_ = RowStatus::kReadFailure;
    system_error_ = got.error;
    return false;
  }
  if (got.value == 0) {
    status_ = RowStatus::kEnd;
    return false;
  }
  end_ += static_cast<size_t>(got.value);
  return true;
}

bool TableReader::more(size_t at) {
  while (begin_ + at >= end_) {
    if (!fill()) return false;
  }
  return true;
}

// Skips a byte order mark once, before anything else is read. A partial match, such as only its
// first two bytes, stays in the first row as text.
void TableReader::start() {
  if (started_) return;
  started_ = true;
  size_t at = 0;
  while (at < kByteOrderMark.size() && have(at) &&
         buffer_[begin_ + at] == kByteOrderMark[at])
    ++at;
  if (at == kByteOrderMark.size()) begin_ += at;
}

// Returns the length of the line end at this offset: 1 for LF, 2 for CR LF, 0 for none. It also
// gives 0 when no data is left, so callers must ask have() to tell that from ordinary text. A CR
// followed by anything but LF is plain text.
size_t TableReader::line_end_at(size_t at) {
  if (!have(at)) return 0;
  const char c = buffer_[begin_ + at];
  if (c == '\n') return 1;
  if (c != '\r') return 0;
  // A CR at the very end is a CR LF whose LF is missing, as a last line
  // may lack its LF.
  if (!have(at + 1)) return 1;
  return buffer_[begin_ + at + 1] == '\n' ? 2 : 0;
}

// A line of only spaces and tabs counts as blank whatever the separator. begin_ moves only past
// whole lines, so the leading blanks of the row that follows are kept. False means no further row,
// by end or by failure.
bool TableReader::pass_blank_lines() {
  for (;;) {
    size_t at = 0;
    while (have(at) && is_space_or_tab(buffer_[begin_ + at])) ++at;
    if (!have(at)) return false;
    const size_t line_end = line_end_at(at);
    if (line_end == 0) return true;
    begin_ += at + line_end;
    ++line_;
  }
}

// Returns the offset of the separator, the LF or the end of the data. A CR before the LF is still
// inside the range, and the caller trims it.
size_t TableReader::scan_unquoted(size_t at, Separator separator,
                                  Cut* cut) {
  const char mark = separator_mark(separator);
  const bool blank = separator == Separator::kBlank;
  for (;;) {
    // Taken afresh on each pass, because more() below may have moved the buffer; only the offset
    // carries over.
    const char* base = buffer_ + begin_;
    const char* p = base + at;
    const char* const stop = buffer_ + end_;
    bool quote = false;
    if (blank) {
      for (; p < stop && *p != '\n' && !is_space_or_tab(*p); ++p)
        quote = quote || *p == '"';
    } else {
      for (; p < stop && *p != '\n' && *p != mark; ++p)
        quote = quote || *p == '"';
    }
    cut->stray_quote = cut->stray_quote || quote;
    at = static_cast<size_t>(p - base);
    if (p < stop || !more(at)) return at;
  }
}

// Takes the offset of the opening quote, records the cell's span and returns the offset just past
// the closing quote. A cell without doubled quotes is viewed in place; otherwise its text is
// assembled in scratch_. For "a""b" the first piece a and one quote are copied, then b, giving a
// span of 3 bytes and a return 6 past the start.
size_t TableReader::cut_quoted(size_t at, Cut* cut) {
  const int64_t opened = cut->lines;
  const size_t from = at + 1;
  size_t segment = from;  // the text not yet copied, with doubled quotes
  size_t scratch_from = 0;
  bool in_scratch = false;
  size_t p = from;
  for (;;) {
    size_t quote = 0;
    for (;;) {
      const char* base = buffer_ + begin_;
      const size_t buffered = end_ - begin_;
      const void* found =
          p < buffered ? std::memchr(base + p, '"', buffered - p) : nullptr;
      const size_t stop =
          found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - base)
                           : buffered;
      // Each byte is counted once, however many reads the cell takes.
      cut->lines += std::count(base + std::min(p, stop), base + stop, '\n');
      if (found != nullptr) {
        quote = stop;
        break;
      }
      p = stop;
      if (!more(p)) {
        // Running out of data inside quotes is an open quote, while a read or memory failure keeps
        // its own status. The fault is placed on the line where the quote opened, not where the
        // data ended.
        cut->status = status_ == RowStatus::kEnd ? RowStatus::kOpenQuote : status_;
        cut->fault_lines = opened;
        return p;
      }
    }
    // The quote may be the last byte buffered, so this may read more before deciding whether it is
    // doubled. At the end of the data it closes the cell.
    if (have(quote + 1) && buffer_[begin_ + quote + 1] == '"') {
      if (!in_scratch) {
        in_scratch = true;
        scratch_from = scratch_.size();
      }
      scratch_.append(buffer_ + begin_ + segment, quote - segment);
      scratch_.push_back('"');
      p = segment = quote + 2;
      continue;
    }
    if (in_scratch) {
      scratch_.append(buffer_ + begin_ + segment, quote - segment);
      // Stored as an offset, since later cells may append to scratch_ and reallocate it.
      spans_.push_back({scratch_from, scratch_.size() - scratch_from, true});
    } else {
      spans_.push_back({from, quote - from, false});
    }
    return quote + 1;
  }
}

// With commas, "a,b," gives three cells, the last empty; with blanks, "a b " gives two. Cut::end
// and Cut::lines tell the caller how far to advance.
TableReader::Cut TableReader::cut_row(Separator separator) {
  spans_.clear();
  scratch_.clear();
  Cut cut;
  const char mark = separator_mark(separator);
  const bool blank = separator == Separator::kBlank;
  size_t at = 0;
  for (;;) {
    while (have(at) && blank_around(buffer_[begin_ + at], separator)) ++at;
    size_t line_end = line_end_at(at);
    if (!have(at) || line_end != 0) {
      // After a separator, the row's end closes an empty cell; blanks end
      // a blank-separated row without one.
      if (!blank) spans_.push_back({at, 0, false});
      cut.end = at + line_end;
      cut.lines += line_end != 0 ? 1 : 0;
      break;
    }
    if (buffer_[begin_ + at] == '"') {
      at = cut_quoted(at, &cut);
      if (cut.status != RowStatus::kRow) return cut;
    } else {
      const size_t from = at;
      at = scan_unquoted(at, separator, &cut);
      size_t to = at;
      // The CR of a CR LF (or of a last line) is the line end's.
      if (to > from && buffer_[begin_ + to - 1] == '\r' &&
          (!have(to) || buffer_[begin_ + to] == '\n'))
        --to;
      while (to > from && blank_around(buffer_[begin_ + to - 1], separator)) --to;
      spans_.push_back({from, to - from, false});
    }
    const size_t after_cell = at;
    while (have(at) && blank_around(buffer_[begin_ + at], separator)) ++at;
    line_end = line_end_at(at);
    if (!have(at) || line_end != 0) {
      cut.end = at + line_end;
      cut.lines += line_end != 0 ? 1 : 0;
      break;
    }
    // Blank-separated cells need at least one blank between them, so a quoted cell directly
    // followed by text falls through to the fault below.
    if (blank ? at > after_cell : buffer_[begin_ + at] == mark) {
      at += blank ? 0 : 1;
      continue;
    }
    // Only a closing quote stops a cell before its separator.
    cut.status = RowStatus::kTextAfterQuote;
    cut.fault_lines = cut.lines;
    return cut;
  }
  // A failed read looks like the end of the data to the loop above, so without this check a
  // truncated row would pass as complete.
  if (status_ == RowStatus::kReadFailure || status_ == RowStatus::kNoMemory)
    cut.status = status_;
  return cut;
}

// Call only after the cut is finished: a read during cutting could move the bytes that the views
// point to.
void TableReader::set_cells(TableRow* row) const {
  row->cells.clear();
  for (const Span& span : spans_) {
    const char* base = span.in_scratch ? scratch_.data() : buffer_ + begin_;
    row->cells.emplace_back(base + span.from, span.size);
  }
}

RowStatus TableReader::no_row() const {
  return status_ == RowStatus::kRow ? RowStatus::kEnd : status_;
}

// Judges by the first non-blank row and leaves it unread. The order of candidates matters:
// "1,5;2,5" is split at the semicolon before the comma is tried. If no candidate yields two cells,
// blanks are chosen.
RowStatus TableReader::find_separator(Separator* separator, bool comma) {
  start();
  if (!pass_blank_lines()) return no_row();
  static const Separator kCandidates[] = {Separator::kTab, Separator::kSemicolon,
                                          Separator::kComma};
  bool found = false;
  bool fallback = false;
  Separator chosen = Separator::kBlank;
  size_t tab_cells = 0;
  bool empty_tab_cell = false;
  for (Separator candidate : kCandidates) {
    if (candidate == Separator::kComma && !comma) continue;
    const Cut cut = cut_row(candidate);
    if (cut.status == RowStatus::kReadFailure || cut.status == RowStatus::kNoMemory)
      return cut.status;
    if (spans_.size() < 2) continue;
    if (cut.status == RowStatus::kRow && !cut.stray_quote) {
      found = true;
      chosen = candidate;
      tab_cells = spans_.size();
      empty_tab_cell = std::any_of(spans_.begin(), spans_.end(),
                                   [](const Span& span) { return span.size == 0; });
      break;
    }
    // A quote out of place may be the work of a wrong candidate.
    if (!fallback) chosen = candidate;
    // The first faulty candidate is kept only if no later one cuts the row cleanly; kRow is still
    // returned then.
    fallback = true;
  }
  if (found && chosen == Separator::kTab) {
    // This cut overwrites spans_, which is why the tab cut's cell count and empty-cell flag were
    // saved beforehand.
    const Cut cut = cut_row(Separator::kBlank);
    TableRow blank_row;
    set_cells(&blank_row);
    if (cut.status == RowStatus::kRow && !cut.stray_quote &&
        tab_among_blanks(tab_cells, empty_tab_cell, blank_row.cells))
      chosen = Separator::kBlank;
  }
  *separator = chosen;
  return RowStatus::kRow;
}

bool TableReader::peek_line(std::string_view* line, const char** readable_end) {
  start();
  if (!pass_blank_lines()) return false;
  size_t scanned = 0;
  size_t size = 0;
  for (;;) {
    const char* base = buffer_ + begin_;
    const size_t buffered = end_ - begin_;
    // Resumes at the bytes not yet searched, so a long line is not rescanned after each read.
    const void* found = std::memchr(base + scanned, '\n', buffered - scanned);
    if (found != nullptr) {
      size = static_cast<size_t>(static_cast<const char*>(found) - base);
      // peeked_ includes the line end while the view does not: "12 34" with CR LF gives a view of
      // 5 bytes and a peeked_ of 7.
      peeked_ = size + 1;
      break;
    }
    scanned = buffered;
    if (!more(scanned)) {
      if (status_ != RowStatus::kEnd) return false;
      size = peeked_ = buffered;
      break;
    }
  }
  const char* base = buffer_ + begin_;
  if (size > 0 && base[size - 1] == '\r') --size;
  *line = std::string_view(base, size);
  *readable_end = buffer_ + end_;
  return true;
}

// Call once after a successful peek_line; line_ goes up even when nothing was peeked.
void TableReader::pass_line() {
  begin_ += peeked_;
  peeked_ = 0;
  ++line_;
}

RowStatus TableReader::next_row(TableRow* row) {
  start();
  peeked_ = 0;
  if (!pass_blank_lines()) return no_row();
  const Cut cut = cut_row(separator_);
  row->line = line_;
  // On a fault neither begin_ nor line_ advances, so the row stays unread.
  if (cut.status != RowStatus::kRow) {
    row->fault_line = line_ + cut.fault_lines;
    return cut.status;
  }
  set_cells(row);
  begin_ += cut.end;
  line_ += cut.lines;
  return RowStatus::kRow;
}

}  // namespace collect::table
