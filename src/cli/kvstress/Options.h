#pragma once
// The command line of kvstress.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/workers/Vector.h"

enum class StressMode { Normal, Heat, Troubleshoot };

struct StressOptions {
  StressMode mode = StressMode::Normal;
  std::optional<std::chrono::seconds> duration;  // none: until interrupted
  std::chrono::seconds stepTime{60};             // troubleshoot and per-core: time of each test
  std::vector<int> steps;     // selected tests by step (1..10), in the window's order
  bool copiesAuto = false;    // one chain of each test per online CPU
  int copies = 1;             // chains of each selected test
  int threads = 0;            // heat: 0 = one per online CPU
  std::string jsonPath;       // "-" = standard output
  std::string metricsPath;
  std::string ocpPath;        // the OCP output; "-" = standard output
  bool compare = false;       // this run beside its earlier ones in the journal
  std::string commandLine;    // as typed, for the OCP output
  std::string plotPath;       // the chart of the run as PNG, drawn at its end
  bool drives = false;
  bool hardwareErrors = false;  // print the memory error counters and exit
  bool quiet = false;
  std::string certificatePath;
  std::vector<std::pair<std::string, std::string>> fields;  // --field NAME=VALUE, in order
  bool verify = true;         // checked results; --no-verify turns them off
  bool selfTest = false;      // --self-test: the fault-detection matrix instead of a run
  std::uint64_t memoryBytes = 0;  // the memory test's working set; 0: 70 % of the available memory
  bool keepGoing = false;         // memory mismatches are counted instead of halting
  bool offlineBadPages = false;   // at the end, the kernel takes the pages with memory errors out of use
  std::optional<vectest::Isa> isa;  // --isa: the vector test's unit; in heat mode, the vector heat load
  bool gpuList = false;           // print the Vulkan devices and exit
  std::size_t gpuDevice = 0;      // the graphics card's tests run on this device of the list
  std::uint64_t gpuMemoryBytes = 0;  // the video-memory test's size; 0: the device-local heap but a margin
  // Why the graphics card's tests asked for were left out (no Vulkan, no device); empty when they
  // run or were not asked for. Set when the run starts, for its summary.
  std::string gpuLeftOut;
  bool perCore = false;           // one CPU at a time
  std::string cpus;               // --cpus LIST (per-core, sweep), checked against the topology when the run starts
  int cycles = 1;                 // per-core rounds
  bool sweep = false;             // the kernels of each instruction class, one CPU at a time
  std::string sweepKernels;       // --sweep-kernels LIST, checked when the run starts; empty: all
  std::optional<std::uint64_t> replaySeed;  // --replay SEED: that pass of the sweep again
  // --hang-timeout: a worker without progress for this long is a fault; 0 turns the watchdog
  // off; none: the larger of a minute and 20 times the slowest pass of its test so far.
  std::optional<std::chrono::seconds> hangTimeout;
};

// What parsing the command line came to: options to run with, or a text to print and a status
// to leave with (--help on stdout with 0, a usage error on stderr with 2).
struct ParsedCommandLine {
  std::optional<StressOptions> options;
  int exitStatus = 0;
  std::string message;
  bool messageIsError = false;
};

// The help's lines fit standard output's terminal (80 columns when it is none), or helpColumns.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv);
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::size_t helpColumns);

// "90s", "10m", "2h", "1d" or plain seconds ("45"); nothing for anything else, zero included.
std::optional<std::chrono::seconds> ParseDuration(std::string_view text);

// The field names --field accepts, in the certificate's order where they are system lines.
const std::vector<std::string>& CertificateFieldNames();

const char* ModeName(StressMode mode);
// Whether the options run the test of a step.
bool RunsStep(const StressOptions& options, int step);
// Whether the options run one of the graphics card's tests.
bool RunsGpuTests(const StressOptions& options);
// Whether the options run the window's six tests, no other: a certificate states that the machine
// ran the window's normal run.
bool RunsTheSixTests(const StressOptions& options);
// The options as the JSON summary records them.
nlohmann::json OptionsJson(const StressOptions& options);
