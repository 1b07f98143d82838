#include "cli/kvstress/Ocp.h"

#include "core/fleet/Findings.h"
#include "core/workers/TestTable.h"

namespace {

using ordered = nlohmann::ordered_json;

std::string Text(const ordered& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const ordered& Member(const ordered& object, const char* key) {
  static const ordered none;
  const auto it = object.find(key);
  return it == object.end() ? none : *it;
}

// The lines in order, each with its sequence number and time.
class OcpWriter {
 public:
  void Add(const std::string& time, ordered artifact) {
    ordered line = std::move(artifact);
    line["sequenceNumber"] = lines_.size();
    line["timestamp"] = time;
    lines_.push_back(line.dump());
  }
  void Run(const std::string& time, const char* kind, ordered body) {
    Add(time, {{"testRunArtifact", {{kind, std::move(body)}}}});
  }
  void Step(const std::string& time, int step, const char* kind, ordered body) {
    Add(time, {{"testStepArtifact", {{"testStepId", std::to_string(step)}, {kind, std::move(body)}}}});
  }
  std::vector<std::string> Lines() { return std::move(lines_); }

 private:
  std::vector<std::string> lines_;
};

std::string ModuleId(const ordered& module) { return "memory:" + Text(module, "name"); }
std::string CpuId(int cpu) { return "cpu" + std::to_string(cpu); }

ordered HardwareInfos(const ordered& summary) {
  const ordered& machine = Member(summary, "machine");
  const ordered& cpu = Member(machine, "cpu");
  const std::string cpuName = Text(cpu, "name").empty() ? "processor" : Text(cpu, "name");
  ordered infos = ordered::array();
  const ordered& perCore = Member(summary, "per_core");
  if (perCore.is_array()) {
    for (const ordered& row : perCore)
      infos.push_back({{"hardwareInfoId", CpuId(row.value("cpu", -1))},
                       {"name", cpuName},
                       {"location", "CPU " + std::to_string(row.value("cpu", -1)) + ", core " +
                                        std::to_string(row.value("core", -1))},
                       {"manufacturer", Text(cpu, "vendor")},
                       {"partType", "CPU"}});
  } else {
    infos.push_back({{"hardwareInfoId", "cpu"},
                     {"name", cpuName},
                     {"location", std::to_string(machine.value("online_cpus", 0)) + " online CPUs"},
                     {"manufacturer", Text(cpu, "vendor")},
                     {"partType", "CPU"}});
  }
  const ordered& modules = Member(Member(summary, "hardware_errors"), "modules");
  if (modules.is_array())
    for (const ordered& module : modules)
      infos.push_back({{"hardwareInfoId", ModuleId(module)},
                       {"name", Text(module, "label").empty() ? Text(module, "name") : Text(module, "label")},
                       {"location", Text(module, "name")},
                       {"partType", "DIMM"}});
  return infos;
}

ordered DutInfo(const ordered& summary) {
  const ordered& machine = Member(summary, "machine");
  const std::string host = Text(machine, "host");
  ordered software = ordered::array();
  if (!Text(machine, "os").empty())
    software.push_back({{"softwareInfoId", "os"}, {"name", Text(machine, "os")}, {"softwareType", "SYSTEM"}});
  software.push_back({{"softwareInfoId", "kvstress"},
                      {"name", "kvstress"},
                      {"version", Text(summary, "version")},
                      {"softwareType", "APPLICATION"}});
  return {{"dutInfoId", host.empty() ? "localhost" : host},
          {"name", host},
          {"platformInfos", ordered::array({{{"info", std::to_string(machine.value("memory_bytes", std::uint64_t{0})) +
                                                           " bytes of memory"}}})},
          {"softwareInfos", software},
          {"hardwareInfos", HardwareInfos(summary)}};
}

// The test whose worker a fault's module names; empty for the others (EDAC, MCE, Timer).
std::string TestOfModule(const std::string& module) {
  const TestEntry* test = TestOfWorkerClass(module);
  return test ? test->name : std::string();
}

ordered Diagnosis(const std::string& verdict, bool pass, const std::string& message, const std::string& hardware) {
  ordered diagnosis = {{"verdict", verdict}, {"type", pass ? "PASS" : "FAIL"}, {"message", message}};
  if (!hardware.empty()) diagnosis["hardwareInfoId"] = hardware;
  return diagnosis;
}

void Measure(OcpWriter& out, const std::string& time, int step, const std::string& name, const ordered& value,
             const char* unit, const std::string& hardware) {
  if (!value.is_number()) return;
  out.Step(time, step, "measurement", {{"name", name}, {"value", value}, {"unit", unit}, {"hardwareInfoId", hardware}});
}

// A step per test: its passes and scores, and a diagnosis from the faults of its worker.
void TestSteps(OcpWriter& out, const ordered& summary, int& step) {
  const std::string start = Text(summary, "start"), end = Text(summary, "end");
  for (const ordered& test : Member(summary, "tests")) {
    const std::string name = Text(test, "name");
    out.Step(start, step, "testStepStart", {{"name", name}});
    Measure(out, end, step, name + " passes", Member(test, "passes"), "passes", "cpu");
    for (const char* statistic : {"min", "median", "max"})
      Measure(out, end, step, name + " score " + statistic, Member(Member(test, "score"), statistic), "score", "cpu");
    bool faulted = false;
    for (const ordered& fault : Member(summary, "faults")) {
      if (TestOfModule(Text(fault, "module")) != name) continue;
      faulted = true;
      out.Step(Text(fault, "time"), step, "diagnosis",
               Diagnosis(name + "-" + fleet::FindingKind(Text(fault, "module"), Text(fault, "text")), false,
                         Text(fault, "module") + ": " + Text(fault, "text"), "cpu"));
    }
    if (!faulted) out.Step(end, step, "diagnosis", Diagnosis(name + "-pass", true, "no fault", "cpu"));
    out.Step(end, step++, "testStepEnd", {{"status", "COMPLETE"}});
  }
}

// A per-core run: a step per CPU with each test's passes, failing where a test faulted on it.
void CpuSteps(OcpWriter& out, const ordered& summary, int& step) {
  const std::string start = Text(summary, "start"), end = Text(summary, "end");
  for (const ordered& row : Member(summary, "per_core")) {
    const int cpu = row.value("cpu", -1);
    out.Step(start, step, "testStepStart", {{"name", "CPU " + std::to_string(cpu)}});
    int faults = 0;
    for (const ordered& test : Member(row, "tests")) {
      Measure(out, end, step, Text(test, "name") + " passes", Member(test, "passes"), "passes", CpuId(cpu));
      faults += test.value("faults", 0);
    }
    out.Step(end, step, "diagnosis",
             Diagnosis(faults ? "cpu-fault" : "cpu-pass", faults == 0,
                       faults ? std::to_string(faults) + " faults on this CPU" : "no fault on this CPU", CpuId(cpu)));
    out.Step(end, step++, "testStepEnd", {{"status", "COMPLETE"}});
  }
}

// The memory error counters per module, and the faults that belong to no test (the counters'
// rises, machine checks, a clock that jumped).
void MachineStep(OcpWriter& out, const ordered& summary, int& step) {
  const std::string end = Text(summary, "end");
  const ordered& errors = Member(summary, "hardware_errors");
  std::vector<const ordered*> faults;
  for (const ordered& fault : Member(summary, "faults"))
    if (TestOfModule(Text(fault, "module")).empty()) faults.push_back(&fault);
  if (!Member(errors, "modules").is_array() && faults.empty()) return;
  out.Step(end, step, "testStepStart", {{"name", "machine: memory error counters, machine checks, clock"}});
  if (Member(errors, "modules").is_array())
    for (const ordered& module : Member(errors, "modules")) {
      for (const char* counter : {"corrected", "uncorrected"})
        Measure(out, end, step, std::string(counter) + " memory errors", Member(module, counter), "errors",
                ModuleId(module));
      const bool clean = Member(module, "corrected") == 0 && !(Member(module, "uncorrected").is_number() &&
                                                                Member(module, "uncorrected") != 0);
      out.Step(end, step, "diagnosis",
               Diagnosis(clean ? "memory-pass" : "memory-errors", clean,
                         clean ? "no memory errors counted" : "memory errors counted, or a counter unreadable",
                         ModuleId(module)));
    }
  for (const ordered* fault : faults)
    out.Step(Text(*fault, "time"), step, "diagnosis",
             Diagnosis(fleet::FindingKind(Text(*fault, "module"), Text(*fault, "text")), false,
                       Text(*fault, "module") + ": " + Text(*fault, "text"), ""));
  out.Step(end, step++, "testStepEnd", {{"status", "COMPLETE"}});
}

}  // namespace

std::vector<std::string> OcpLines(const ordered& summary, const std::string& commandLine) {
  OcpWriter out;
  const std::string start = Text(summary, "start"), end = Text(summary, "end"), result = Text(summary, "result");
  out.Add(start, {{"schemaVersion", {{"major", 2}, {"minor", 0}}}});
  out.Run(start, "testRunStart",
          {{"name", "kvstress"},
           {"version", Text(summary, "version")},
           {"commandLine", commandLine},
           {"parameters", summary.contains("options") ? summary["options"] : ordered::object()},
           {"dutInfo", DutInfo(summary)}});
  int step = 0;
  if (Member(summary, "per_core").is_array()) CpuSteps(out, summary, step);
  else TestSteps(out, summary, step);
  MachineStep(out, summary, step);
  const bool complete = result == "stable" || result == "fault" || result == "timing-error";
  if (result == "environment-error" && !Member(summary, "faults").empty())
    out.Run(end, "error",
            {{"symptom", "environment-error"}, {"message", Text(Member(summary, "faults").front(), "text")}});
  out.Run(end, "testRunEnd",
          {{"status", complete ? "COMPLETE" : "ERROR"},
           {"result", result == "stable" ? "PASS" : complete ? "FAIL" : "NOT_APPLICABLE"}});
  return out.Lines();
}
