// The self-test catches every injected fault kind in every test on a sound build, and its matrix
// says which cells were missed.

#include <gtest/gtest.h>

#include <iostream>
#include <iterator>
#include <sstream>

#include "core/run/SelfTest.h"
#include "core/gpu/Vulkan.h"
#include "core/platform/Drives.h"
#include "core/platform/Files.h"
#include "support/TempDir.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"

namespace {

TEST(SelfTest, CatchesEveryKindInEveryTestAndGivesTheStateBack) {
  TempDir dir;
  const std::string drives = AimDrivesAt(dir);
  platform::OverrideProgramFolder(dir.Sub("program").string());
  SetResultChecking(false);
  // Halted, as testing is while no run goes: the self-test's own runs must not leave it released.
  TestHalted.store(true);
  const SelfTestMatrix matrix = RunSelfTest();
  ASSERT_EQ(matrix.kinds.size(), 10u);
  std::vector<std::string> tests = {"TPeripherals", "TCache",     "TQuickSort", "TWhetstone", "TFibonacci",
                                    "TPrime",       "TCPUWarmer", "TMemory",    "TVector"};
  try {
    (void)gpu::Instance::Open();
    tests.insert(tests.end(), {"TGpuMemory", "TGpuCompute"});
  } catch (const gpu::Error& error) {
    std::cout << "no rows for the graphics card: " << error.what() << '\n';
  }
  EXPECT_EQ(matrix.tests, tests);
  ASSERT_EQ(matrix.caught.size(), matrix.tests.size());
  for (std::size_t test = 0; test < matrix.tests.size(); ++test)
    for (std::size_t kind = 0; kind < matrix.kinds.size(); ++kind)
      EXPECT_TRUE(matrix.caught[test][kind]) << KindName(matrix.kinds[kind]) << " in " << matrix.tests[test];
  EXPECT_TRUE(matrix.AllCaught());
  EXPECT_FALSE(ResultChecking());
  EXPECT_TRUE(TestHalted.load());
  EXPECT_EQ(RunningThreads.load(), 0);
  platform::OverrideProgramFolder("");
}

// The whole matrix in an 80-column terminal: a row per test under the kinds' short headers, the
// legend that spells the headers out, the verdict.
TEST(SelfTest, MatrixLinesFitEightyColumnsWithARowPerTestAndALegend) {
  SelfTestMatrix matrix;
  matrix.kinds = {InjectedKind::NullWrite,     InjectedKind::IntegerDivisionByZero, InjectedKind::FloatInvalid,
                  InjectedKind::FloatOverflow, InjectedKind::StackOverflow,         InjectedKind::AllocationFailure,
                  InjectedKind::Abort,         InjectedKind::WrongResult};
  matrix.tests = {"TPeripherals", "TCache", "TQuickSort", "TWhetstone", "TFibonacci",
                  "TPrime", "TCPUWarmer", "TMemory", "TVector"};
  matrix.caught.assign(matrix.tests.size(), std::vector<bool>(matrix.kinds.size(), true));
  matrix.caught[6][7] = false;  // the heat load's wrong result
  EXPECT_FALSE(matrix.AllCaught());

  const std::vector<std::string> lines = matrix.Lines();
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  ASSERT_GE(lines.size(), 1 + matrix.tests.size() + 2);
  EXPECT_EQ(lines[0], "test        null    div0    fp-inv  fp-ovf  stack   alloc   abort   wrong");
  const char* const names[] = {"peripherals", "cache", "quicksort", "whetstone", "fibonacci",
                               "prime", "heat", "memory", "vector"};
  for (std::size_t test = 0; test < matrix.tests.size(); ++test) {
    std::istringstream row(lines[1 + test]);
    const std::vector<std::string> cells{std::istream_iterator<std::string>(row), {}};
    ASSERT_EQ(cells.size(), 1 + matrix.kinds.size()) << lines[1 + test];
    EXPECT_EQ(cells[0], names[test]);
    for (std::size_t kind = 0; kind < matrix.kinds.size(); ++kind)
      EXPECT_EQ(cells[1 + kind], matrix.caught[test][kind] ? "caught" : "MISSED") << names[test] << " " << kind;
  }
  std::string legend;
  for (std::size_t line = 1 + matrix.tests.size(); line + 1 < lines.size(); ++line) legend += lines[line] + " ";
  for (InjectedKind kind : matrix.kinds)
    EXPECT_NE(legend.find(std::string(KindShortName(kind)) + ": " + KindName(kind)), std::string::npos)
        << KindName(kind) << " in " << legend;
  EXPECT_EQ(lines.back(), "Some injected faults were MISSED.");
  matrix.caught[6][7] = true;
  EXPECT_EQ(matrix.Lines().back(), "Every injected fault was caught.");
}

// More kinds than one block of columns holds go on in a second block of the same rows.
TEST(SelfTest, KindsBeyondEightyColumnsFollowInASecondBlock) {
  SelfTestMatrix matrix;
  matrix.kinds = {InjectedKind::NullWrite,     InjectedKind::IntegerDivisionByZero, InjectedKind::FloatInvalid,
                  InjectedKind::FloatOverflow, InjectedKind::StackOverflow,         InjectedKind::AllocationFailure,
                  InjectedKind::Abort,         InjectedKind::WrongResult,           InjectedKind::FaultWhileReporting,
                  InjectedKind::HungWorker};
  matrix.tests = {"TPrime", "TCPUWarmer"};
  matrix.caught = {std::vector<bool>(10, true), std::vector<bool>(10, true)};
  matrix.caught[1][9] = false;
  const std::vector<std::string> lines = matrix.Lines();
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0].substr(0, 20), "test        null    ");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "test        report  hung");
  EXPECT_EQ(lines[5], "prime       caught  caught");
  EXPECT_EQ(lines[6], "heat        caught  MISSED");
}

}  // namespace
