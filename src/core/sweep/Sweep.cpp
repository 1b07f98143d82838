/*
 * Runs a sweep plan: Sweeper visits the plan's CPUs in order and runs each kernel once per CPU per
 * round through the given PassRunner. Each pass gets a PassSeed seed (or the replay seed) and the
 * next plan CPU as its partner. A failed or hung pass goes to Failed, which keeps only the first
 * failure per kernel and CPU and confirms it at once with Confirm before the sweep goes on.
 * SuspectLine and ToJson then read the filled Result.
 */
#include "core/sweep/Sweep.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "core/platform/Cpu.h"

namespace sweep {

namespace {

using Clock = std::chrono::steady_clock;

// Keeps empty items: "aes,,crc" gives "aes", "", "crc". Looping while start <= size also takes the
// piece after the last comma, which is empty after a trailing comma.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t comma = std::min(list.find(',', start), list.size());
    items.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  return items;
}

// The CPU a CPU's triage replays on: the next of the plan, or any other online one.
int OtherCpu(const Plan& plan, std::size_t index, const platform::Topology& topology) {
  // With several CPUs this is the next CPU in plan order, wrapping around: with CPUs 2, 5, 7,
  // index 2 (CPU 7) replays on 2. With one CPU it is the first other online CPU of the topology,
  // or -1, which Confirm takes as none.
  if (plan.cpus.size() > 1) return plan.cpus[(index + 1) % plan.cpus.size()].cpu;
  for (const platform::LogicalCpu& cpu : topology.cpus)
    if (cpu.online && cpu.cpu != plan.cpus[index].cpu) return cpu.cpu;
  return -1;
}

std::string FaultText(const PassOutcome& outcome) {
  // Tested first, so a given-up pass reads as hung whatever else it reports.
  if (outcome.abandoned) return "hung: the pass did not end within its time and was given up";
  return outcome.hardwareFault ? platform::FaultDescription(*outcome.hardwareFault) : outcome.error;
}

}  // namespace

// The first bad name throws, so a partly valid list returns nothing; duplicates are found by
// comparing kernel pointers.
std::vector<const Kernel*> KernelsOf(const std::string& list) {
  if (list.empty()) return AvailableKernels();
  std::vector<const Kernel*> kernels;
  for (const std::string& name : Split(list)) {
    const Kernel* kernel = KernelNamed(name);
    if (!kernel) throw KernelListError("no sweep kernel is named \"" + name + "\" (kernels: " + KernelNames() + ")");
    if (std::find(kernels.begin(), kernels.end(), kernel) != kernels.end())
      throw KernelListError("the sweep kernel " + name + " is listed twice");
    if (!kernel->available()) throw KernelListError("this CPU lacks the instructions of the sweep kernel " + name);
    kernels.push_back(kernel);
  }
  return kernels;
}

std::vector<platform::LogicalCpu> OnlineCpus(const platform::Topology& topology) {
  std::vector<platform::LogicalCpu> cpus;
  for (const platform::LogicalCpu& cpu : topology.cpus)
    if (cpu.online) cpus.push_back(cpu);
  return cpus;
}

std::uint64_t FreshSeed() { return Mix(std::uint64_t(platform::QueryPerformanceCounter())); }

std::string KernelNames() {
  std::string names;
  // Uses AllKernels, so kernels this CPU cannot run are named too.
  for (const Kernel& kernel : AllKernels()) names += (names.empty() ? "" : ", ") + std::string(kernel.name);
  return names;
}

std::string FindingLine(const Finding& f) {
  std::string line = std::string(f.kernel) + " on CPU " + std::to_string(f.cpu) + ", seed " + Hex(f.seed) + ": ";
  if (!f.WrongResult()) return line + f.fault;
  return line + "expected " + Hex(f.check.expected) + ", actual " + Hex(f.check.actual) + ", bits " +
         BitList(f.check.DifferingBits()) + " differ (" + std::to_string(f.check.wrong) + " of " +
         std::to_string(f.check.compared) + " values wrong)";
}

std::uint64_t PassSeed(std::uint64_t firstSeed, std::uint64_t n) { return Mix(firstSeed + n); }

