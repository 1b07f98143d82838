#include "core/sweep/Sweep.h"

#include <algorithm>
#include <chrono>

namespace sweep {

namespace {

using Clock = std::chrono::steady_clock;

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
  if (plan.cpus.size() > 1) return plan.cpus[(index + 1) % plan.cpus.size()].cpu;
  for (const platform::LogicalCpu& cpu : topology.cpus)
    if (cpu.online && cpu.cpu != plan.cpus[index].cpu) return cpu.cpu;
  return -1;
}

std::string FaultText(const PassOutcome& outcome) {
  return outcome.hardwareFault ? platform::FaultDescription(*outcome.hardwareFault) : outcome.error;
}

}  // namespace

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

std::string KernelNames() {
  std::string names;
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

std::uint64_t PassSeed(std::uint64_t firstSeed, std::uint64_t n) { return n == 0 ? firstSeed : Mix(firstSeed + n); }

Result RunSweep(const Plan& plan, const platform::Topology& topology, const PassRunner& runner,
                const std::atomic<bool>& stop, const std::function<void(const Progress&)>& onPass,
                const std::function<void(const Finding&)>& onFinding) {
  Result result;
  for (const platform::LogicalCpu& cpu : plan.cpus) result.cpus.push_back({cpu.cpu});
  const Clock::time_point end = Clock::now() + plan.duration;
  std::vector<bool> cpuUsable(plan.cpus.size(), true);
  std::uint64_t passNumber = 0;
  const auto runCpu = [&](std::size_t index) {
    const int cpu = plan.cpus[index].cpu;
    const int partner = plan.cpus[(index + 1) % plan.cpus.size()].cpu;
    for (const Kernel* kernel : plan.kernels) {
      if (stop.load() || !cpuUsable[index]) return;
      if (onPass) onPass({result.rounds, index, kernel});
      const std::uint64_t seed = plan.replaySeed.value_or(PassSeed(plan.firstSeed, passNumber++));
      const PassOutcome outcome = runner(*kernel, seed, {cpu, partner});
      if (!outcome.pinned) {
        cpuUsable[index] = false;
        result.notPinned.push_back(outcome.error);
        return;
      }
      ++result.passes;
      ++result.cpus[index].passes;
      if (!outcome.Failed()) continue;
      ++result.cpus[index].failed;
      const bool known = std::any_of(result.findings.begin(), result.findings.end(),
                                     [&](const Finding& f) { return f.cpu == cpu && f.kernel == kernel->name; });
      if (known) {
        ++result.moreFailures;
        continue;
      }
      Finding finding{kernel->name, cpu, seed, outcome.check, outcome.check.Wrong() ? "" : FaultText(outcome), {}};
      finding.triage = Confirm(*kernel, seed, cpu, OtherCpu(plan, index, topology), runner, stop);
      result.findings.push_back(finding);
      if (onFinding) onFinding(finding);
    }
  };
  do {
    for (std::size_t index = 0; index < plan.cpus.size() && !stop.load(); ++index) runCpu(index);
    if (!stop.load()) ++result.rounds;
  } while (!plan.replaySeed && !stop.load() && Clock::now() < end &&
           std::count(cpuUsable.begin(), cpuUsable.end(), true) > 0);
  result.stopped = stop.load();
  return result;
}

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

nlohmann::json ToJson(const Plan& plan, const Result& result) {
  nlohmann::json kernels = nlohmann::json::array(), cpus = nlohmann::json::array(), findings = nlohmann::json::array();
  for (const Kernel* kernel : plan.kernels) kernels.push_back(kernel->name);
  for (const CpuTally& tally : result.cpus)
    cpus.push_back({{"cpu", tally.cpu}, {"passes", tally.passes}, {"failed", tally.failed}});
  for (const Finding& f : result.findings) {
    nlohmann::json finding = {{"kernel", f.kernel},     {"cpu", f.cpu},
                              {"seed", Hex(f.seed)},    {"kind", f.WrongResult() ? "wrong-result" : "fault"},
                              {"text", FindingLine(f)}, {"triage", ToJson(f.triage)}};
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
