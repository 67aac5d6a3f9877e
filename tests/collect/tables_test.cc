#include "collect/tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/float_mode.h"
#include "runtime/heap.h"
#include "runtime/testing_hooks.h"

namespace collect {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int32_t kMostRows = std::numeric_limits<int32_t>::max();

// The driver runs the arithmetic with flush-to-zero and denormals-are-zero.
class TablesTest : public ::testing::Test {
 protected:
  TablesTest() { enable_flush_to_zero(); }
  ~TablesTest() override {
    runtime_fail_allocations_for_testing(0);
    begin_tables(0);
  }

 private:
  SavedFloatMode saved_;
};

// One row as the data file gives it; a missing value is a slot that its
// read statement leaves unassigned.
struct Row {
  double weight;
  std::vector<std::optional<double>> values;
};

// Stores the rows through the slots in the driver's order of statements.
void read_rows(const std::vector<Row>& rows, int32_t columns) {
  begin_tables(columns);
  for (size_t r = 0; r < rows.size(); ++r) {
    const int32_t row = static_cast<int32_t>(r + 1);
    *identifier_slot(row) = 100 + row;
    *weight_slot(row) = rows[r].weight;
    for (int32_t column = 1; column <= columns; ++column) {
      double* slot = value_slot(row, column);
      ASSERT_NE(slot, nullptr);
      const std::optional<double>& value = rows[r].values[column - 1];
      if (value) *slot = *value;
      weight_value(row, column);
    }
    add_row_weight(row);
  }
}

// Equal bit patterns, or both NaN: +0.0 and -0.0 are told apart.
bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) ||
         std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

struct MeansCase {
  const char* name;
  std::vector<Row> rows;
  std::vector<double> means;
};

const double kSubnormal = 1e-310;

std::vector<MeansCase> means_cases() {
  return {
      {"two rows two columns",
       {{0.5, {1.0, 2.0}}, {1.5, {3.0, 4.0}}},
       {2.5, 3.5}},
      {"one row", {{4.0, {2.0, -6.0, 0.0}}}, {2.0, -6.0, 0.0}},
      {"zero total: infinities of both signs, like signs, zero over zero",
       {{1.0, {3.0, 2.0, -1.0, 0.0, 4.0}}, {-1.0, {1.0, -2.0, 1.0, 0.0, 0.0}}},
       {kNaN, kInf, -kInf, kNaN, kNaN}},
      {"all weights zero", {{0.0, {1.0}}, {0.0, {2.0}}}, {kNaN}},
      {"negative total reverses the sign",
       {{3.0, {1.0, -2.0}}, {-5.0, {0.0, 0.0}}},
       {-1.5, 3.0}},
      {"weights need not add up to one", {{2.0, {1.0}}, {6.0, {3.0}}}, {2.5}},
      {"unassigned slot is zero", {{2.0, {std::nullopt, 8.0}}}, {0.0, 8.0}},
      {"unassigned slot with infinite weight is NaN",
       {{kInf, {std::nullopt}}, {1.0, {1.0}}},
       {kNaN}},
      {"subnormal weight acts as zero",
       {{kSubnormal, {1e300}}, {1.0, {1.0}}},
       {1.0}},
      {"subnormal weight alone leaves a zero total",
       {{kSubnormal, {1e300}}},
       {kNaN}},
      {"subnormal value acts as zero", {{1e10, {kSubnormal, 1.0}}}, {0.0, 1.0}},
      {"negative subnormal value acts as zero", {{1.0, {-kSubnormal}}}, {0.0}},
      {"product below least normal becomes zero",
       {{1e-160, {1e-160}}, {1.0, {0.0}}},
       {0.0}},
      {"quotient below least normal becomes zero",
       {{1.0, {1e-300}}, {1e10, {0.0}}},
       {0.0}},
      {"NaN value", {{1.0, {kNaN, 1.0}}, {1.0, {1.0, 1.0}}}, {kNaN, 1.0}},
      {"NaN weight", {{kNaN, {1.0}}, {1.0, {1.0}}}, {kNaN}},
      {"negative zero terms give positive zero",
       {{1.0, {-0.0}}, {1.0, {-0.0}}},
       {0.0}},
      {"each term is divided on its own: the reciprocal of a large total is "
       "below least normal",
       {{1e308, {1.0}}},
       {1.0}},
      {"infinite value", {{1.0, {kInf, -kInf}}}, {kInf, -kInf}},
  };
}