const char* FindingKind(const Finding& finding) {
  // hung is checked first because a hung finding also carries fault text.
  return finding.hung ? "hung" : finding.WrongResult() ? "wrong-result" : "fault";
}

namespace {

// One sweep as it goes: the passes of each CPU in turn, and the findings with their triage.
class Sweeper {
 public:
  Sweeper(const Plan& plan, const platform::Topology& topology, const PassRunner& runner,
          const std::atomic<bool>& stop, const std::function<void(const Progress&)>& onPass,
          const std::function<void(const Finding&)>& onFinding)
      : plan_(plan), topology_(topology), runner_(runner), stop_(stop), onPass_(onPass), onFinding_(onFinding),
        usable_(plan.cpus.size(), true) {
    for (const platform::LogicalCpu& cpu : plan.cpus) result_.cpus.push_back({cpu.cpu});
  }

  Result Run() {
    // The deadline is fixed once. The do-while runs a whole first round even at zero duration, and
    // a round already started finishes past the deadline.
    const Clock::time_point end = Clock::now() + plan_.duration;
    // Another round runs only without a replay seed, without stop, before the deadline, and while
    // some CPU is usable. With no plan CPUs this ends after one empty round.
    do {
      for (std::size_t index = 0; index < plan_.cpus.size() && !stop_.load(); ++index) RunCpu(index);
      // A round cut short by stop is not counted.
      if (!stop_.load()) ++result_.rounds;
    } while (!plan_.replaySeed && !stop_.load() && Clock::now() < end &&
             std::find(usable_.begin(), usable_.end(), true) != usable_.end());
    result_.stopped = stop_.load();
    return result_;
  }

 private:
  // Every kernel once on the CPU of the plan's index; the next CPU is the partner across cores.
  void RunCpu(std::size_t index) {
    const PassContext context{plan_.cpus[index].cpu, plan_.cpus[(index + 1) % plan_.cpus.size()].cpu};
    for (const Kernel* kernel : plan_.kernels) {
      if (stop_.load() || !usable_[index]) return;
      // Skipped before a seed is taken, so a hung kernel does not advance passNumber_.
      if (HungBefore(index, kernel)) continue;
      // round is result_.rounds before this round is counted, so it is 0 for the first round.
      if (onPass_) onPass_({result_.rounds, index, kernel});
      // value_or evaluates its argument anyway, so passNumber_ advances under a replay seed too.
      // Otherwise the n-th pass started, counted over all CPUs and rounds, gets
      // PassSeed(firstSeed, n).
      const std::uint64_t seed = plan_.replaySeed.value_or(PassSeed(plan_.firstSeed, passNumber_++));
      const PassOutcome outcome = runner_(*kernel, seed, context);
      // A CPU that cannot be pinned drops out for the rest of the sweep: the attempt is not
      // counted and the CPU's remaining kernels are skipped.
      if (!outcome.pinned) {
        usable_[index] = false;
        result_.notPinned.push_back(outcome.error);
        return;
      }
      if (outcome.abandoned && stop_.load()) return;  // stopped within the pass: it counts for nothing
      ++result_.passes;
      ++result_.cpus[index].passes;
      // Without stop, a given-up pass counts as run and becomes a failure even if its check is
      // right.
      if (outcome.abandoned) hung_.push_back({index, kernel});
      if (outcome.Failed() || outcome.abandoned) Failed(index, *kernel, seed, outcome);
    }
  }

  // The first failure of a kernel on a CPU is confirmed and kept; later ones are counted.
  void Failed(std::size_t index, const Kernel& kernel, std::uint64_t seed, const PassOutcome& outcome) {
    ++result_.cpus[index].failed;
    const int cpu = plan_.cpus[index].cpu;
    const auto known = [&](const Finding& f) { return f.cpu == cpu && f.kernel == kernel.name; };
    if (std::any_of(result_.findings.begin(), result_.findings.end(), known)) {
      ++result_.moreFailures;
      return;
    }
    // A wrong check wins: fault stays empty so WrongResult holds, even when an error came too.
    // Otherwise the fault, error or hung text is kept.
    Finding finding{kernel.name, cpu, seed, outcome.check, outcome.check.Wrong() ? "" : FaultText(outcome), {},
                    outcome.abandoned};
    // Runs synchronously with the same runner and stop, so the sweep waits for the replays before
    // its next pass, and onFinding gets the finding already triaged.
    finding.triage = Confirm(kernel, seed, cpu, OtherCpu(plan_, index, topology_), runner_, stop_);
    result_.findings.push_back(finding);
    if (onFinding_) onFinding_(finding);
  }

