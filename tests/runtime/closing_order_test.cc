// The closing walk visits the units that still hold output before the
// others, so that a failing close of an input file cannot lose held result
// lines; the other units keep the order in which they were connected.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "runtime/unit_table.h"

namespace collect {
namespace {

std::vector<std::string> visits;

class ProbeUnit : public Unit {
 public:
  ProbeUnit(int unit_number, bool holding) : holding_(holding) {
    number = unit_number;
    descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  bool holds_output() const override { return holding_; }
  void write_held_output() override {
    visits.push_back("held " + std::to_string(number));
    holding_ = false;
  }

 private:
  bool holding_;
};

struct OrderCase {
  const char* name;
  std::vector<bool> holding;  // per unit, in the order of connection
  std::vector<std::string> visits;
};

class ClosingOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(ClosingOrderTest, HoldingUnitsFirstThenConnectionOrder) {
  const OrderCase& c = GetParam();
  visits.clear();
  std::vector<std::unique_ptr<ProbeUnit>> units;
  for (size_t i = 0; i < c.holding.size(); ++i) {
    units.push_back(
        std::make_unique<ProbeUnit>(static_cast<int>(i + 1), c.holding[i]));
    register_unit(units.back().get());
  }
  end_of_run_closing();
  EXPECT_EQ(visits, c.visits);
  for (const auto& unit : units) EXPECT_EQ(unit->descriptor, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, ClosingOrderTest,
    ::testing::Values(OrderCase{"NoneHolds",
                                {false, false, false},
                                {"held 1", "held 2", "held 3"}},
                      OrderCase{"LastConnectedHolds",
                                {false, false, true},
                                {"held 3", "held 1", "held 2"}},
                      OrderCase{"TwoHold",
                                {false, true, false, true},
                                {"held 2", "held 4", "held 1", "held 3"}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace collect