// Each case also runs with its columns repeated to a long row, since short
// and long rows are summed differently.
TEST_F(TablesTest, ColumnMeans) {
  for (const MeansCase& test : means_cases()) {
    const size_t width = test.means.size();
    for (size_t repeats : {size_t{1}, (64 + width - 1) / width}) {
      std::vector<Row> rows = test.rows;
      for (Row& row : rows) {
        for (size_t r = 1; r < repeats; ++r) {
          for (size_t j = 0; j < width; ++j)
            row.values.push_back(row.values[j]);
        }
      }
      const int32_t columns = static_cast<int32_t>(width * repeats);
      read_rows(rows, columns);
      compute_column_means(static_cast<int32_t>(rows.size()), columns);
      for (int32_t j = 1; j <= columns; ++j) {
        EXPECT_TRUE(same(column_mean(j), test.means[(j - 1) % width]))
            << test.name << ", " << columns << " columns, column " << j << ": "
            << column_mean(j);
      }
    }
  }
}

TEST_F(TablesTest, NoRowsGivesPositiveZeroWithoutTouchingTheTotal) {
  for (int32_t row_count : {0, -1, std::numeric_limits<int32_t>::min()}) {
    begin_tables(3);
    compute_column_means(row_count, 3);
    for (int32_t j = 1; j <= 3; ++j) {
      EXPECT_TRUE(same(column_mean(j), 0.0)) << row_count << ", column " << j;
    }
  }
}

// A huge column count with no rows, and the means of a huge table claim with
// a few values, must not allocate: the next allocation is set to fail, and
// must still be pending afterwards.
TEST_F(TablesTest, HugeColumnCountsAllocateNothingForTheClaim) {
  begin_tables(kMostRows);
  runtime_fail_allocations_for_testing(1);
  compute_column_means(0, kMostRows);
  EXPECT_TRUE(same(column_mean(1), 0.0));
  EXPECT_TRUE(same(column_mean(kMostRows), 0.0));
  EXPECT_EQ(runtime_allocate(8), nullptr);

  runtime_fail_allocations_for_testing(0);
  begin_tables(kMostRows);
  *weight_slot(1) = 2.0;
  for (int32_t j = 1; j <= 3; ++j) {
    *value_slot(1, j) = 2.0 * j;
    weight_value(1, j);
  }
  add_row_weight(1);
  runtime_fail_allocations_for_testing(1);
  compute_column_means(1, kMostRows);
  EXPECT_EQ(runtime_allocate(8), nullptr);
  EXPECT_EQ(column_mean(1), 2.0);
  EXPECT_EQ(column_mean(3), 6.0);
  EXPECT_TRUE(same(column_mean(4), 0.0));
  EXPECT_TRUE(same(column_mean(kMostRows), 0.0));
}

// Rows and columns whose slots were never asked for count as zeros: with a
// non-zero total they add nothing, with a zero total their 0 / 0 is NaN.
// Weights of 1 and -1 make a zero total whose stored terms are infinities.
struct MissingCase {
  const char* name;
  std::vector<Row> rows;  // stored; a row may stop short of its 3 values
  int32_t row_count;
  std::vector<double> means;  // of 3 columns
};

TEST_F(TablesTest, SlotsNeverAskedForCountAsZero) {
  const MissingCase cases[] = {
      {"more rows claimed", {{2.0, {1.0, 2.0, 3.0}}}, kMostRows, {1, 2, 3}},
      {"more rows claimed, zero total",
       {{1.0, {1.0, 2.0, 3.0}}, {-1.0, {-1.0, -2.0, -3.0}}},
       kMostRows,
       {kNaN, kNaN, kNaN}},
      {"rows complete, zero total",
       {{1.0, {1.0, 2.0, 3.0}}, {-1.0, {-1.0, -2.0, -3.0}}},
       2,
       {kInf, kInf, kInf}},
      {"short row", {{2.0, {1.0}}}, 1, {1.0, 0.0, 0.0}},
      {"short last row, zero total",
       {{1.0, {1.0, 2.0, 3.0}}, {-1.0, {-1.0}}},
       2,
       {kInf, kNaN, kNaN}},
      {"short first row, zero total", {{0.0, {}}}, 1, {kNaN, kNaN, kNaN}},
  };
  for (const MissingCase& test : cases) {
    begin_tables(3);
    for (size_t r = 0; r < test.rows.size(); ++r) {
      const int32_t row = static_cast<int32_t>(r + 1);
      *weight_slot(row) = test.rows[r].weight;
      for (size_t j = 0; j < test.rows[r].values.size(); ++j) {
        const int32_t column = static_cast<int32_t>(j + 1);
        *value_slot(row, column) = *test.rows[r].values[j];
        weight_value(row, column);
      }
      add_row_weight(row);
    }
    compute_column_means(test.row_count, 3);
    for (int32_t j = 1; j <= 3; ++j) {
      EXPECT_TRUE(same(column_mean(j), test.means[j - 1]))
          << test.name << ", column " << j << ": " << column_mean(j);
    }
  }
}

