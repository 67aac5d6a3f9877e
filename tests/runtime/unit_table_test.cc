// The closing walk over the connected units: what it does to each unit, in
// which order, and that it happens once.
#include "runtime/unit_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "runtime/probe_run.h"

namespace collect {
namespace {

using probe::Environment;
using probe::FileSnapshot;
using probe::RunResult;
using probe::TempDir;

// The log the tests compare. The units share one list, so it also shows how calls to different
// units interleave; SetUp empties it before each test.
std::vector<std::string> events;

// Both overrides only append a line to `events`, so the order of the lines is the order of the
// calls. The tests register the address of a local object, so the walk has to run before that
// object goes out of scope.
class RecordingUnit : public Unit {
 public:
  RecordingUnit(int unit_number, int fd) {
    number = unit_number;
    descriptor = fd;
  }
  void write_held_output() override {
    // The descriptor must still be open while the output is written.
    events.push_back("held " + std::to_string(number) +
                     (descriptor_open() ? " open" : " closed"));
  }
  void release() override {
    events.push_back("release " + std::to_string(number));
  }

 private:
  // F_GETFD only reads the descriptor's flags, so asking changes nothing. It fails for a number
  // that is not open, and for -1 as well, which is why units made with -1 log "closed".
  bool descriptor_open() const { return fcntl(descriptor, F_GETFD) != -1; }
};

bool is_open(int fd) { return fcntl(fd, F_GETFD) != -1; }

int open_for_reading(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY);
  // A failed open gives -1 and is caught here too. The floor of 3 keeps the unit off the standard
  // descriptors, which the walk is expected to leave open.
  EXPECT_GE(fd, 3) << path;
  return fd;
}

class UnitTableTest : public ::testing::Test {
 protected:
  // Every test walks the units it registered, so the table starts empty.
  void SetUp() override { events.clear(); }
};

TEST_F(UnitTableTest, WalkVisitsUnitsInOrderAndClosesTheirFiles) {
  TempDir dir;
  dir.write("control", "1 2 3\n");
  dir.write("data", "7\n");
  FileSnapshot control_before = FileSnapshot::of(dir.file("control"));
  FileSnapshot data_before = FileSnapshot::of(dir.file("data"));
  RecordingUnit control(333, open_for_reading(dir.file("control")));
  RecordingUnit data(1000, open_for_reading(dir.file("data")));
  // Copied first because the walk sets `descriptor` to -1; afterwards the unit could no longer
  // tell which descriptor to test.
  int control_fd = control.descriptor;
  int data_fd = data.descriptor;
  register_unit(&control);
  register_unit(&data);

  end_of_run_closing();

  // Unit 333 is finished before unit 1000 is begun, and within a unit the output is written before
  // the release. "open" shows that the close comes after the writing.
  EXPECT_EQ(events,
            (std::vector<std::string>{"held 333 open", "release 333",
                                      "held 1000 open", "release 1000"}));
  EXPECT_FALSE(is_open(control_fd));
  EXPECT_FALSE(is_open(data_fd));
  EXPECT_EQ(control.descriptor, -1);
  EXPECT_TRUE(FileSnapshot::of(dir.file("control")) == control_before);
  EXPECT_TRUE(FileSnapshot::of(dir.file("data")) == data_before);
}

TEST_F(UnitTableTest, StandardDescriptorsStayOpen) {
  // Descriptors 1 and 2 are the test process's own, so closing them would cut off its output. Both
  // units still get both calls; only the close is left out, and `descriptor` keeps its 1.
  RecordingUnit output(kOutputUnitNumber, 1);
  RecordingUnit error_unit(0, 2);
  register_unit(&output);
  register_unit(&error_unit);
  end_of_run_closing();
  EXPECT_TRUE(is_open(1));
  EXPECT_TRUE(is_open(2));
  EXPECT_EQ(output.descriptor, 1);
  EXPECT_EQ(events, (std::vector<std::string>{"held -1 open", "release -1",
                                              "held 0 open", "release 0"}));
}

TEST_F(UnitTableTest, UnitWithoutDescriptorIsStillVisited) {
  RecordingUnit unopened(7, -1);
  register_unit(&unopened);
  end_of_run_closing();
  EXPECT_EQ(events, (std::vector<std::string>{"held 7 closed", "release 7"}));
}

TEST_F(UnitTableTest, WalkHappensOnce) {
  RecordingUnit unit(5, -1);
  register_unit(&unit);
  end_of_run_closing();
  end_of_run_closing();
  EXPECT_EQ(events, (std::vector<std::string>{"held 5 closed", "release 5"}));
}

TEST_F(UnitTableTest, UnitRegisteredTwiceIsVisitedOnce) {
  RecordingUnit unit(5, -1);
  register_unit(&unit);
  register_unit(&unit);
  end_of_run_closing();
  EXPECT_EQ(events, (std::vector<std::string>{"held 5 closed", "release 5"}));
}

TEST_F(UnitTableTest, NothingRegisteredNothingVisited) {
  // SetUp clears only the log, so this also depends on earlier tests having walked what they
  // registered.
  end_of_run_closing();
  EXPECT_TRUE(events.empty());
}

// The cases that end the process run in a probe of their own.
struct ClosingCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string how_it_ended;
  std::string err;
  std::string out;
};

