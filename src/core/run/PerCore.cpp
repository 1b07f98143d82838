/*
 * Chooses the CPUs of a per-core run, names them, runs each planned test on each CPU in turn and
 * turns the outcome into a table, a suspect line, JSON and an exit code. PlanOf picks the CPUs
 * through DefaultCpus or ParseCpuList; ParseCpuList checks each number against the topology and
 * throws CpuListError on bad input. RunPerCore starts from ResultBeforeFirstStep's empty tallies
 * and, round after round, visits the CPUs and then the tests in plan order, adding each StepRunner
 * outcome to that CPU's tally for that test. PinnedRunner builds such a runner from plain work.
 * The output functions only read the finished Result, and a CPU is suspect when any tally has a
 * fault or a step without a pass.
 */
#include "core/run/PerCore.h"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

namespace percore {
namespace {

using platform::CoreKind;
using platform::LogicalCpu;
using platform::Topology;

// A linear search by logical CPU number; null when the topology lists no such CPU, which UsableCpu
// turns into NoSuchCpu.
const LogicalCpu* FindCpu(const Topology& topology, int number) {
  for (const LogicalCpu& cpu : topology.cpus)
    if (cpu.cpu == number) return &cpu;
  return nullptr;
}

// The whole text must be digits. "3x" stops early, "" fails and a number too large for int reports
// an error, and each of these throws NotACpuNumber naming the full item (for example "0-3x")
// rather than only the bad half.
int ParseNumber(const std::string& text, const std::string& item) {
  int value = -1;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw CpuListError(CpuListError::Reason::NotACpuNumber, item);
  return value;
}

// Always gives at least one part, plus one per separator, so "" gives {""} and "0-" gives {"0",
// ""}; the empty part later fails ParseNumber.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type start = 0;
  for (;;) {
    auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

// Existence is checked before online, so a number beyond the machine says NoSuchCpu rather than
// Offline.
const LogicalCpu& UsableCpu(const Topology& topology, int number) {
  const LogicalCpu* cpu = FindCpu(topology, number);
  if (!cpu) throw CpuListError(CpuListError::Reason::NoSuchCpu, std::to_string(number));
  if (!cpu->online) throw CpuListError(CpuListError::Reason::Offline, std::to_string(number));
  return *cpu;
}

bool Hybrid(const Topology& topology) {
  return std::any_of(topology.cpus.begin(), topology.cpus.end(),
                     [](const LogicalCpu& cpu) { return cpu.kind != CoreKind::Uniform; });
}

// The core's number among the cores of its kind, counted in core order.
int CoreWithinKind(const LogicalCpu& cpu, const Topology& topology) {
  // Counts the distinct online core numbers of the same kind below this CPU's core; siblings share
  // a core and count once. Example: E-cores on cores 8, 9 and 10 give the CPU on core 10 the
  // number 2.
  std::set<int> lowerCores;
  for (const LogicalCpu& other : topology.cpus)
    if (other.online && other.kind == cpu.kind && other.core < cpu.core) lowerCores.insert(other.core);
  return static_cast<int>(lowerCores.size());
}

// Null for Uniform, which ToJson writes as a JSON null kind.
const char* KindName(CoreKind kind) {
  switch (kind) {
    case CoreKind::Performance: return "performance";
    case CoreKind::Efficiency: return "efficiency";
    case CoreKind::Uniform: break;
  }
  return nullptr;
}

// An absent value leaves highest unchanged, and the first present value sets it.
void KeepHighest(std::optional<double>& highest, const std::optional<double>& value) {
  if (value && (!highest || *value > *highest)) highest = value;
}

// The fallback after the switch is reached only for a Reason outside the listed ones.
std::string CpuListMessage(CpuListError::Reason reason, const std::string& part) {
  switch (reason) {
    case CpuListError::Reason::NotACpuNumber: return "--cpus: \"" + part + "\" is not a CPU number or range such as 0-3";
    case CpuListError::Reason::Backwards: return "--cpus: range \"" + part + "\" runs backwards";
    case CpuListError::Reason::ListedTwice: return "--cpus: CPU " + part + " is listed twice";
    case CpuListError::Reason::NoSuchCpu: return "--cpus: this machine has no CPU " + part;
    case CpuListError::Reason::Offline: return "--cpus: CPU " + part + " is offline";
  }
  return "--cpus: " + part;
}

}  // namespace

// The base is built before the members, so CpuListMessage reads part before the member initializer
// moves it out.
CpuListError::CpuListError(Reason reason, std::string part)
    : std::runtime_error(CpuListMessage(reason, part)), reason(reason), part(std::move(part)) {}

// The map is ordered by (package, core), which gives the core order of the result. Offline CPUs
// are skipped, so a core whose siblings are all offline is left out; with CPUs 0 and 4 on one
// core, 0 is kept.
std::vector<LogicalCpu> DefaultCpus(const Topology& topology) {
  std::map<std::pair<int, int>, LogicalCpu> firstOfCore;  // (package, core) -> lowest sibling
  for (const LogicalCpu& cpu : topology.cpus) {
    if (!cpu.online) continue;
    auto [slot, added] = firstOfCore.emplace(std::pair{cpu.package, cpu.core}, cpu);
    if (!added && cpu.cpu < slot->second.cpu) slot->second = cpu;
  }
  std::vector<LogicalCpu> cpus;
  for (const auto& [core, cpu] : firstOfCore) cpus.push_back(cpu);
  return cpus;
}

// An item with one bound is a single CPU (front and back are the same) and one with two is a
// range; "1-2-3" throws. The order given is kept: "0-3,8" yields 0, 1, 2, 3, 8. Duplicates are
// caught before the topology check, so "2,1-3" throws ListedTwice for 2. An empty text is one
// empty item and throws, which is why PlanOf sends it to DefaultCpus.
std::vector<LogicalCpu> ParseCpuList(const std::string& text, const Topology& topology) {
  std::vector<LogicalCpu> cpus;
  std::set<int> seen;
  for (const std::string& item : Split(text, ',')) {
    std::vector<std::string> bounds = Split(item, '-');
    if (bounds.size() > 2)
      throw CpuListError(CpuListError::Reason::NotACpuNumber, item);
    int first = ParseNumber(bounds.front(), item);
    int last = ParseNumber(bounds.back(), item);
    if (last < first) throw CpuListError(CpuListError::Reason::Backwards, item);
    for (int number = first; number <= last; ++number) {
      if (!seen.insert(number).second)
        throw CpuListError(CpuListError::Reason::ListedTwice, std::to_string(number));
      cpus.push_back(UsableCpu(topology, number));
    }
  }
  return cpus;
}

Plan PlanOf(const std::string& cpuList, std::vector<const TestEntry*> tests, int cycles, std::chrono::milliseconds stepTime,
            const Topology& topology) {
  std::vector<LogicalCpu> cpus = cpuList.empty() ? DefaultCpus(topology) : ParseCpuList(cpuList, topology);
  return {std::move(cpus), std::move(tests), cycles, stepTime};
}

// Off a hybrid processor the core is the topology's own number. On one, any kind other than
// Efficiency is named Performance and the core is renumbered within its kind.
CpuNameParts NamePartsOf(const LogicalCpu& cpu, const Topology& topology) {
  if (!Hybrid(topology)) return {cpu.cpu, cpu.online, CoreKind::Uniform, cpu.core};
  const CoreKind kind = cpu.kind == CoreKind::Efficiency ? CoreKind::Efficiency : CoreKind::Performance;
  return {cpu.cpu, cpu.online, kind, CoreWithinKind(cpu, topology)};
}

// An offline CPU's name has no core part.
std::string CpuName(const LogicalCpu& cpu, const Topology& topology) {
  const CpuNameParts parts = NamePartsOf(cpu, topology);
  const std::string name = "CPU " + std::to_string(parts.cpu);
  if (!parts.online) return name + " (offline)";
  const char* kind = parts.kind == CoreKind::Uniform ? "core " : parts.kind == CoreKind::Efficiency ? "E-core " : "P-core ";
  return name + " (" + kind + std::to_string(parts.core) + ")";
}

// A step without a pass counts like a fault, both here and for SuspectLine and ExitCode.
bool CpuResult::Faulted() const {
  return std::any_of(tests.begin(), tests.end(), [](const TestTally& t) { return t.faults > 0 || t.stepsWithoutPass > 0; });
}

bool Result::AnyFault() const {
  return std::any_of(cpus.begin(), cpus.end(), [](const CpuResult& c) { return c.Faulted(); });
}

Result ResultBeforeFirstStep(const Plan& plan, const Topology& topology) {
  Result result;
  for (const LogicalCpu& cpu : plan.cpus) {
    // The name is fixed here, before any step, so a progress table shows names from the start.
    CpuResult row{cpu, CpuName(cpu, topology), {}, {}, {}};
    for (const TestEntry* test : plan.tests) row.tests.push_back(TestTally{test, 0, 0});
    result.cpus.push_back(std::move(row));
  }
  return result;
}

Result RunPerCore(const Plan& plan, const Topology& topology, const StepRunner& runner,
           const std::atomic<bool>& stop, const std::function<void(const Result&)>& progress) {
  Result result = ResultBeforeFirstStep(plan, topology);
  for (int cycle = 0; cycle < plan.cycles; ++cycle) {
    for (CpuResult& row : result.cpus) {
      for (TestTally& tally : row.tests) {
        // Stop is checked before each step, not after, so a stop during the final step ends the
        // loops with stopped still false.
        if (stop.load()) {
          result.stopped = true;
          return result;
        }
        StepOutcome outcome = runner(row.cpu, *tally.test, plan.stepTime, stop);
        tally.passes += outcome.passes;
        tally.faults += outcome.faults;
        // A stopped step is not counted, because the stop cut it short rather than the core
        // failing to get work done.
        if (outcome.passes == 0 && outcome.faults == 0 && !stop.load()) ++tally.stepsWithoutPass;
        KeepHighest(row.maxClockMhz, outcome.maxClockMhz);
        KeepHighest(row.maxTemperature, outcome.maxTemperature);
        if (progress) progress(result);
      }
    }
  }
  return result;
}

// Each step runs on a fresh thread, so the pinning never changes the caller's thread. The lambda
// captures by reference and is safe only because of the join before return.
StepRunner PinnedRunner(PinnedWork work, CurrentCpuSource currentCpu) {
  return [work = std::move(work), currentCpu](const LogicalCpu& cpu, const TestEntry& test,
                                  std::chrono::milliseconds stepTime,
                                  const std::atomic<bool>& stop) {
    StepOutcome outcome;
    // Threads the work starts inherit the pinning, so a test's own workers stay on the CPU too.
    std::thread pinned([&] {
      if (!platform::SetThreadAffinity(cpu.cpu)) {
        outcome.faults = 1;
        return;
      }
      // Placement is read before the work, since work's outcome replaces outcome and would lose
      // any earlier mark. A move, seen before or after, adds one fault to the work's own count.
      bool placed = currentCpu() == cpu.cpu;
      outcome = work(test, stepTime, stop);
      if (!placed || currentCpu() != cpu.cpu) ++outcome.faults;
    });
    pinned.join();
    return outcome;
  };
}

std::string Table(const Result& result) {
  // The width is at least 3 so the "CPU" header fits. std::left stays set for every later setw,
  // and cells longer than 14 push the rest of the line right.
  std::size_t nameWidth = 3;
  for (const CpuResult& row : result.cpus) nameWidth = std::max(nameWidth, row.name.size());
  std::ostringstream out;
  out << std::left << std::setw(static_cast<int>(nameWidth)) << "CPU";
  // Headers come from the first row, since every row's tallies follow the plan's test order.
  if (!result.cpus.empty())
    for (const TestTally& tally : result.cpus.front().tests) out << "  " << std::setw(14) << tally.test->name;
  out << '\n';
  for (const CpuResult& row : result.cpus) {
    out << std::setw(static_cast<int>(nameWidth)) << row.name;
    for (const TestTally& tally : row.tests)
      out << "  " << std::setw(14)
          << (std::to_string(tally.passes) + "/" + std::to_string(tally.faults) +
              (tally.stepsWithoutPass > 0 ? " no pass" : ""));
    out << '\n';
  }
  return out.str();
}

std::string SuspectLine(const Result& result) {
  std::string names;
  for (const CpuResult& row : result.cpus)
    if (row.Faulted()) names += (names.empty() ? "" : ", ") + row.name;
  return "Suspect cores: " + (names.empty() ? std::string("none") : names);
}

nlohmann::json ToJson(const Result& result) {
  nlohmann::json array = nlohmann::json::array();
  for (const CpuResult& row : result.cpus) {
    nlohmann::json tests = nlohmann::json::array();
    for (const TestTally& tally : row.tests)
      tests.push_back({{"name", tally.test->name},
                       {"passes", tally.passes},
                       {"faults", tally.faults},
                       {"steps_without_pass", tally.stepsWithoutPass}});
    const char* kind = KindName(row.cpu.kind);
    nlohmann::json entry = {{"cpu", row.cpu.cpu},
                            {"core", row.cpu.core},
                            {"kind", kind ? nlohmann::json(kind) : nlohmann::json(nullptr)},
                            {"tests", tests}};
    // Null when no step of this CPU reported a clock or a temperature.
    entry["max_clock_mhz"] = row.maxClockMhz ? nlohmann::json(*row.maxClockMhz) : nlohmann::json(nullptr);
    entry["max_temperature"] =
        row.maxTemperature ? nlohmann::json(*row.maxTemperature) : nlohmann::json(nullptr);
    array.push_back(std::move(entry));
  }
  return array;
}

int ExitCode(const Result& result) { return result.AnyFault() ? 1 : 0; }

}  // namespace percore
