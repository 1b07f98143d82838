// The cost of sampling the sensors: one sample of a large server's sysfs layout (written as a
// fake tree: 2 packages of 16 cores with 2 CPUs each, coretemp, cpufreq and throttle counters),
// one sample of this machine's own /sys, and the whole process's CPU time while the sampler
// runs at its 1 s pace. Cost is given as the share of one core at one sample per second. The
// same server's memory error counters (2 EDAC controllers of 12 DIMMs), read and compared as a
// run does once a minute, and the check of the kernel log's machine checks beside them.

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "core/platform/KernelLog.h"
#include "core/sensors/HardwareErrors.h"
#include "core/sensors/MachineChecks.h"
#include "core/sensors/Sampler.h"
#include "core/sensors/SensorSource.h"

namespace {

namespace fs = std::filesystem;

void Put(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text << '\n';
}

// A fake /sys of a 64-CPU server; removed when it goes.
class ServerTree {
 public:
  static constexpr int Packages = 2, CoresPerPackage = 16, ThreadsPerCore = 2, DimmsPerController = 12;
  ServerTree() : root_(fs::temp_directory_path() / ("kelvara-bench-sysfs-" + std::to_string(std::random_device()()))) {
    for (int package = 0; package < Packages; ++package) {
      const fs::path chip = root_ / "class/hwmon" / ("hwmon" + std::to_string(package));
      Put(chip / "name", "coretemp");
      Put(chip / "temp1_label", "Package id " + std::to_string(package));
      Put(chip / "temp1_input", "70000");
      for (int core = 0; core < CoresPerPackage; ++core) {
        Put(chip / ("temp" + std::to_string(core + 2) + "_label"), "Core " + std::to_string(core));
        Put(chip / ("temp" + std::to_string(core + 2) + "_input"), std::to_string(60000 + core * 500));
      }
    }
    for (int cpu = 0; cpu < Packages * CoresPerPackage * ThreadsPerCore; ++cpu) {
      const fs::path folder = root_ / "devices/system/cpu" / ("cpu" + std::to_string(cpu));
      const int core = cpu % (Packages * CoresPerPackage);
      Put(folder / "cpufreq/scaling_cur_freq", std::to_string(2000000 + cpu * 10000));
      Put(folder / "topology/physical_package_id", std::to_string(core / CoresPerPackage));
      Put(folder / "topology/core_id", std::to_string(core % CoresPerPackage));
      Put(folder / "thermal_throttle/core_throttle_count", "3");
      Put(folder / "thermal_throttle/package_throttle_count", "1");
    }
    for (int controller = 0; controller < Packages; ++controller) {
      const fs::path mc = root_ / "devices/system/edac/mc" / ("mc" + std::to_string(controller));
      Put(mc / "ce_count", "0");
      Put(mc / "ue_count", "0");
      for (int dimm = 0; dimm < DimmsPerController; ++dimm) {
        const fs::path folder = mc / ("dimm" + std::to_string(dimm));
        Put(folder / "dimm_label", "CPU_SrcID#" + std::to_string(controller) + "_DIMM#" + std::to_string(dimm));
        Put(folder / "dimm_ce_count", "0");
        Put(folder / "dimm_ue_count", "0");
      }
    }
  }
  ~ServerTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string Root() const { return root_.string(); }

 private:
  fs::path root_;
};

void ReportFiles(benchmark::State& state, const sensors::SensorSource& source) {
  const auto& layout = source.Layout();
  state.counters["files"] = static_cast<double>(layout.temperatures.size() + layout.clocks.size() +
                                                layout.throttleCounters.size());
}

void BM_SampleServerLayout(benchmark::State& state) {
  const ServerTree tree;
  sensors::SensorSource source(tree.Root());
  for (auto _ : state) benchmark::DoNotOptimize(source.Read());
  ReportFiles(state, source);
}
BENCHMARK(BM_SampleServerLayout)->Unit(benchmark::kMicrosecond);

void BM_SampleThisMachine(benchmark::State& state) {
  sensors::SensorSource source;
  for (auto _ : state) benchmark::DoNotOptimize(source.Read());
  ReportFiles(state, source);
  state.SetLabel(source.Available() ? "sensors" : "no sensors: " + source.UnavailableReason().English());
}
BENCHMARK(BM_SampleThisMachine)->Unit(benchmark::kMicrosecond);

// One check of the memory error counters: read them all and compare with the last reading.
void BM_CheckServerMemoryErrors(benchmark::State& state) {
  const ServerTree tree;
  const sensors::HardwareErrors before = sensors::ReadHardwareErrors(tree.Root());
  for (auto _ : state) benchmark::DoNotOptimize(sensors::ErrorIncreases(before, sensors::ReadHardwareErrors(tree.Root())));
  state.counters["modules"] = static_cast<double>(before.modules.size());
}
BENCHMARK(BM_CheckServerMemoryErrors)->Unit(benchmark::kMicrosecond);

// One check of the machine checks in this machine's kernel log (/dev/kmsg, or KELVARA_KMSG):
// read what was written since the last check, usually nothing.
void BM_CheckMachineChecksOfThisMachine(benchmark::State& state) {
  sensors::MachineCheckLog log(platform::KernelLogPath(), false);
  for (auto _ : state) benchmark::DoNotOptimize(log.ReadNew());
  state.SetLabel(log.State().available ? "kernel log read" : "machine checks: " + log.State().reason.English());
}
BENCHMARK(BM_CheckMachineChecksOfThisMachine)->Unit(benchmark::kMicrosecond);

// The records of one corrected machine check (the event, its address, its processor, the
// summary and a thermal line), turned into the fault's text.
void BM_ParseMachineCheckEvent(benchmark::State& state) {
  const std::vector<std::string> records{
      "4,1201,5123456789,-;mce: CPU2: Core temperature above threshold, cpu clock throttled (total events = 1)",
      "3,1202,5123456790,-;mce: [Hardware Error]: Machine check events logged",
      "3,1203,5123456791,-;mce: [Hardware Error]: CPU 2: Machine Check: 0 Bank 5: bea0000000000108",
      "3,1204,5123456792,-;mce: [Hardware Error]: TSC 0 ADDR 1ffff86a940 MISC d012000100000086",
      "3,1205,5123456793,-;mce: [Hardware Error]: PROCESSOR 2:a20f10 TIME 1697000000 SOCKET 0 APIC 4 microcode a201016"};
  for (auto _ : state) benchmark::DoNotOptimize(sensors::MachineCheckTexts(records));
}
BENCHMARK(BM_ParseMachineCheckEvent)->Unit(benchmark::kMicrosecond);

// Finding the sensors, once per run.
void BM_FindServerLayout(benchmark::State& state) {
  const ServerTree tree;
  for (auto _ : state) benchmark::DoNotOptimize(sensors::FindSensors(tree.Root()));
}
BENCHMARK(BM_FindServerLayout)->Unit(benchmark::kMillisecond);

// The process's CPU time while the sampler runs 20 s at its own pace and this thread sleeps:
// the sampler's cost after it found the sensors, thread wake-ups included.
void BM_SamplerAtOneHertz(benchmark::State& state) {
  const ServerTree tree;
  for (auto _ : state) {
    const sensors::SensorSampler sampler(tree.Root());
    const unsigned firstSamples = sampler.Samples();
    const std::clock_t start = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(20));
    const double cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    state.counters["samples"] = sampler.Samples() - firstSamples;
    state.counters["cpu_ms"] = cpuSeconds * 1000;
    state.counters["core_percent"] = 100 * cpuSeconds / wallSeconds;
  }
}
BENCHMARK(BM_SamplerAtOneHertz)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