class ClosingExitTest : public ::testing::TestWithParam<ClosingCase> {};

// Output and error are compared whole, so a missing line shows where the walk stopped. In the
// first case unit 5 logs both lines, unit 6 logs "held 6", then closing 77 fails and the run ends
// with status 28: no "release 6", and nothing for unit 7.
TEST_P(ClosingExitTest, EndsAsExpected) {
  const ClosingCase& c = GetParam();
  TempDir dir;
  RunResult run =
      probe::run_diagnostic_probe(dir, c.arguments, {probe::kNoListing});
  EXPECT_EQ(run.how_it_ended(), c.how_it_ended);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.out, c.out);
}

// Descriptor 77 is not open in the probe, so closing it fails.
const ClosingCase kClosingCases[] = {
    {"FailingCloseIsMessage28AndStopsTheWalk",
     {"unit", "5", "-1", "a", "unit", "6", "77", "/x/data", "unit", "7", "-1",
      "c", "closing"},
     "status 28",
     "forrtl: severe (28): CLOSE error, unit 6, file /x/data\n",
     "held 5\nrelease 5\nheld 6\n"},
    {"FailingCloseOfUnnamedUnit",
     {"unit", "6", "77", "-", "closing"},
     "status 28",
     "forrtl: severe (28): CLOSE error, unit 6, file \"Unknown\"\n",
     "held 6\n"},
    {"SevereDiagnosticClosesEveryUnit",
     {"unit", "5", "-1", "a", "unit", "6", "-1", "b", "report2", "24", "1000",
      "b"},
     "status 24",
     "forrtl: severe (24): end-of-file during read, unit 1000, file b\n",
     "held 5\nrelease 5\nheld 6\nrelease 6\n"},
    {"WarningDoesNotClose",
     {"unit", "5", "-1", "a", "report", "96"},
     "status 0",
     "forrtl: warning (96): FOR_FMT_TERMINATOR environment variable has "
     "erroneous syntax and was ignored\n",
     "returned 96\nend\n"},
    {"FailureWhileWritingHeldOutputDoesNotWalkAgain",
     {"failing-unit", "8", "out.txt", "unit", "9", "-1", "x", "report2", "24",
      "1000", "data"},
     "status 38",
     "forrtl: severe (24): end-of-file during read, unit 1000, file data\n"
     "forrtl: No space left on device\n"
     "forrtl: severe (38): error during write, unit 8, file out.txt\n",
     "held 8\n"},
    {"StandardOutputUnitLeavesDescriptorOneOpen",
     {"unit", "-1", "1", "stdout", "closing", "closing"},
     "status 0",
     "",
     "held -1\nrelease -1\nclosed\nclosed\nend\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClosingExitTest,
                         ::testing::ValuesIn(kClosingCases),
                         [](const ::testing::TestParamInfo<ClosingCase>& info) {
                           // GoogleTest builds the test's name from this, so the names must be
                           // unique and hold only letters, digits and underscores.
                           return info.param.name;
                         });

TEST(ClosingInputFileTest, SevereEndLeavesInputFileUnchanged) {
  TempDir dir;
  dir.write("fort.333", "3 1 1\n");
  FileSnapshot before = FileSnapshot::of(dir.file("fort.333"));
  // The path is given twice: to open unit 333, and as the file named in the diagnostic. The
  // expected output proves that the unit was walked before the snapshots are compared.
  RunResult run = probe::run_diagnostic_probe(
      dir,
      {"open-unit", "333", dir.file("fort.333"), "report2", "24", "333",
       dir.file("fort.333")},
      {probe::kNoListing});
  EXPECT_EQ(run.how_it_ended(), "status 24");
  EXPECT_EQ(run.out, "held 333\nrelease 333\n");
  EXPECT_TRUE(FileSnapshot::of(dir.file("fort.333")) == before);
}

}  // namespace
}  // namespace collect