  bool HungBefore(std::size_t index, const Kernel* kernel) const {
    return std::find(hung_.begin(), hung_.end(), std::pair{index, kernel}) != hung_.end();
  }

  const Plan& plan_;
  const platform::Topology& topology_;
  const PassRunner& runner_;
  const std::atomic<bool>& stop_;
  const std::function<void(const Progress&)>& onPass_;
  const std::function<void(const Finding&)>& onFinding_;
  std::vector<bool> usable_;  // a CPU that could not be pinned is left for the rest of the sweep
  std::vector<std::pair<std::size_t, const Kernel*>> hung_;  // by the plan's CPU index
  std::uint64_t passNumber_ = 0;
  Result result_;
};

}  // namespace

Result RunSweep(const Plan& plan, const platform::Topology& topology, const PassRunner& runner,
                const std::atomic<bool>& stop, const std::function<void(const Progress&)>& onPass,
                const std::function<void(const Finding&)>& onFinding) {
  return Sweeper(plan, topology, runner, stop, onPass, onFinding).Run();
}

// Goes through the CPUs in plan order and looks at each CPU's findings that the replays did not
// put elsewhere. A ThisCore finding wins and ends the scan; otherwise the last finding's class
// stands, so Intermittent then Unconfirmed reads "not confirmed elsewhere". A CPU with only
// NotThisCore findings is left out.
std::string SuspectLine(const Result& result) {
  std::string line;
  for (const CpuTally& tally : result.cpus) {
    std::string why;
    for (const Finding& f : result.findings)
      if (f.cpu == tally.cpu && f.triage.classification != Classification::NotThisCore) {
        why = f.triage.classification == Classification::ThisCore       ? "computes wrong"
              : f.triage.classification == Classification::Intermittent ? "intermittent"
                                                                        : "not confirmed elsewhere";
        if (f.triage.classification == Classification::ThisCore) break;
      }
    if (!why.empty()) line += (line.empty() ? "" : ", ") + ("CPU " + std::to_string(tally.cpu)) + " (" + why + ")";
  }
  return "Suspect cores: " + (line.empty() ? std::string("none") : line);
}

// Seeds and check values are written as hex strings. The check fields appear only for wrong-result
// findings, and replay_seed is null without a replay.
nlohmann::json ToJson(const Plan& plan, const Result& result) {
  nlohmann::json kernels = nlohmann::json::array(), cpus = nlohmann::json::array(), findings = nlohmann::json::array();
  for (const Kernel* kernel : plan.kernels) kernels.push_back(kernel->name);
  for (const CpuTally& tally : result.cpus)
    cpus.push_back({{"cpu", tally.cpu}, {"passes", tally.passes}, {"failed", tally.failed}});
  for (const Finding& f : result.findings) {
    nlohmann::json finding = {{"kernel", f.kernel},  {"cpu", f.cpu},           {"seed", Hex(f.seed)},
                              {"kind", FindingKind(f)}, {"text", FindingLine(f)}, {"triage", ToJson(f.triage)}};
    if (f.WrongResult()) {
      finding["expected"] = Hex(f.check.expected);
      finding["actual"] = Hex(f.check.actual);
      finding["differing_bits"] = Hex(f.check.DifferingBits());
      finding["wrong_values"] = f.check.wrong;
      finding["compared_values"] = f.check.compared;
    }
    findings.push_back(finding);
  }
  return {{"kernels", kernels},
          {"first_seed", Hex(plan.firstSeed)},
          {"replay_seed", plan.replaySeed ? nlohmann::json(Hex(*plan.replaySeed)) : nlohmann::json(nullptr)},
          {"rounds", result.rounds},
          {"passes", result.passes},
          {"cpus", cpus},
          {"findings", findings},
          {"more_failures", result.moreFailures},
          {"not_pinned", result.notPinned},
          {"stopped", result.stopped}};
}

}  // namespace sweep
