#pragma once
// One core at a time: which CPUs a per-core run visits and how they are named, the run itself
// (each selected test on one pinned CPU after another, for a number of rounds) and its result
// (a CPU x test table, the suspect cores, the JSON `per_core` array). Links no Qt.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/Topology.h"
#include "core/workers/TestTable.h"

namespace percore {

// A `--cpus` list that cannot be used; what() says which part and why, in English; reason and
// part let a window say it in its own words.
class CpuListError : public std::runtime_error {
 public:
  enum class Reason {
    NotACpuNumber,  // part: the item ("0-3x")
    Backwards,      // part: the range ("5-2")
    ListedTwice,    // part: the CPU's number
    NoSuchCpu,      // part: the CPU's number
    Offline,        // part: the CPU's number
  };
  CpuListError(Reason reason, std::string part);

  Reason reason;
  std::string part;
};

// The CPUs a run visits by default: one online logical CPU per physical core (the lowest-numbered
// sibling), in the order of the cores.
std::vector<platform::LogicalCpu> DefaultCpus(const platform::Topology& topology);

// Parses a `--cpus` list such as "0-3,8": CPU numbers and ascending ranges joined by commas, in
// the order given. Throws CpuListError for malformed text, a CPU the machine lacks, an offline
// CPU or one listed twice.
std::vector<platform::LogicalCpu> ParseCpuList(const std::string& text,
                                               const platform::Topology& topology);

// What a CPU's name says, for a window that words it in its own language.
struct CpuNameParts {
  int cpu = 0;
  bool online = true;
  platform::CoreKind kind = platform::CoreKind::Uniform;  // Uniform unless the processor is hybrid
  int core = 0;  // on a hybrid processor, counted among the cores of its kind
};
CpuNameParts NamePartsOf(const platform::LogicalCpu& cpu, const platform::Topology& topology);

// The name a user knows: "CPU 5 (core 2)", or on a hybrid processor "CPU 5 (P-core 2)" with the
// core counted among the cores of its kind.
std::string CpuName(const platform::LogicalCpu& cpu, const platform::Topology& topology);

// What one test did in one step on one CPU.
struct StepOutcome {
  std::uint64_t passes = 0;
  std::uint64_t faults = 0;
  std::optional<double> maxClockMhz;     // highest clock of the CPU during the step
  std::optional<double> maxTemperature;  // highest temperature during the step, in degrees C
};

// Runs one test pinned to one CPU for a step time, or until stop is set. The controller gives the
// real one; tests give their own.
using StepRunner = std::function<StepOutcome(const platform::LogicalCpu& cpu,
                                             const TestEntry& test,
                                             std::chrono::milliseconds stepTime,
                                             const std::atomic<bool>& stop)>;

struct Plan {
  std::vector<platform::LogicalCpu> cpus;
  std::vector<const TestEntry*> tests;  // rows of the test table
  int cycles = 1;
  std::chrono::milliseconds stepTime{60000};

  // Every test on every CPU, each round.
  int Steps() const { return int(cpus.size() * tests.size()) * cycles; }
};

// The plan of the tests on the CPUs of cpuList, for cycles rounds of stepTime
// each: an empty list visits DefaultCpus, any other is ParseCpuList's (which throws CpuListError).
Plan PlanOf(const std::string& cpuList, std::vector<const TestEntry*> tests, int cycles, std::chrono::milliseconds stepTime,
            const platform::Topology& topology);

struct TestTally {
  const TestEntry* test;
  std::uint64_t passes = 0;
  std::uint64_t faults = 0;
  std::uint64_t stepsWithoutPass = 0;  // steps that ran their time without a pass or a fault
};

struct CpuResult {
  platform::LogicalCpu cpu;
  std::string name;
  std::vector<TestTally> tests;  // in the plan's test order
  std::optional<double> maxClockMhz;
  std::optional<double> maxTemperature;
  bool Faulted() const;
};

struct Result {
  std::vector<CpuResult> cpus;  // in the plan's CPU order
  bool stopped = false;         // stop was asked before every step had run
  bool AnyFault() const;
};

// The result of the plan before its first step: a row per CPU, a tally of nothing per test.
Result ResultBeforeFirstStep(const Plan& plan, const platform::Topology& topology);

// Runs the plan: for each round, each CPU in turn, each test on it for the step time. A fault is
// recorded and the run moves on, so the result lists every bad core. A step that ran its time
// without a single pass (and was not stopped) is a finding too: the core did not get its work done. progress, when given, sees
// the result after every step (for a table that fills in).
Result RunPerCore(const Plan& plan, const platform::Topology& topology, const StepRunner& runner,
           const std::atomic<bool>& stop,
           const std::function<void(const Result&)>& progress = nullptr);

// A StepRunner for one piece of work: runs work on a new thread pinned to the CPU and counts the
// step as a fault when the thread could not be pinned or was found on another CPU, before or
// after the work. currentCpu tells the CPU the calling thread runs on (tests give a fake one).
using PinnedWork = std::function<StepOutcome(const TestEntry& test,
                                             std::chrono::milliseconds stepTime,
                                             const std::atomic<bool>& stop)>;
using CurrentCpuSource = int (*)();
StepRunner PinnedRunner(PinnedWork work, CurrentCpuSource currentCpu = platform::GetCurrentProcessorNumber);

// The CPU x test table, one line per CPU: "passes/faults" per test, " no pass" after a test that
// had a step without a pass.
std::string Table(const Result& result);
// "Suspect cores: CPU 2 (core 2), CPU 6 (core 6)" or "Suspect cores: none".
std::string SuspectLine(const Result& result);
// The `per_core` array of the JSON summary.
nlohmann::json ToJson(const Result& result);
// 1 when any CPU faulted, otherwise 0.
int ExitCode(const Result& result);

}  // namespace percore
