/*
 * Tests per-core planning and running. This covers choosing CPUs from a Topology (by default one
 * CPU per physical core, or a parsed list with its errors), naming CPUs, and building plans. It
 * also covers RunPerCore's step order, counts, stop, suspect line, exit code, table and JSON.
 * Topologies are built by hand here, and StepRunner lambdas choose each step's outcome. The last
 * tests go through PinnedRunner, once on the real machine and once with a fake current-CPU source,
 * to show that a step found off its CPU, or one that cannot be pinned, counts as a fault.
 */
#include "core/run/PerCore.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/platform/Threads.h"
#include "core/platform/WorkingMemory.h"
#include "core/workers/TestTable.h"

using namespace percore;
using platform::CoreKind;
using platform::LogicalCpu;
using platform::Topology;

namespace {

// The rows of the test table of readable names.
std::vector<const TestEntry*> Rows(std::initializer_list<const char*> names) {
  std::vector<const TestEntry*> rows;
  // Names keep their written order, so a Rows list equals a plan's tests only in that order.
  for (const char* name : names) rows.push_back(TestNamed(name));
  return rows;
}

// A 2-core virtual machine without SMT.
Topology TwoCoreVm() { return {{{0, 0, 0, CoreKind::Uniform, true}, {1, 0, 1, CoreKind::Uniform, true}}}; }

// An 8-core desktop with SMT, numbered as Linux does: CPU n and n+8 are siblings of core n.
Topology SmtDesktop() {
  Topology t;
  // cpu % 8 puts CPU 11 on core 3 beside CPU 3, so each core has the siblings n and n+8.
  for (int cpu = 0; cpu < 16; ++cpu) t.cpus.push_back({cpu, 0, cpu % 8, CoreKind::Uniform, true});
  return t;
}

// 8 performance cores with SMT (CPUs 0-15, siblings side by side), then 16 efficiency cores.
Topology Hybrid() {
  Topology t;
  // cpu / 2 puts CPUs 2k and 2k+1 on P-core k, so CPU 3 is on core 1.
  for (int cpu = 0; cpu < 16; ++cpu) t.cpus.push_back({cpu, 0, cpu / 2, CoreKind::Performance, true});
  // The E-cores' core fields run from 8 to 23, after the P-cores' 0 to 7.
  for (int cpu = 16; cpu < 32; ++cpu) t.cpus.push_back({cpu, 0, cpu - 8, CoreKind::Efficiency, true});
  return t;
}

// Four cores of which CPU 2 is offline.
Topology WithOfflineCpu() {
  // CPU 2 has core -1 and is not online. DefaultCpus skips it, and a list naming it is refused as
  // offline.
  return {{{0, 0, 0, CoreKind::Uniform, true},
           {1, 0, 1, CoreKind::Uniform, true},
           {2, 0, -1, CoreKind::Uniform, false},
           {3, 0, 3, CoreKind::Uniform, true}}};
}

// Reduces CPUs to their numbers in order, so expectations compare as plain int vectors.
std::vector<int> Numbers(const std::vector<LogicalCpu>& cpus) {
  std::vector<int> numbers;
  for (const LogicalCpu& cpu : cpus) numbers.push_back(cpu.cpu);
  return numbers;
}

// Inclusive at both ends: Range(0, 7) is the eight numbers 0 to 7, and first > last gives an empty
// vector.
std::vector<int> Range(int first, int last) {
  std::vector<int> numbers;
  for (int n = first; n <= last; ++n) numbers.push_back(n);
  return numbers;
}

}  // namespace