TEST_F(TablesTest, MeansOutsideTheComputedColumnsAreZero) {
  read_rows({{1.0, {5.0, 7.0}}}, 2);
  EXPECT_TRUE(same(column_mean(1), 0.0)) << "before the means are formed";
  compute_column_means(1, 1);
  EXPECT_EQ(column_mean(1), 5.0);
  for (int32_t column : {0, -1, 2, 3, kMostRows}) {
    EXPECT_TRUE(same(column_mean(column), 0.0)) << column;
  }
}

TEST_F(TablesTest, SecondComputationChangesNothing) {
  read_rows({{0.5, {1.0, 2.0}}, {1.5, {3.0, 4.0}}}, 2);
  compute_column_means(2, 2);
  compute_column_means(2, 2);
  EXPECT_EQ(column_mean(1), 2.5);
  EXPECT_EQ(column_mean(2), 3.5);
}

TEST_F(TablesTest, SlotsOutsideTheTableOrOfEarlierRows) {
  begin_tables(2);
  EXPECT_EQ(identifier_slot(0), nullptr);
  EXPECT_EQ(value_slot(1, 0), nullptr);
  EXPECT_EQ(value_slot(1, 3), nullptr);
  ASSERT_NE(weight_slot(2), nullptr);
  EXPECT_EQ(identifier_slot(1), nullptr);
  EXPECT_EQ(weight_slot(1), nullptr);
  EXPECT_EQ(value_slot(1, 1), nullptr);
  EXPECT_NE(value_slot(2, 2), nullptr);
  begin_tables(0);
  EXPECT_EQ(value_slot(1, 1), nullptr);
  EXPECT_NE(weight_slot(1), nullptr);
}

TEST_F(TablesTest, EveryRowStartsWithZeroSlots) {
  begin_tables(2);
  *identifier_slot(1) = 7;
  *weight_slot(1) = 3.0;
  *value_slot(1, 1) = 9.0;
  EXPECT_EQ(*identifier_slot(2), 0);
  EXPECT_TRUE(same(*weight_slot(2), 0.0));
  EXPECT_TRUE(same(*value_slot(2, 1), 0.0));
  EXPECT_TRUE(same(*value_slot(2, 2), 0.0));
}

// A run of slots is what value_slot gives one slot at a time: the same
// places, zero until assigned, never past the row's end nor past the bound,
// and nothing for a column outside the row or a row already left.
TEST_F(TablesTest, RunOfSlotsIsTheRowsSlotsOneAfterAnother) {
  struct RunCase {
    int32_t columns;
    int32_t row;
    int32_t column;
    int32_t count;  // 0: no slots
  };
  const RunCase cases[] = {
      {3, 1, 1, 3},
      {3, 1, 3, 1},
      {3, 2, 2, 2},
      {3, 1, 0, 0},
      {3, 1, 4, 0},
      {3, 0, 1, 0},
      {600, 1, 1, kMostSlotsAtOnce},
      {600, 1, 513, 88},
      {600, 3, 600, 1},
      {kMostRows, 1, 1, kMostSlotsAtOnce},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " columns, row " +
                 std::to_string(c.row) + ", column " +
                 std::to_string(c.column));
    begin_tables(c.columns);
    int32_t count = -1;
    double* run = value_slots(c.row, c.column, &count);
    if (c.count == 0) {
      EXPECT_EQ(run, nullptr);
      EXPECT_EQ(count, -1);
      continue;
    }
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(count, c.count);
    for (int32_t k = 0; k < count; ++k) {
      EXPECT_TRUE(same(run[k], 0.0)) << k;
      run[k] = k + 1.0;
    }
    EXPECT_EQ(value_slot(c.row, c.column), run);
    EXPECT_EQ(value_slot(c.row, c.column + count - 1), run + count - 1);
    EXPECT_EQ(*value_slot(c.row, c.column + count - 1), count);
  }
  begin_tables(2);
  ASSERT_NE(weight_slot(2), nullptr);
  int32_t count = -1;
  EXPECT_EQ(value_slots(1, 1, &count), nullptr) << "a row already left";
}

