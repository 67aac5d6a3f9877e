#include "collect/driver.h"

#include "collect/tables.h"
#include "input/list_read.h"
#include "output/output_unit.h"
#include "runtime/diagnostics.h"
#include "runtime/float_mode.h"
#include "runtime/messages.h"

namespace collect {
namespace {

constexpr int kControlUnit = 333;
constexpr int kDataUnit = 1000;

// The tables give no slot when they cannot grow: the run ends with
// "insufficient virtual memory".
template <typename T>
T* usable(T* slot) {
  if (slot == nullptr) report_diagnostic(kInsufficientMemory, 0);
  return slot;
}

void read_integer(int unit, int32_t* place) {
  const ReadTarget target = integer_target(place);
  list_read(unit, &target, 1);
}

void read_real(int unit, double* place) {
  const ReadTarget target = real_target(place);
  list_read(unit, &target, 1);
}

// One row: its identifier, its weight, then every column value, each
// weighted once its run of statements has read it. The slots are asked for
// a run at a time, right before the first of their statements, since asking
// may move the tables; reading does not.
void read_row(int32_t row, int32_t columns) {
  read_integer(kDataUnit, usable(identifier_slot(row)));
  read_real(kDataUnit, usable(weight_slot(row)));
  // 64 bits: the column after the largest 32-bit count does not wrap.
  for (int64_t column = 1; column <= columns;) {
    int32_t count = 1;
    double* slots =
        usable(value_slots(row, static_cast<int32_t>(column), &count));
    // One statement per value. Weighting them after the run gives the same
    // values: a failing statement ends the run, and no arithmetic traps.
    list_read_reals(kDataUnit, slots, static_cast<size_t>(count));
    double* const end = slots + count;
    for (double* slot = slots; slot != end; ++slot)
      weight_given_slot(row, slot);
    column += count;
  }
  add_row_weight(row);
}

}  // namespace

int32_t column_count(int32_t nn, int32_t np) {
  return static_cast<int32_t>(static_cast<uint32_t>(nn) +
                              static_cast<uint32_t>(np));
}

// A frame of its own in every stack listing, between the statements and the
// start-up frames.
[[gnu::noinline]] void collect_main() {
  enable_flush_to_zero();
  int32_t nj = 0;
  int32_t nn = 0;
  int32_t np = 0;
  const ReadTarget counts[] = {integer_target(&nj), integer_target(&nn),
                               integer_target(&np)};
  list_read(kControlUnit, counts, 3);

  const int32_t columns = column_count(nn, np);
  begin_tables(columns > 0 ? columns : 0);
  claim_rows(nj);
  // nj may be the largest 32-bit value: the row number must not wrap.
  for (int64_t row = 1; row <= nj; ++row) {
    read_row(static_cast<int32_t>(row), columns);
  }
  if (columns < 1) return;
  compute_column_means(nj, columns);
  for (int32_t column = 1; column <= columns; ++column) {
    write_result_line(column_mean(column));
  }
  // Keeps this frame from becoming a tail call that would vanish from the
  // listing of a failing write.
  asm volatile("" ::: "memory");
}

}  // namespace collect
