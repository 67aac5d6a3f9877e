// The column count of the driver: nn + np as a 32-bit sum that wraps.
#include "collect/driver.h"

#include <cstdint>
#include <limits>
#include <vector>

#include "gtest/gtest.h"

namespace collect {
namespace {

TEST(DriverTest, ColumnCountWrapsAroundLikeA32BitSum) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    int32_t nn;
    int32_t np;
    int32_t columns;
  };
  const std::vector<Case> cases = {
      {1, 1, 2},       {2, -2, 0},          {-1, 3, 2},       {0, 0, 0},
      {kMax, 1, kMin}, {kMax, 2, kMin + 1}, {kMin, -1, kMax}, {kMax, kMax, -2},
      {kMin, kMin, 0}, {200, 1, 201},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(column_count(c.nn, c.np), c.columns) << c.nn << " + " << c.np;
  }
}

}  // namespace
}  // namespace collect
