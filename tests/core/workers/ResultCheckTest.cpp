// Checked results: the known answers are right (derived again here a second way), a clean pass
// with checking on reports nothing, and a pass that computes a wrong answer halts with a
// wrong-result fault, while with checking off it behaves as before.

#include <algorithm>
#include <cmath>
#include <ctime>
#include <thread>
#include <utility>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "WorkerFixture.h"
#include "core/platform/Faults.h"
#include "core/workers/CPUWarmer.h"
#include "core/workers/Cache.h"
#include "core/workers/Fibonacci.h"
#include "core/workers/Peripherals.h"
#include "core/workers/Prime.h"
#include "core/workers/QuickSort.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/Whetstone.h"

namespace {

class ResultCheckTest : public WorkerTest {
 public:
  void SetUp() override {
    WorkerTest::SetUp();
    SetResultChecking(true);
  }
  void TearDown() override {
    SetResultChecking(false);
    WorkerTest::TearDown();
  }
};

std::vector<std::string> SortedList() {
  std::atomic<bool> running{false};
  std::vector<std::string> list;
  TQuickSort::BuildList(list, running);
  std::sort(list.begin(), list.end());
  return list;
}

std::string WrongResultText(const std::function<void()>& check) {
  try {
    check();
  } catch (const WrongResultError& error) {
    return error.what();
  }
  return {};
}

TEST(SortedListCheck, AcceptsTheListSortedByTheLibraryAndNamesEachKindOfDamage) {
  const std::vector<std::string> sorted = SortedList();
  EXPECT_EQ(WrongResultText([&] { TQuickSort::CheckSorted(sorted); }), "");

  struct Damage {
    const char* name;
    std::function<void(std::vector<std::string>&)> apply;
    const char* text;
  };
  const Damage damages[] = {
      {"neighbours that differ in their first 8 bytes swapped",
       [](auto& l) {
         std::size_t i = 101;
         while (l[i - 1].substr(0, 8) == l[i].substr(0, 8)) ++i;
         std::swap(l[i - 1], l[i]);
       },
       "sorted list order at index 1"},
      {"a string lost", [](auto& l) { l.pop_back(); }, "sorted list size: expected 23454, found 23453"},
      {"one byte changed in place", [](auto& l) { l[5000][0] ^= 0x40; }, ""},
      {"the last string changed in place", [](auto& l) { l.back()[0] ^= 0x40; }, ""},
      {"a string duplicated over its neighbour", [](auto& l) { l[7000] = l[7001]; }, "sorted list checksum: expected 0x"},
      {"neighbours that agree in their first 8 bytes swapped",
       [](auto& l) {
         std::size_t i = 1;
         while (l[i - 1].substr(0, 8) != l[i].substr(0, 8)) ++i;
         std::swap(l[i - 1], l[i]);
       },
       "sorted list checksum: expected 0x"},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::vector<std::string> list = sorted;
    damage.apply(list);
    const std::string text = WrongResultText([&] { TQuickSort::CheckSorted(list); });
    EXPECT_NE(text, "");
    EXPECT_NE(text.find(damage.text), std::string::npos) << text;
  }
}

// The checksum stands for the order only because it tells every string from every other.
TEST(SortedListCheck, EveryDifferentStringDiffersInItsSizeOrItsFirst24Bytes) {
  std::vector<std::string> list = SortedList();
  list.erase(std::unique(list.begin(), list.end()), list.end());
  std::vector<std::pair<std::size_t, std::string>> fingerprints;
  for (const std::string& text : list) fingerprints.emplace_back(text.size(), text.substr(0, 24));
  std::sort(fingerprints.begin(), fingerprints.end());
  EXPECT_EQ(std::adjacent_find(fingerprints.begin(), fingerprints.end()), fingerprints.end());
}

TEST(PrimeFlagsCheck, AcceptsTheSieveOfEratosthenesAndRejectsOneWrongFlag) {
  volatile std::uint8_t flags[TPrime::Top + 1] = {};
  for (int k = 2; k <= TPrime::Top; ++k) flags[k] = 1;
  for (int i = 2; i * i <= TPrime::Top; ++i)
    if (flags[i])
      for (int j = i * i; j <= TPrime::Top; j += i) flags[j] = 0;
  EXPECT_EQ(WrongResultText([&] { TPrime::CheckFlags(flags); }), "");

  for (int k : {2, 3997, 3999, 4000}) {  // a prime lost, a composite kept, the last word's edge
    SCOPED_TRACE(k);
    flags[k] = flags[k] ^ 1;
    EXPECT_NE(WrongResultText([&] { TPrime::CheckFlags(flags); }).find("number of primes up to 4000: expected 550"),
              std::string::npos);
    flags[k] = flags[k] ^ 1;
  }
  flags[2] = 0;  // one prime moved: the count stays, the checksum sees it
  flags[4000] = 1;
  EXPECT_NE(WrongResultText([&] { TPrime::CheckFlags(flags); }).find("prime flags checksum"), std::string::npos);
}

TEST(HeatLoadCheck, ClosedFormFollowsTheSumStepByStep) {
  for (std::int32_t limit : {1, 2, 3, 1000}) {
    SCOPED_TRACE(limit);
    std::atomic<bool> halted{false};
    std::int64_t steps = 0;
    std::int64_t mismatches = 0;
    const std::function<void(std::int32_t)> visit = [&](std::int32_t sum) {
      ++steps;
      if (sum != TCPUWarmer::SumAfter(steps, limit)) ++mismatches;
      if (steps == 20 * limit + 7) halted.store(true);
    };
    TCPUWarmer::Warm(limit, halted, &visit);
    EXPECT_EQ(mismatches, 0);
  }
}

TEST(GrowthSizesCheck, MatchesTheStringsGrownByHand) {
  for (std::int32_t r : {0, 9, 90, 999}) {
    SCOPED_TRACE(r);
    std::string A = "78kyjh";
    std::string B = std::string("NHYrfes") + '\xA4' + "FxgH/";
    for (std::int32_t i = 1; i <= 11; ++i) {
      A = B + A + std::to_string(r + i);
      B = A + std::to_string(r ^ i) + B;
    }
    EXPECT_EQ(TCache::GrowthSizes(r), std::make_pair(A.size(), B.size()));
  }
}

// The cache test's numbers computed a second way: the loop of MixStep without its strings,
// which the numbers never read.
TCache::MixState NumbersAlone(std::int32_t r) {
  const auto fold = [](double v, std::int64_t m) { return v - std::trunc(v) + double(std::llrint(v) % m); };
  TCache::MixState m{787, 46, 41, 7, 0.4324324, 32.432535, {}, {}};
  for (std::int32_t i = 1; i <= r % 10 + 200; ++i) {
    const std::int32_t a = i + m.a - r;
    const std::int32_t b = (m.b + a) ^ r;
    const std::uint32_t c = (m.c ^ std::uint32_t(r)) << (i % 32);
    const std::uint32_t d = (c >> (m.d % 32)) + std::uint32_t(i);
    const double X = m.X / i * (r ^ i);
    const double Y = (1.0 / i + m.Y) - i;
    // MixStep swaps each number with its partner before it reduces them.
    m.a = b % 2345, m.b = a % 2367, m.c = d % 7342, m.d = c % 3525;
    m.X = fold(Y, 3213), m.Y = fold(X, 1462);
  }
  return m;
}

TEST(CacheMixCheck, EveryKnownChecksumIsThatOfTheNumbersComputedWithoutTheStrings) {
  for (std::int32_t r = 0; r < 1000; ++r) {
    SCOPED_TRACE(r);
    ASSERT_EQ(TCache::KnownMixChecksum(r), TCache::MixChecksum(NumbersAlone(r)));
  }
  std::atomic<bool> running{false};
  EXPECT_EQ(TCache::MixChecksum(TCache::Mix(617, running)), TCache::KnownMixChecksum(617));
}

TEST(FibonacciCheck, DeepestPairHoldsTheFortiethAndFortyFirstNumbers) {
  std::atomic<bool> running{false};
  const TFibonacci::ChainCount count = TFibonacci::CountChains(1, running);
  EXPECT_EQ(TFibonacci::Pair(count.deepestA, count.deepestB), TFibonacci::DeepestPair);
  std::uint64_t a = 1, b = 1;  // F1, F2
  for (int n = 1; n < 40; ++n) b = std::exchange(a, b) + b;
  EXPECT_EQ(TFibonacci::DeepestPair, (a << 32) | b);
}

using EndStateFindings = std::vector<std::pair<std::string, std::string>>;  // variable, fault text

// The sanitizers' null check misreads this file's reach into another file's thread-local
// variables (through their access wrappers) as loads of null pointers, so it is off for these two.
template <class T>
__attribute__((no_sanitize("null"))) void FindWithWrongValue(EndStateFindings& found, const std::string& name,
                                                               volatile T& variable, T changed) {
  const T kept = variable;
  variable = changed;
  found.emplace_back(name, WrongResultText([] { whetstone::CheckEndState(); }));
  variable = kept;
}

// On the thread that ran the benchmark, whose end state the variables hold.
__attribute__((no_sanitize("null"))) void FindEachWrongEndState(EndStateFindings& found) {
  platform::ArmFloatingPoint();
  (void)whetstone::Benchmark();
  platform::DisarmFloatingPoint();
  whetstone::Variables& v = whetstone::ThreadVariables();
  FindWithWrongValue<std::int32_t>(found, "J", v.J, v.J + 1);
  FindWithWrongValue<std::int32_t>(found, "K", v.K, v.K + 1);
  FindWithWrongValue<std::int32_t>(found, "L", v.L, v.L + 1);
  for (int k = 1; k <= 4; ++k)
    FindWithWrongValue<double>(found, "E1[" + std::to_string(k) + "]", v.E1[k],
                               std::nextafter(v.E1[k], 10.0));
  FindWithWrongValue<double>(found, "X", v.X, std::nextafter(v.X, 10.0));
  found.emplace_back("none", WrongResultText([] { whetstone::CheckEndState(); }));
}

// The end state's check looks at each of its variables: a wrong value in any one of them, the
// last of E1 and X included, is found and named.
TEST(WhetstoneEndStateCheck, AWrongValueInEachVariableIsFoundAndNamed) {
  EndStateFindings found;
  std::thread(FindEachWrongEndState, std::ref(found)).join();
  ASSERT_EQ(found.size(), 9u);
  for (std::size_t i = 0; i + 1 < found.size(); ++i) {
    SCOPED_TRACE(found[i].first);
    const std::string& text = found[i].second;
    const std::string subject = "Whetstone end state " + found[i].first;
    EXPECT_TRUE(text.starts_with(subject + ":") || text.starts_with(subject + " (")) << text;
  }
  EXPECT_EQ(found.back().second, "") << "the sound end state";
}

// The cache test's checksum covers each of its numbers, the last one included.
TEST(CacheMixCheck, EachNumberOfTheStateEntersTheChecksum) {
  std::atomic<bool> running{false};
  const TCache::MixState sound = TCache::Mix(617, running);
  const std::uint64_t known = TCache::KnownMixChecksum(617);
  const std::function<void(TCache::MixState&)> changes[] = {
      [](auto& m) { m.a ^= 1; }, [](auto& m) { m.b ^= 1; }, [](auto& m) { m.c ^= 1; },
      [](auto& m) { m.d ^= 1; }, [](auto& m) { m.X = std::nextafter(m.X, 1e9); },
      [](auto& m) { m.Y = std::nextafter(m.Y, 1e9); }};
  for (std::size_t i = 0; i < std::size(changes); ++i) {
    SCOPED_TRACE(i);
    TCache::MixState changed = sound;
    changes[i](changed);
    EXPECT_NE(TCache::MixChecksum(changed), known);
  }
}

// Every test's pass, with checking on, on a sound machine: no fault.
template <class W>
void ExpectCleanPass(ResultCheckTest& test) {
  test.RunOnePass<W>();
  EXPECT_TRUE(test.host.Faults().empty()) << W().ClassName() << ": " << test.host.Faults()[0].text;
}

TEST_F(ResultCheckTest, EveryTestPassesItsOwnCheckOnASoundMachine) {
  ExpectCleanPass<TPeripherals>(*this);
  ExpectCleanPass<TCache>(*this);
  ExpectCleanPass<TQuickSort>(*this);
  ExpectCleanPass<TWhetstone>(*this);
  ExpectCleanPass<TFibonacci>(*this);
  ExpectCleanPass<TPrime>(*this);
}

TEST_F(ResultCheckTest, HeatLoadRunsPastSeveralChecksWithoutAFault) {
  RunningThreads.fetch_add(1);
  TThread::Create<TCPUWarmer>();
  // A second of the load's own processor time holds many checks' worth of steps (one check per
  // 4 Mi steps), however busy the machine is; then Stop, unless a check has halted it first.
  const std::clock_t start = std::clock();
  while (!TestHalted.load() && std::clock() - start < CLOCKS_PER_SEC)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  TestHalted.store(true);
  ASSERT_TRUE(WaitForWorkerThreads(std::chrono::seconds(60)));
  EXPECT_TRUE(host.Faults().empty());
}

// A wrong answer injected into a pass: a wrong-result fault naming what was expected and what
// came, with checking on; nothing with checking off.
template <class W>
void ExpectWrongResultCaughtOnlyWhenChecking(ResultCheckTest& test, FaultSite site) {
  const char* name = W().ClassName();
  SCOPED_TRACE(name);
  for (bool checking : {true, false}) {
    SetResultChecking(checking);
    TestHalted.store(false);
    const std::size_t before = test.host.Faults().size();
    InjectFault(name, &workers::InjectWrongResult, site);
    test.RunOnePass<W>();
    std::vector<FakeHost::Fault> faults = test.host.Faults();
    faults.erase(faults.begin(), faults.begin() + std::ptrdiff_t(before));
    if (!checking) {
      EXPECT_TRUE(faults.empty());
      continue;
    }
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].module, name);
    EXPECT_EQ(faults[0].kind, FaultKind::WrongResult);
    EXPECT_NE(faults[0].text.find(": expected "), std::string::npos) << faults[0].text;
    EXPECT_NE(faults[0].text.find(", found "), std::string::npos) << faults[0].text;
  }
}

TEST_F(ResultCheckTest, AWrongAnswerHaltsEveryTestOnlyWhileChecking) {
  ExpectWrongResultCaughtOnlyWhenChecking<TPeripherals>(*this, FaultSite::Unprotected);
  ExpectWrongResultCaughtOnlyWhenChecking<TCache>(*this, FaultSite::ProtectedPart);
  ExpectWrongResultCaughtOnlyWhenChecking<TQuickSort>(*this, FaultSite::ProtectedPart);
  ExpectWrongResultCaughtOnlyWhenChecking<TWhetstone>(*this, FaultSite::ProtectedPart);
  ExpectWrongResultCaughtOnlyWhenChecking<TFibonacci>(*this, FaultSite::ProtectedPart);
  ExpectWrongResultCaughtOnlyWhenChecking<TPrime>(*this, FaultSite::ProtectedPart);
}

}  // namespace
