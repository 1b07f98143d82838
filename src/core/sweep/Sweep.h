#pragma once
// The sweep: every chosen kernel on one CPU at a time, pinned, round after round until its time
// is up; each wrong result (or fault) confirmed by replays before the run's verdict. Links no Qt.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/Topology.h"
#include "core/sweep/Passes.h"
#include "core/sweep/Triage.h"

namespace sweep {

// A `--sweep-kernels` list that cannot be used; what() names the kernel and why.
class KernelListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The kernels of a comma-separated list ("aes,crc32c"), in the order given; an empty list is
// every kernel this CPU runs. Throws KernelListError for an unknown name, one listed twice, or
// one this CPU lacks the instructions of.
std::vector<const Kernel*> KernelsOf(const std::string& list);
// "integer, mul128, ...": every kernel of this build, for --help.
std::string KernelNames();

// Every online CPU of topology: the CPUs a sweep visits unless it is given some.
std::vector<platform::LogicalCpu> OnlineCpus(const platform::Topology& topology);
// A first seed that differs from run to run (each finding names its own pass's seed).
std::uint64_t FreshSeed();

struct Plan {
  std::vector<platform::LogicalCpu> cpus;
  std::vector<const Kernel*> kernels;
  std::chrono::milliseconds duration{60000};  // rounds start until it has passed; at least one runs
  std::uint64_t firstSeed = 1;                // each pass's seed is mixed from it (PassSeed)
  std::optional<std::uint64_t> replaySeed;    // --replay: each kernel once with this seed on each CPU
};

// A pass that failed: a wrong result, a hardware fault or an exception, or no end within its
// time (hung), with its confirmation.
struct Finding {
  std::string kernel;
  int cpu = 0;
  std::uint64_t seed = 0;
  Check check;        // expected, actual and how many values differed
  std::string fault;  // the fault's or the exception's text, for a pass without a result
  Triage triage;
  bool hung = false;  // the pass was given up (fault says so); the kernel is not run on its CPU again
  bool WrongResult() const { return fault.empty(); }
};

// "wrong-result", "fault" or "hung": a finding's kind in the summary.
const char* FindingKind(const Finding& finding);

// "integer on CPU 3, seed 0x...: expected 0x..., actual 0x..., bits 0, 7 differ (1 of 4096 values)"
std::string FindingLine(const Finding& finding);

struct CpuTally {
  int cpu = 0;
  std::uint64_t passes = 0, failed = 0;
};

struct Result {
  std::uint64_t rounds = 0, passes = 0;
  std::vector<CpuTally> cpus;          // in the plan's order
  std::vector<Finding> findings;       // the first of each kernel on each CPU, confirmed
  std::uint64_t moreFailures = 0;      // failed passes beyond those findings
  std::vector<std::string> notPinned;  // CPUs a pass could not be pinned to, with the reason
  bool stopped = false;
  bool AnyFailure() const { return !findings.empty(); }
};

// Where the sweep stands, for a status line: the pass that starts.
struct Progress {
  std::uint64_t round = 0;
  std::size_t cpuIndex = 0;
  const Kernel* kernel = nullptr;
};

// Runs the plan. Each CPU's passes use the next CPU of the plan as the partner of the kernel
// across cores, and the same CPU's triage replays there (or on any other online CPU of the
// topology when the plan has one CPU). A failure is confirmed at once (bounded by ReplayBudget)
// and the sweep goes on, so the result names every bad core. A pass that runner gives up
// (abandoned) without a stop is a finding of its own (hung), and its kernel is left out on that
// CPU from then on, as its thread may still hold it. onPass is told before each pass, onFinding
// after each confirmation. stop ends it between passes (and a runner given it, within one).
Result RunSweep(const Plan& plan, const platform::Topology& topology, const PassRunner& runner,
                const std::atomic<bool>& stop, const std::function<void(const Progress&)>& onPass = nullptr,
                const std::function<void(const Finding&)>& onFinding = nullptr);

// The seed of the n-th pass of a plan (counted from 0).
std::uint64_t PassSeed(std::uint64_t firstSeed, std::uint64_t n);
// "Suspect cores: CPU 3 (computes wrong), CPU 5 (intermittent)" or "Suspect cores: none": the
// CPUs of findings that the replays did not put down to the memory path or the program.
std::string SuspectLine(const Result& result);
// The `sweep` object of the JSON summary.
nlohmann::json ToJson(const Plan& plan, const Result& result);

}  // namespace sweep
