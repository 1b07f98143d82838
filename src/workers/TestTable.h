#pragma once
// The six tests in one table: every place that walks the tests reads it.

#include <array>
#include <memory>

class TThread;

struct TestEntry {
  int step;                  // troubleshooting step that runs the test alone (1..6)
  const char* workerClass;   // "TPeripherals"
  const char* field;         // object name of the score field ("peMips")
  const char* labelName;     // object name of the field's label ("Label13")
  const char* label;         // caption of the label ("外围设备测试:")
  const char* consoleLine;   // line the troubleshooting sequence writes at the step
  std::shared_ptr<TThread> (*create)();  // starts a new worker of the test, running
  const char* name;          // readable name on command lines and in reports ("peripherals")
};

// Ordered by step: Tests[0] is step 1 (peripherals) ... Tests[5] is step 6 (prime).
extern const std::array<TestEntry, 6> Tests;

// The test of a troubleshooting step (1..6).
const TestEntry& TestOfStep(int step);
