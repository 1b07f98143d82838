#pragma once
// The self-test: the smoke alarm's test button. It injects every fault kind into a pass of every
// test in turn, through the workers' fault-injection seam, and records whether the fault was
// caught. Plain C++ (no Qt), for the window and the command line alike. It takes over the
// process-wide test state while it runs, so no run may be going on.

#include <chrono>
#include <string>
#include <vector>

// The faults the self-test injects, in the order of the matrix's columns.
enum class InjectedKind {
  NullWrite,
  IntegerDivisionByZero,
  FloatInvalid,
  FloatOverflow,
  StackOverflow,
  AllocationFailure,
  Abort,
  WrongResult,
  FaultWhileReporting,
  HungWorker,
};

struct SelfTestMatrix {
  std::vector<std::string> tests;    // rows: worker class names ("TQuickSort")
  std::vector<InjectedKind> kinds;   // columns
  std::vector<std::vector<bool>> caught;  // caught[test][kind]

  bool AllCaught() const;
  // The matrix as text for an 80-column terminal: in blocks of as many kinds as fit, a header of
  // the kinds' short names and one line per test (its readable name, then "caught" or "MISSED"
  // under each kind); then a legend of the short names and a verdict line.
  std::vector<std::string> Lines() const;
};

// The name of a kind ("null write") and its column header in the text ("null").
const char* KindName(InjectedKind kind);
const char* KindShortName(InjectedKind kind);
// The readable name of a test of the matrix ("quicksort"; "heat" for the heat load).
std::string SubjectName(const std::string& workerClass);

// Runs every cell: the six tests, the heat load, the memory and the vector test, and where a
// Vulkan device opens the graphics card's video-memory and compute tests, each with every kind.
// A cell is caught when the worker's fault report names it with the kind's verdict (a wrong
// result for WrongResult, a hung worker for HungWorker, an unstable machine for the others). The
// cells take the workers' reports from the board as the run controller does, and watch for a
// hung worker with a short hang time (HungTime). An abort ends its process by design, so each abort cell runs
// in a child process of its own and is caught when that child wrote the worker's fault block and
// was ended by SIGABRT. Result checking is on while it runs; the previous test host, the checking
// switch and TestHalted are given back at the end.
SelfTestMatrix RunSelfTest();

// The sweep's kernels (every one this CPU runs) with each kind a sweep pass can meet, each cell a
// pass through the sweep's own runner: caught when the pass comes back with that hardware fault,
// the allocation failure's error, or its first value wrong in bit 0 alone. An abort ends the
// process and a pass neither reports nor is watched for hangs, so those kinds have no column.
SelfTestMatrix RunSweepSelfTest();

// The hang time of the self-test's cells: long beside a pass that does nothing, short for a test.
inline constexpr std::chrono::milliseconds SelfTestHangTime{250};
