#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>
#include <vector>
#include <thread>

#include "WorkerFixture.h"
#include "core/platform/Faults.h"
#include "core/workers/Whetstone.h"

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

// What the variables hold after each module of the first repetition, and how many times the
// last module ran.
struct ModuleSnapshot {
  int module = 0;
  double E1[5] = {};
  std::int32_t J = 0, K = 0, L = 0;
  double X = 0, Y = 0, Z = 0, X1 = 0, X2 = 0, X3 = 0, X4 = 0, Y1 = 0;
};
std::vector<ModuleSnapshot> firstRepetition;
int lastModuleRuns = 0;

void Record(int module) {
  const whetstone::Variables& v = whetstone::ThreadVariables();
  if (module == 11) ++lastModuleRuns;
  if (lastModuleRuns > (module == 11 ? 1 : 0)) return;
  ModuleSnapshot s;
  s.module = module;
  for (int k = 1; k <= 4; ++k) s.E1[k] = v.E1[k];
  s.J = v.J, s.K = v.K, s.L = v.L;
  s.X = v.X, s.Y = v.Y, s.Z = v.Z, s.X1 = v.X1, s.X2 = v.X2, s.X3 = v.X3, s.X4 = v.X4, s.Y1 = v.Y1;
  firstRepetition.push_back(s);
}

// Known answers from a second implementation of the modules in extended precision. Modules 7
// and 11 use the processor's functions, which may differ from a library's in the last bits.
TEST(WhetstoneBenchmark, EveryModuleLeavesItsKnownValuesInEveryOneOfTheRepetitions) {
  std::int32_t repetitions = 0;
  ModuleSnapshot end;  // the variables are the benchmark thread's own: taken there
  std::int32_t I = 0, N8 = 0, PassCounter = 0;
  std::thread([&] {
    platform::ArmFloatingPoint();  // the benchmark runs with the traps on, as in a worker
    repetitions = whetstone::Benchmark(&Record);
    platform::DisarmFloatingPoint();
    const whetstone::Variables& v = whetstone::ThreadVariables();
    I = v.I, N8 = v.N8, PassCounter = v.PassCounter;
    end.J = v.J, end.K = v.K, end.L = v.L;
    end.E1[1] = v.E1[1];
    end.X = v.X;
  }).join();
  EXPECT_EQ(repetitions, 200);
  EXPECT_EQ(lastModuleRuns, 200);
  EXPECT_EQ(I, 10);
  EXPECT_EQ(N8, 8990);
  EXPECT_EQ(PassCounter, 6);

  const std::vector<int> order = {1, 2, 3, 4, 6, 7, 8, 9, 10, 11};
  ASSERT_EQ(firstRepetition.size(), order.size());
  const auto at = [&](int module) {
    const auto i = std::find(order.begin(), order.end(), module) - order.begin();
    EXPECT_EQ(firstRepetition[std::size_t(i)].module, module);
    return firstRepetition[std::size_t(i)];
  };
  const auto expectE1 = [](const ModuleSnapshot& s, std::array<double, 4> e) {
    for (int k = 1; k <= 4; ++k) EXPECT_DOUBLE_EQ(s.E1[k], e[std::size_t(k - 1)]) << "module " << s.module << ", E1[" << k << "]";
  };
  const ModuleSnapshot m1 = at(1);  // its loop never runs (N1 = 0)
  EXPECT_EQ(m1.X1, 1.0);
  EXPECT_EQ(m1.X2, -1.0);
  EXPECT_EQ(m1.X3, -1.0);
  EXPECT_EQ(m1.X4, -1.0);
  expectE1(at(2), {-0.068342198629951459, -0.46263765626356862, -0.72971838784369092, -1.1239790700461287});
  expectE1(at(3), {-0.055336452591791659, -0.4474365627547478, -0.71097338928518283, -1.103098056925605});
  EXPECT_EQ(at(4).J, 1);  // 3450 rounds of the jumps
  const ModuleSnapshot m6 = at(6);
  EXPECT_EQ(std::tie(m6.J, m6.K, m6.L), std::make_tuple(1, 2, 3));
  expectE1(m6, {6.0, 6.0, -0.71097338928518283, -1.103098056925605});
  const ModuleSnapshot m7 = at(7);
  EXPECT_NEAR(m7.X, 0.49040731615904654, 1e-13);
  EXPECT_NEAR(m7.Y, 0.49039249795610118, 1e-13);
  const ModuleSnapshot m8 = at(8);
  EXPECT_DOUBLE_EQ(m8.Z, 0.99993750062499998);
  EXPECT_DOUBLE_EQ(m8.X1, 0.99995000000000001);
  EXPECT_DOUBLE_EQ(m8.Y1, 0.99992500125000006);
  EXPECT_EQ(std::tie(m8.X, m8.Y), std::make_tuple(1.0, 1.0));
  expectE1(at(9), {3.0, 2.0, 3.0, -1.103098056925605});  // 6160 calls of P0 from 1, 2, 3
  const ModuleSnapshot m10 = at(10);
  EXPECT_EQ(std::tie(m10.J, m10.K), std::make_tuple(2, 3));  // its loop never runs (N10 = 0)
  EXPECT_NEAR(at(11).X, 0.83466551951905177, 1e-13);
  // The last repetition left the same end state as the first.
  EXPECT_EQ(std::tie(end.J, end.K, end.L), std::make_tuple(2, 3, 3));
  EXPECT_EQ(end.E1[1], 3.0);
  EXPECT_NEAR(end.X, 0.8347, 0.0001);
}

class Whetstone : public WorkerTest {};

TEST_F(Whetstone, OnePassReportsMWips) {
  RunOnePass<TWhetstone>();
  EXPECT_EQ(TWhetstone::LastRunRepetitions(), 200);
  ASSERT_EQ(host.Changes().size(), 1u);
  EXPECT_GT(std::stod(host.Field(4)), 0.0);
  EXPECT_TRUE(host.Faults().empty());
}

TEST_F(Whetstone, AStopDoesNotShortenTheRunAndChangesNoField) {
  TestHalted.store(true);
  RunOnePass<TWhetstone>();
  EXPECT_EQ(TWhetstone::LastRunRepetitions(), 200);  // the whole benchmark ran
  EXPECT_GT(LastReportedResult(4), 0.0);  // TestHalted is not in its formula
  EXPECT_TRUE(host.Changes().empty());
}

}  // namespace