// Values stored through runs, with the rows' last runs cut short by the end
// of the data: the means count every slot of a run as a value or a zero.
TEST_F(TablesTest, RunsOfSlotsFillTheTables) {
  begin_tables(3);
  const double weights[] = {1.0, 3.0};
  const std::vector<std::vector<double>> values = {{4.0, 8.0, 12.0}, {4.0}};
  for (int32_t row = 1; row <= 2; ++row) {
    *weight_slot(row) = weights[row - 1];
    int32_t count = 0;
    double* run = value_slots(row, 1, &count);
    ASSERT_EQ(count, 3);
    for (size_t j = 0; j < values[row - 1].size(); ++j) {
      run[j] = values[row - 1][j];
    }
    for (int32_t j = 0; j < count; ++j) weight_given_slot(row, run + j);
    add_row_weight(row);
  }
  compute_column_means(2, 3);
  EXPECT_EQ(column_mean(1), 4.0);
  EXPECT_EQ(column_mean(2), 2.0);
  EXPECT_EQ(column_mean(3), 3.0);
}

// A run never reaches beyond the slots already allocated: only a run that
// starts at the end of the storage grows it, and when that fails it gives
// nullptr with the stored values intact.
TEST_F(TablesTest, RunsGrowTheTablesOnlyAtTheirFirstSlot) {
  begin_tables(1);
  int32_t count = 0;
  *weight_slot(1) = 1.0;
  double* run = value_slots(1, 1, &count);
  ASSERT_NE(run, nullptr);
  *run = 1.0;
  add_row_weight(1);
  // The rows that fit in the first block leave both failures pending for the
  // row that needs more: the doubled block and the smaller one are refused.
  runtime_fail_allocations_for_testing(2);
  int32_t row = 2;
  for (;; ++row) {
    *weight_slot(row) = 1.0;
    run = value_slots(row, 1, &count);
    if (run == nullptr) break;
    ASSERT_EQ(count, 1);
    *run = row;
    add_row_weight(row);
    ASSERT_LT(row, 1 << 20) << "the tables never grew";
  }
  EXPECT_GT(row, 2) << "a row inside the first block allocated";
  run = value_slots(row, 1, &count);
  ASSERT_NE(run, nullptr);
  *run = row;
  add_row_weight(row);
  compute_column_means(row, 1);
  EXPECT_DOUBLE_EQ(column_mean(1), (row + 1) / 2.0);
}

// A table of the rows claimed grows where it stands, keeps every value,
// and takes rows beyond the claim all the same; a growth that fails gives
// nullptr with the values intact, as it does on the heap.
TEST_F(TablesTest, ClaimedRowsGrowInPlaceAndRowsBeyondAreTaken) {
  constexpr int32_t kColumns = 1000;
  constexpr int32_t kClaimed = 600;  // 4.8 MB of values
  begin_tables(kColumns);
  claim_rows(kClaimed);
  auto value_at = [](int32_t row, int32_t column) {
    return static_cast<double>(row % 97 + column);
  };
  double* first = nullptr;
  int failures = 0;
  for (int32_t row = 1; row <= kClaimed + 2; ++row) {
    *weight_slot(row) = 1.0;
    if (row == 300) runtime_fail_allocations_for_testing(2);
    for (int32_t column = 1; column <= kColumns;) {
      int32_t count = 0;
      double* run = value_slots(row, column, &count);
      if (run == nullptr) {
        ASSERT_EQ(++failures, 1) << "row " << row;
        continue;  // the failures are spent: the next try grows
      }
      if (first == nullptr) first = run;
      if (row <= kClaimed) {
        ASSERT_EQ(run, first + (row - 1) * int64_t{kColumns} + column - 1)
            << "moved at row " << row;
      }
      for (int32_t k = 0; k < count; ++k) run[k] = value_at(row, column + k);
      column += count;
    }
    add_row_weight(row);
    if (row <= kClaimed) {
      // Memory is asked for ahead of the values, but not far ahead.
      const ReservedBlock& block = tables_detail::tables.reservation;
      const size_t written = size_t{1} * row * kColumns * sizeof(double);
      ASSERT_GE(block.backed, written) << "row " << row;
      ASSERT_LE(block.backed, written + kBackingStep + 4096) << "row " << row;
    }
  }
  EXPECT_EQ(failures, 1);
  const int32_t rows = kClaimed + 2;
  compute_column_means(rows, kColumns);
  for (int32_t column : {1, 2, 517, kColumns}) {
    double expected = 0.0;
    for (int32_t row = 1; row <= rows; ++row) {
      expected += value_at(row, column) / rows;
    }
    EXPECT_DOUBLE_EQ(column_mean(column), expected) << column;
  }
}

