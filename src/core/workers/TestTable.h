#pragma once
// The six tests in one table: every place that walks the tests reads it. Beyond them, the
// memory and vector tests, which the command line and the per-core runs offer, and the graphics
// card's video-memory and compute tests, which the command line offers; the window shows the six
// only.

#include <array>
#include <memory>
#include <string_view>

class TThread;

struct TestEntry {
  int step;                  // troubleshooting step that runs the test alone (1..10)
  const char* workerClass;   // "TPeripherals"
  const char* field;         // object name of the score field ("peMips")
  const char* labelName;     // object name of the field's label ("Label13")
  const char* label;         // caption of the label ("外围设备测试:")
  const char* consoleLine;   // line the troubleshooting sequence writes at the step
  // Starts a new worker of the test, running; nullptr for a test that needs its front end's
  // choices (the memory test's working set, the vector test's instruction set, the graphics
  // card's device).
  std::shared_ptr<TThread> (*create)();
  const char* name;          // readable name on command lines and in reports ("peripherals")
  bool writesToDrives;       // its passes write files on the fixed drives (a run needs one)
};

// Ordered by step: Tests[0] is step 1 (peripherals) ... Tests[5] is step 6 (prime).
extern const std::array<TestEntry, 6> Tests;

// The steps of the tests beyond the six; they have no score field in the window.
inline constexpr int MemoryStep = 7;
inline constexpr int VectorStep = 8;
inline constexpr int GpuMemoryStep = 9;
inline constexpr int GpuComputeStep = 10;
inline constexpr int LastStep = GpuComputeStep;
// The memory, vector and graphics card's tests, ordered by step.
extern const std::array<TestEntry, 4> ExtraTests;
// Whether a step is one of the graphics card's tests.
inline constexpr bool IsGpuStep(int step) { return step == GpuMemoryStep || step == GpuComputeStep; }

// The test of a step (1..10).
const TestEntry& TestOfStep(int step);
// The test of a readable name ("memory"); nullptr for an unknown one.
const TestEntry* TestNamed(std::string_view name);
// The test whose worker has the class name ("TPrime"); nullptr for any other module ("Timer").
const TestEntry* TestOfWorkerClass(std::string_view workerClass);
