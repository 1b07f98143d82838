#pragma once
// The tests in one table: each row is the one description of a test, and every place that walks
// the tests reads it (the controller's orders, the window's fields, the per-core offer, the
// command line's names and help, the workers' creation). A new test is its worker's file pair,
// one row here, its CMake line and its translations.
//
// Rows are ordered by step (1..LastStep). The first six have a score field in the window and make
// up a certificate's run; the tests beyond them run from the command line: memory and vector also
// in per-core runs, the graphics card's video memory and compute load also in the window when
// the user asks for them.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

class TThread;
class MemoryWorkingSet;
class GpuMemoryState;
class GpuComputeState;
namespace vectest {
enum class Isa;  // Vector.h, which needs the worker contract and so this table
}

// What a run starts its workers with, as its front end chose it: the memory test's working set
// (without one the memory test cannot start), the vector test's instruction set, whether the
// heat load runs the vector kernel instead of the window's busy loop, and the graphics card's
// tests on their device (without one its test cannot start).
struct ExtraTestSetup {
  std::shared_ptr<MemoryWorkingSet> memory;
  vectest::Isa isa{};  // Auto: the widest this CPU has
  bool vectorHeat = false;
  // The memory passes started so far, shared by every copy of the setup: pass n goes to chain
  // n mod chains, so the chains take their turns and every chain's CPU sees the blocks rotate.
  std::shared_ptr<std::atomic<std::uint64_t>> memoryPasses = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::shared_ptr<GpuMemoryState> gpuMemory = nullptr;
  std::shared_ptr<GpuComputeState> gpuCompute = nullptr;
};

// Opens the graphics card's tests on Vulkan device index of gpu::Instance's list into setup:
// the video-memory test over memoryBytes (0: gpu::ChooseVideoMemorySize's default) when memory,
// the compute load when compute. Throws gpu::Error: no loader or device, memory that does not
// fit, a device that fails as it is opened.
void OpenGpuTests(ExtraTestSetup& setup, std::size_t device, std::uint64_t memoryBytes, bool memory, bool compute);

struct TestEntry {
  const char* name;         // readable name on command lines and in reports ("peripherals")
  int step;                 // troubleshooting step that runs the test alone (1..LastStep)
  const char* workerClass;  // "TPeripherals"
  const char* help;         // what it loads, for the command line's help ("files on the fixed drives")
  // The window's score field: object names of the field ("peMips") and its label ("Label13"),
  // the label's caption ("外围设备测试:"); nullptr for a test the window does not show.
  const char* field = nullptr;
  const char* labelName = nullptr;
  const char* label = nullptr;
  const char* consoleLine;  // line the troubleshooting sequence writes at the step
  // Places (1 first) in the orders a run walks its tests: the start of a normal run, Stop's
  // requests to end, the rows of the window's performance monitor (0: no row).
  int startOrder;
  int stopOrder;
  int monitorRow = 0;
  // The window paints at once for a report only while every watched test that runs has a score.
  bool repaintWatched = false;
  bool writesToDrives = false;  // its passes write files on the fixed drives (a run needs one)
  bool perCore = false;         // per-core runs offer it (it loads the processor alone)
  bool oneChain = false;        // one chain whatever the run's copies (a device serves one thread)
  // Starts a new worker of the test, running, with the run's setup. Throws EnvironmentError
  // (or std::invalid_argument) when the setup lacks what the test needs.
  std::shared_ptr<TThread> (*create)(const ExtraTestSetup& setup);
  // Replays one checked pass of the test on the calling thread, with the run's setup and the
  // seed its wrong result's report carried (FaultOrigin; a pass that is the same every time
  // ignores it): true when its result is wrong again. nullptr for a test without known answers,
  // and for the memory test, whose wrong word is a place in the shared working set that its
  // blocks' rotation between CPUs already tells apart, not a pass that one thread computes.
  bool (*replay)(const ExtraTestSetup& setup, std::uint64_t seed) = nullptr;
};

// The steps of the tests beyond the six; they have no score field in the window.
inline constexpr int MemoryStep = 7;
inline constexpr int VectorStep = 8;
inline constexpr int GpuMemoryStep = 9;
inline constexpr int GpuComputeStep = 10;
inline constexpr int LastStep = GpuComputeStep;
// Whether a step is one of the graphics card's tests.
inline constexpr bool IsGpuStep(int step) { return step == GpuMemoryStep || step == GpuComputeStep; }

// Every row, ordered by step.
std::span<const TestEntry> AllTests();
// The six tests with a score field in the window (steps 1..6): a certificate's run.
std::span<const TestEntry> WindowTests();
// The rows with a place in an order (&TestEntry::startOrder, ...), in that order.
std::vector<const TestEntry*> TestsInOrder(int TestEntry::*order);

// The test of a step (1..LastStep); throws std::out_of_range for any other.
const TestEntry& TestOfStep(int step);
// The test of a readable name ("memory"); nullptr for an unknown one.
const TestEntry* TestNamed(std::string_view name);
// The test whose worker has the class name ("TPrime"); nullptr for any other module ("Timer").
const TestEntry* TestOfWorkerClass(std::string_view workerClass);