TEST(PerCoreCpus, DefaultIsOneCpuPerPhysicalCore) {
  // On the hybrid machine the even CPU of each P-core pair is kept, and every E-core is listed,
  // which makes 8 + 16 = 24 CPUs.
  std::vector<int> hybrid = {0, 2, 4, 6, 8, 10, 12, 14};
  for (int cpu : Range(16, 31)) hybrid.push_back(cpu);
  struct Case {
    const char* machine;
    Topology topology;
    std::vector<int> expected;
  } cases[] = {
      {"2-core VM", TwoCoreVm(), {0, 1}},
      {"8-core SMT desktop", SmtDesktop(), Range(0, 7)},
      {"hybrid 8P+16E", Hybrid(), hybrid},
      {"offline CPU", WithOfflineCpu(), {0, 1, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    EXPECT_EQ(Numbers(DefaultCpus(c.topology)), c.expected);
  }
}

TEST(PerCoreCpus, ListsAreParsedInTheirOrder) {
  // A list keeps the order it was written in, not CPU order, and a range expands in place: "0-3,8"
  // gives 0, 1, 2, 3, 8.
  EXPECT_EQ(Numbers(ParseCpuList("0-3,8", SmtDesktop())), (std::vector<int>{0, 1, 2, 3, 8}));
  EXPECT_EQ(Numbers(ParseCpuList("9,1", SmtDesktop())), (std::vector<int>{9, 1}));
  EXPECT_EQ(Numbers(ParseCpuList("3", WithOfflineCpu())), (std::vector<int>{3}));
}

// The reason in words for the command line, and as a kind and the part at fault for a window.
TEST(PerCoreCpus, BadListsAreRefusedWithTheReason) {
  using Reason = CpuListError::Reason;
  // reason is matched as a substring of what(), while kind and part are the structured form. part
  // is the token at fault: the single CPU for a duplicate or offline CPU ("1" in "0-2,1"), and
  // empty when the token itself is empty.
  struct Case {
    const char* list;
    const char* reason;
    Reason kind;
    const char* part;
  } cases[] = {
      {"", "is not a CPU number", Reason::NotACpuNumber, ""},
      {"a", "is not a CPU number", Reason::NotACpuNumber, "a"},
      {"0,,1", "is not a CPU number", Reason::NotACpuNumber, ""},
      {"0-", "is not a CPU number", Reason::NotACpuNumber, "0-"},
      {"-1", "is not a CPU number", Reason::NotACpuNumber, "-1"},
      {" 1", "is not a CPU number", Reason::NotACpuNumber, " 1"},
      {"1-2-3", "is not a CPU number", Reason::NotACpuNumber, "1-2-3"},
      {"3-1", "runs backwards", Reason::Backwards, "3-1"},
      {"0-2,1", "listed twice", Reason::ListedTwice, "1"},
      {"16", "has no CPU 16", Reason::NoSuchCpu, "16"},
      {"1-2", "CPU 2 is offline", Reason::Offline, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    // Only "1-2" needs the machine with offline CPU 2. Every other case uses the 16-CPU desktop,
    // where 16 is past the end.
    const Topology topology = std::string(c.list) == "1-2" ? WithOfflineCpu() : SmtDesktop();
    try {
      ParseCpuList(c.list, topology);
      // Records a list that parsed without throwing and goes on to the next case.
      ADD_FAILURE() << "accepted";
    } catch (const CpuListError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
      EXPECT_EQ(error.reason, c.kind);
      EXPECT_EQ(error.part, c.part);
    }
  }
}

// The window and kvstress make their plans alike: no list visits one CPU per core, a list its CPUs.
TEST(PerCorePlan, ACpuListOrNoneMakesThePlan) {
  // An empty list falls back to DefaultCpus, which on the SMT desktop is CPUs 0 to 7.
  const Plan byDefault = PlanOf("", Rows({"prime", "vector"}), 3, std::chrono::seconds(20), SmtDesktop());
  EXPECT_EQ(Numbers(byDefault.cpus), Range(0, 7));
  EXPECT_EQ(byDefault.tests, Rows({"prime", "vector"}));
  EXPECT_EQ(byDefault.stepTime, std::chrono::seconds(20));
  // Steps is CPUs x tests x cycles: 8 x 2 x 3 = 48.
  EXPECT_EQ(byDefault.Steps(), 8 * 2 * 3);

  const Plan listed = PlanOf("9,1", Rows({"prime"}), 1, std::chrono::seconds(60), SmtDesktop());
  EXPECT_EQ(Numbers(listed.cpus), (std::vector<int>{9, 1}));
  // Two CPUs, one test and one cycle make 2 steps.
  EXPECT_EQ(listed.Steps(), 2);
  // A plan over an offline CPU throws the same CpuListError as ParseCpuList.
  EXPECT_THROW(PlanOf("2", Rows({"prime"}), 1, std::chrono::seconds(60), WithOfflineCpu()), CpuListError);
}

TEST(PerCoreCpus, NamesAreTheOnesUsersKnow) {
  const Topology desktop = SmtDesktop(), hybrid = Hybrid();
  EXPECT_EQ(CpuName(desktop.cpus[3], desktop), "CPU 3 (core 3)");
  // A sibling is named by its physical core, so CPU 11 is core 3 like CPU 3.
  EXPECT_EQ(CpuName(desktop.cpus[11], desktop), "CPU 11 (core 3)");
  EXPECT_EQ(CpuName(hybrid.cpus[3], hybrid), "CPU 3 (P-core 1)");
  // E-cores are counted from 0 on their own: CPU 16, whose core field is 8, is E-core 0, and CPU
  // 31 (field 23) is E-core 15.
  EXPECT_EQ(CpuName(hybrid.cpus[16], hybrid), "CPU 16 (E-core 0)");
  EXPECT_EQ(CpuName(hybrid.cpus[31], hybrid), "CPU 31 (E-core 15)");
  const Topology offline = WithOfflineCpu();
  // An offline CPU is named without a core, since its core field is -1.
  EXPECT_EQ(CpuName(offline.cpus[2], offline), "CPU 2 (offline)");
  // The same names in parts, for a window's own words.
  const CpuNameParts efficiency = NamePartsOf(hybrid.cpus[31], hybrid);
  EXPECT_EQ(efficiency.cpu, 31);
  EXPECT_EQ(efficiency.kind, platform::CoreKind::Efficiency);
  EXPECT_EQ(efficiency.core, 15);
  EXPECT_EQ(NamePartsOf(desktop.cpus[11], desktop).kind, platform::CoreKind::Uniform);
  EXPECT_EQ(NamePartsOf(desktop.cpus[11], desktop).core, 3);
  EXPECT_FALSE(NamePartsOf(offline.cpus[2], offline).online);
}

namespace {

// One recorded runner call: the CPU and the test row, used to check the visiting order.
struct Step {
  int cpu;
  const TestEntry* test;
};

// A runner that records each step and faults the given CPUs in the first round.
struct FakeRunner {
  std::vector<Step> steps;
  // CPUs whose steps report one fault each, only in the first round.
  std::vector<int> faulty;
  StepRunner Runner() {
    // The lambda captures this, so the FakeRunner must outlive the run; steps fills as RunPerCore
    // calls it.
    return [this](const LogicalCpu& cpu, const TestEntry& test, std::chrono::milliseconds,
                  const std::atomic<bool>&) {
      steps.push_back({cpu.cpu, &test});
      StepOutcome outcome;
      outcome.passes = 3;
      // The first round is fixed at 16 steps to match DesktopPlan's 8 CPUs x 2 tests. steps.size()
      // already counts this step, so step 16 still belongs to round one.
      bool firstRound = steps.size() <= 8 * 2;
      if (firstRound && std::find(faulty.begin(), faulty.end(), cpu.cpu) != faulty.end())
        outcome.faults = 1;
      // The clock differs by 10 MHz per CPU and by the step count mod 3, so consecutive steps
      // never report the same value.
      outcome.maxClockMhz = 4000.0 + cpu.cpu * 10 + static_cast<double>(steps.size() % 3);
      return outcome;
    };
  }
};

Plan DesktopPlan(int cycles) {
  // Uses the eight default CPUs of the SMT desktop, two tests and 1 ms steps; cycles sets the
  // rounds at 16 steps each.
  return Plan{DefaultCpus(SmtDesktop()), Rows({"prime", "whetstone"}), cycles, std::chrono::milliseconds(1)};
}

}  // namespace

TEST(PerCoreRun, EveryCpuIsVisitedAndEveryBadCoreNamed) {
  FakeRunner fake;
  fake.faulty = {2, 6};
  std::atomic<bool> stop{false};
  int progressCalls = 0;
  Result result = RunPerCore(DesktopPlan(2), SmtDesktop(), fake.Runner(), stop,
                      [&](const Result&) { ++progressCalls; });

  // 2 rounds x 8 CPUs x 2 tests = 32 steps, and the progress callback runs once per step.
  ASSERT_EQ(fake.steps.size(), 2u * 8 * 2);
  EXPECT_EQ(progressCalls, 32);
  // One CPU at a time, each test on it before the next CPU; the second round starts again at 0.
  EXPECT_EQ(fake.steps[0].cpu, 0);
  EXPECT_STREQ(fake.steps[0].test->name, "prime");
  EXPECT_EQ(fake.steps[1].cpu, 0);
  EXPECT_STREQ(fake.steps[1].test->name, "whetstone");
  EXPECT_EQ(fake.steps[2].cpu, 1);
  EXPECT_EQ(fake.steps[16].cpu, 0);

  // CPU 2's prime row adds 3 passes from each round to make 6, plus its one first-round fault.
  EXPECT_EQ(result.cpus[2].tests[0].passes, 6u);
  EXPECT_EQ(result.cpus[2].tests[0].faults, 1u);
  EXPECT_FALSE(result.stopped);
  EXPECT_EQ(SuspectLine(result), "Suspect cores: CPU 2 (core 2), CPU 6 (core 6)");
  // Any suspect core gives exit code 1, and the stable run below gives 0.
  EXPECT_EQ(ExitCode(result), 1);

  const std::string table = Table(result);
  EXPECT_NE(table.find("prime"), std::string::npos);
  // The table shows passes/faults after the CPU name: 6/1 for faulty CPU 2 and 6/0 for CPU 3.
  EXPECT_NE(table.find("CPU 2 (core 2)  6/1"), std::string::npos) << table;
  EXPECT_NE(table.find("CPU 3 (core 3)  6/0"), std::string::npos) << table;
}

TEST(PerCoreRun, AStableRunNamesNoSuspect) {
  FakeRunner fake;
  std::atomic<bool> stop{false};
  Result result = RunPerCore(DesktopPlan(1), SmtDesktop(), fake.Runner(), stop);
  EXPECT_EQ(SuspectLine(result), "Suspect cores: none");
  EXPECT_EQ(ExitCode(result), 0);
}

TEST(PerCoreRun, StopEndsTheRunAfterTheCurrentStep) {
  std::atomic<bool> stop{false};
  int steps = 0;
  StepRunner runner = [&](const LogicalCpu&, const TestEntry&, std::chrono::milliseconds,
                          const std::atomic<bool>&) {
    // Stop is set during the third step, and the run ends when that step returns, so no fourth
    // step starts.
    if (++steps == 3) stop = true;
    return StepOutcome{1, 0, {}, {}};
  };
  Result result = RunPerCore(DesktopPlan(1), SmtDesktop(), runner, stop);
  EXPECT_EQ(steps, 3);
  EXPECT_TRUE(result.stopped);
  // Every planned CPU keeps a row even if the run never reached it.
  EXPECT_EQ(result.cpus.size(), 8u);
  EXPECT_EQ(result.cpus[1].tests[0].passes, 1u);
  // Steps 1 and 2 were CPU 0's tests and step 3 was CPU 1's prime, so CPU 1's whetstone never ran.
  EXPECT_EQ(result.cpus[1].tests[1].passes, 0u);
}

TEST(PerCoreRun, JsonHoldsEachCpuWithItsTestsAndSensorPeaks) {
  const Topology hybrid = Hybrid();
  StepRunner runner = [](const LogicalCpu& cpu, const TestEntry&, std::chrono::milliseconds,
                         const std::atomic<bool>&) {
    // CPU 16 reports 2 faults. Only performance CPUs report a clock and a temperature, so the
    // E-core has no sensor peaks.
    StepOutcome outcome{5, cpu.cpu == 16 ? 2u : 0u, {}, {}};
    if (cpu.kind == CoreKind::Performance) {
      outcome.maxClockMhz = 5200.0;
      outcome.maxTemperature = 81.5;
    }
    return outcome;
  };
  std::atomic<bool> stop{false};
  // CPU 2 is on P-core 1 (2 / 2), and CPU 16 is an E-core.
  Plan plan{ParseCpuList("2,16", hybrid), Rows({"fibonacci"}), 1, std::chrono::milliseconds(1)};
  // The JSON is dumped and parsed back, so the checks see it as it would be written.
  nlohmann::json json = nlohmann::json::parse(ToJson(RunPerCore(plan, hybrid, runner, stop)).dump());

  ASSERT_EQ(json.size(), 2u);
  EXPECT_EQ(json[0]["cpu"], 2);
  EXPECT_EQ(json[0]["core"], 1);
  EXPECT_EQ(json[0]["kind"], "performance");
  EXPECT_EQ(json[0]["max_clock_mhz"], 5200.0);
  EXPECT_EQ(json[0]["max_temperature"], 81.5);
  EXPECT_EQ(json[0]["tests"][0]["name"], "fibonacci");
  EXPECT_EQ(json[0]["tests"][0]["passes"], 5);
  EXPECT_EQ(json[1]["kind"], "efficiency");
  EXPECT_EQ(json[1]["tests"][0]["faults"], 2);
  // Readings that were never reported come out as null, not zero.
  EXPECT_TRUE(json[1]["max_clock_mhz"].is_null());
  EXPECT_TRUE(json[1]["max_temperature"].is_null());
  // Without core kinds the kind is null.
  Plan vmPlan{DefaultCpus(TwoCoreVm()), Rows({"fibonacci"}), 1, std::chrono::milliseconds(1)};
  // Uniform cores, as on the VM, carry no kind.
  EXPECT_TRUE(ToJson(RunPerCore(vmPlan, TwoCoreVm(), runner, stop))[0]["kind"].is_null());
}

TEST(PerCoreRun, EachStepRunsOnTheCpuItWasGiven) {
  // The work reports as passes the CPU that it, and a thread it starts as the workers start
  // theirs, ran on.
  PinnedWork work = [](const TestEntry&, std::chrono::milliseconds, const std::atomic<bool>&) {
    int own = platform::GetCurrentProcessorNumber();
    // -2 marks that the detached thread has not stored its CPU yet, and the loop below spins until
    // it has.
    std::atomic<int> child{-2};
    platform::StartDetachedThread([](void* cpu) { static_cast<std::atomic<int>*>(cpu)->store(
                                      platform::GetCurrentProcessorNumber()); }, &child);
    while (child.load() == -2) std::this_thread::yield();
    // The CPU number is passed out as passes so each row can check it. A child thread on another
    // CPU counts as one fault.
    return StepOutcome{static_cast<std::uint64_t>(own), own == child ? 0u : 1u, {}, {}};
  };
  // Runs on the real machine over every online CPU it reports, one 1 ms prime step each.
  const Topology machine = platform::ReadTopology();
  std::vector<LogicalCpu> online;
  for (const LogicalCpu& cpu : machine.cpus)
    if (cpu.online) online.push_back(cpu);
  std::atomic<bool> stop{false};
  Result result = RunPerCore(Plan{online, Rows({"prime"}), 1, std::chrono::milliseconds(1)}, machine,
                      PinnedRunner(work), stop);
  for (const CpuResult& row : result.cpus) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.tests[0].passes, static_cast<std::uint64_t>(row.cpu.cpu));
    EXPECT_EQ(row.tests[0].faults, 0u);
  }
}

namespace {
// A fake source of the current CPU: answers the CPU numbers of fakeCpus, one per call.
std::vector<int> fakeCpus;
std::size_t fakeCalls = 0;
// Once the calls pass the end of the list, the last CPU is answered again. With an empty fakeCpus
// the index wraps and at() throws.
int FakeCurrentCpu() { return fakeCpus.at(std::min(fakeCalls++, fakeCpus.size() - 1)); }
}  // namespace

// A step whose thread was found on another CPU than its own, before or after its work, is a
// fault of that step, whatever the work itself reported.
TEST(PerCoreRun, AStepFoundOnAnotherCpuIsAFault) {
  const int cpu = platform::AllowedCpus().front();
  // other only has to differ from cpu, because FakeCurrentCpu answers it without asking the
  // system.
  const int other = cpu + 1;
  const struct {
    int before, after;
    std::uint64_t faults;
  } cases[] = {{cpu, cpu, 0}, {other, cpu, 1}, {cpu, other, 1}, {other, other, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "found on " << c.before << " then " << c.after << ", pinned to " << cpu);
    fakeCpus = {c.before, c.after};
    // fakeCalls is reset so each case starts at its before answer.
    fakeCalls = 0;
    bool ran = false;
    PinnedWork work = [&](const TestEntry&, std::chrono::milliseconds, const std::atomic<bool>&) {
      ran = true;
      return StepOutcome{1, 0, {}, {}};
    };
    std::atomic<bool> stop{false};
    const StepOutcome outcome = PinnedRunner(work, FakeCurrentCpu)(
        LogicalCpu{cpu, 0, 0, CoreKind::Uniform, true}, *TestNamed("prime"), std::chrono::milliseconds(1), stop);
    // The work runs and its pass is kept even when the thread is found elsewhere; only the fault
    // count changes.
    EXPECT_TRUE(ran);
    EXPECT_EQ(outcome.passes, 1u);
    EXPECT_EQ(outcome.faults, c.faults);
  }
}

TEST(PerCoreRun, ACpuThatCannotBeHadIsAFault) {
  bool ran = false;
  PinnedWork work = [&](const TestEntry&, std::chrono::milliseconds, const std::atomic<bool>&) {
    ran = true;
    return StepOutcome{};
  };
  std::atomic<bool> stop{false};
  // A CPU the thread cannot be pinned to (number 1000 here) means the work is never run and the
  // step counts one fault.
  StepOutcome outcome = PinnedRunner(work)(LogicalCpu{1000, 0, 0, CoreKind::Uniform, true},
                                           *TestNamed("prime"), std::chrono::milliseconds(1), stop);
  EXPECT_FALSE(ran);
  EXPECT_EQ(outcome.faults, 1u);
}
