#include <cmath>
#include <thread>

#include "WorkerFixture.h"
#include "platform/Faults.h"
#include "workers/Whetstone.h"

namespace {

TEST(WhetstoneFunctions, AgreeWithTheLibrary) {
  using namespace whetstone;
  EXPECT_NEAR(double(Sin(0.5L)), std::sin(0.5), 1e-15);
  EXPECT_NEAR(double(Cos(0.5L)), std::cos(0.5), 1e-15);
  EXPECT_NEAR(double(ArcTan(0.7L)), std::atan(0.7), 1e-15);
  EXPECT_NEAR(double(ArcTan(-3.0L)), std::atan(-3.0), 1e-15);
  EXPECT_NEAR(double(Exp(1.0L)), std::exp(1.0), 1e-15);
  EXPECT_NEAR(double(Exp(-2.5L)), std::exp(-2.5), 1e-15);
  EXPECT_NEAR(double(Exp(10.25L)), std::exp(10.25), 1e-10);
  EXPECT_NEAR(double(Ln(2.0L)), std::log(2.0), 1e-15);
  EXPECT_NEAR(double(Ln(0.75L)), std::log(0.75), 1e-15);
  EXPECT_NEAR(double(Sqrt(2.0L)), std::sqrt(2.0), 1e-15);
  // Outside the range the processor accepts (|x| >= 2^63): 0.
  EXPECT_EQ(double(Sin(1e30L)), 0.0);
  EXPECT_EQ(double(Cos(-1e30L)), 0.0);
}

TEST(WhetstoneBenchmark, EndState) {
  std::thread([] {
    platform::ArmFloatingPoint();  // the benchmark runs with the traps on, as in a worker
    whetstone::Benchmark();
    platform::DisarmFloatingPoint();
  }).join();
  using namespace whetstone;
  EXPECT_EQ(J, 2);
  EXPECT_EQ(K, 3);
  EXPECT_EQ(L, 3);
  EXPECT_EQ(E1[1], 3.0);
  EXPECT_EQ(E1[2], 2.0);
  EXPECT_EQ(E1[3], 3.0);
  EXPECT_NEAR(X, 0.8347, 0.0001);
  EXPECT_EQ(I, 10);
  EXPECT_EQ(II, 200);
  EXPECT_EQ(N8, 8990);
  EXPECT_EQ(PassCounter, 6);
  EXPECT_TRUE(std::isfinite(E1[4]));
  EXPECT_TRUE(std::isfinite(Y));
  EXPECT_TRUE(std::isfinite(Z));
}

class Whetstone : public WorkerTest {};

TEST_F(Whetstone, OnePassReportsMWips) {
  RunOnePass<TWhetstone>();
  ASSERT_EQ(host.Changes().size(), 1u);
  EXPECT_GT(std::stod(host.Field(4)), 0.0);
  EXPECT_TRUE(host.Faults().empty());
}

TEST_F(Whetstone, AStopDoesNotShortenTheRunAndChangesNoField) {
  TestHalted.store(true);
  whetstone::J = 77;
  RunOnePass<TWhetstone>();
  EXPECT_EQ(whetstone::J, 2);  // the whole benchmark ran
  EXPECT_GT(ResultCell(4).load(), 0.0);  // TestHalted is not in its formula
  EXPECT_TRUE(host.Changes().empty());
}

}  // namespace
