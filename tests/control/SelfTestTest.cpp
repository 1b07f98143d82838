// The self-test catches every injected fault kind in every test on a sound build, and its matrix
// says which cells were missed.

#include <gtest/gtest.h>

#include "control/SelfTest.h"
#include "platform/Drives.h"
#include "platform/Files.h"
#include "support/TempDir.h"
#include "workers/ResultCheck.h"
#include "workers/TestState.h"

namespace {

TEST(SelfTest, CatchesEveryKindInEveryTestAndGivesTheStateBack) {
  TempDir dir;
  const std::string drives = AimDrivesAt(dir);
  platform::OverrideProgramFolder(dir.Sub("program").string());
  SetResultChecking(false);
  const SelfTestMatrix matrix = RunSelfTest();
  ASSERT_EQ(matrix.kinds.size(), 8u);
  EXPECT_EQ(matrix.tests, (std::vector<std::string>{"TPeripherals", "TCache", "TQuickSort", "TWhetstone", "TFibonacci",
                                                     "TPrime", "TCPUWarmer", "TMemory", "TVector"}));
  for (std::size_t row = 0; row < matrix.kinds.size(); ++row)
    for (std::size_t column = 0; column < matrix.tests.size(); ++column)
      EXPECT_TRUE(matrix.caught[row][column]) << KindName(matrix.kinds[row]) << " in " << matrix.tests[column];
  EXPECT_TRUE(matrix.AllCaught());
  EXPECT_FALSE(ResultChecking());
  EXPECT_FALSE(TestHalted.load());
  EXPECT_EQ(RunningThreads.load(), 0);
  platform::OverrideProgramFolder("");
}

TEST(SelfTest, MatrixLinesShowEachCellAndTheVerdict) {
  SelfTestMatrix matrix;
  matrix.kinds = {InjectedKind::NullWrite, InjectedKind::Abort};
  matrix.tests = {"TPrime", "TCache"};
  matrix.caught = {{true, true}, {true, false}};
  EXPECT_FALSE(matrix.AllCaught());
  const std::vector<std::string> lines = matrix.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[0].find("TPrime"), std::string::npos);
  EXPECT_EQ(lines[1].rfind("null write", 0), 0u);
  EXPECT_EQ(lines[2].rfind("abort", 0), 0u);
  EXPECT_NE(lines[2].find("caught"), std::string::npos);
  EXPECT_NE(lines[2].find("MISSED"), std::string::npos);
  EXPECT_EQ(lines[3], "Some injected faults were MISSED.");
  matrix.caught[1][1] = true;
  EXPECT_EQ(matrix.Lines().back(), "Every injected fault was caught.");
}

}  // namespace