// A null weight leaves the row's weight at zero: its values weigh nothing.
TEST_F(TablesTest, UnassignedWeightIsZero) {
  begin_tables(1);
  *weight_slot(1) = 2.0;
  *value_slot(1, 1) = 3.0;
  weight_value(1, 1);
  add_row_weight(1);
  weight_slot(2);
  *value_slot(2, 1) = 100.0;
  weight_value(2, 1);
  add_row_weight(2);
  compute_column_means(2, 1);
  EXPECT_EQ(column_mean(1), 3.0);
}

// Integer values and a power-of-two total keep every quotient and sum exact,
// whatever the order of addition, so the means are known exactly.
struct Shape {
  int32_t rows;
  int32_t columns;
};

int32_t value_at(int32_t row, int32_t column) {
  return (row * 7 + column * 13) % 101 - 50;
}

TEST_F(TablesTest, TablesGrowBeyondThousandRowsAndTwoHundredColumns) {
  const Shape shapes[] = {{1, 1},     {3, 1},     {5000, 1},  {2000, 3},
                          {1024, 63}, {1024, 64}, {1500, 65}, {1100, 300},
                          {1, 2000},  {2, 100000}};
  for (const Shape& shape : shapes) {
    int64_t total = 1;
    while (total < shape.rows) total *= 2;
    begin_tables(shape.columns);
    for (int32_t row = 1; row <= shape.rows; ++row) {
      *identifier_slot(row) = row;
      // Weights of 1, and what makes the total a power of two in the last.
      const double weight =
          row < shape.rows ? 1.0 : static_cast<double>(total - shape.rows + 1);
      *weight_slot(row) = weight;
      for (int32_t column = 1; column <= shape.columns; ++column) {
        double* slot = value_slot(row, column);
        ASSERT_NE(slot, nullptr);
        *slot = value_at(row, column);
        weight_value(row, column);
      }
      add_row_weight(row);
    }
    compute_column_means(shape.rows, shape.columns);
    int mismatches = 0;
    for (int32_t column = 1; column <= shape.columns && mismatches < 5;
         ++column) {
      int64_t sum = 0;
      for (int32_t row = 1; row <= shape.rows; ++row) {
        const int64_t weight = row < shape.rows ? 1 : total - shape.rows + 1;
        sum += weight * value_at(row, column);
      }
      const double expected =
          0.0 + static_cast<double>(sum) / static_cast<double>(total);
      if (!same(column_mean(column), expected)) {
        ++mismatches;
        ADD_FAILURE() << shape.rows << " x " << shape.columns << ", column "
                      << column << ": " << column_mean(column) << " instead of "
                      << expected;
      }
    }
  }
}

// Growth that fails leaves nullptr and the stored values intact; a failed
// doubling falls back to a smaller block.
TEST_F(TablesTest, GrowthFailureGivesNullAndKeepsTheValues) {
  begin_tables(1);
  *weight_slot(1) = 1.0;
  runtime_fail_allocations_for_testing(2);
  EXPECT_EQ(value_slot(1, 1), nullptr) << "first block";
  runtime_fail_allocations_for_testing(0);

  // Fill rows until one needs a larger block: the failure injection counts
  // calls, so a failing slot shows where the tables grow.
  int32_t row = 1;
  for (;; ++row) {
    *weight_slot(row) = 1.0;
    runtime_fail_allocations_for_testing(row == 1 ? 0 : 2);
    double* slot = value_slot(row, 1);
    runtime_fail_allocations_for_testing(0);
    if (slot == nullptr) break;
    *slot = row;
    weight_value(row, 1);
    add_row_weight(row);
    ASSERT_LT(row, 1 << 20) << "the tables never grew";
  }
  EXPECT_GT(row, 2);
  runtime_fail_allocations_for_testing(1);
  double* slot = value_slot(row, 1);
  runtime_fail_allocations_for_testing(0);
  ASSERT_NE(slot, nullptr) << "the smaller block after a failed doubling";
  *slot = row;
  weight_value(row, 1);
  add_row_weight(row);
  compute_column_means(row, 1);
  // The mean of 1 .. row with equal weights: every stored value survived.
  EXPECT_DOUBLE_EQ(column_mean(1), (row + 1) / 2.0);
}

}  // namespace
}  // namespace collect
