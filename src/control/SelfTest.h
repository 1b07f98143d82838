#pragma once
// The self-test: the smoke alarm's test button. It injects every fault kind into a pass of every
// test in turn, through the workers' fault-injection seam, and records whether the fault was
// caught. Plain C++ (no Qt), for the window and the command line alike. It takes over the
// process-wide test state while it runs, so no run may be going on.

#include <string>
#include <vector>

// The faults the self-test injects, in the order of the matrix's rows.
enum class InjectedKind {
  NullWrite,
  IntegerDivisionByZero,
  FloatInvalid,
  FloatOverflow,
  StackOverflow,
  AllocationFailure,
  Abort,
  WrongResult,
};

struct SelfTestMatrix {
  std::vector<InjectedKind> kinds;   // rows
  std::vector<std::string> tests;    // columns: worker class names ("TQuickSort")
  std::vector<std::vector<bool>> caught;  // caught[row][column]

  bool AllCaught() const;
  // The matrix as text lines: a header of test names, then one line per kind, each cell
  // "caught" or "MISSED", then a verdict line.
  std::vector<std::string> Lines() const;
};

// The name of a kind as the matrix shows it ("null write").
const char* KindName(InjectedKind kind);

// Runs every cell: the six tests, the heat load, the memory and the vector test, each with every
// kind. A cell is caught when the worker's fault report names it with the kind's verdict (a wrong result for WrongResult, an
// unstable machine for the others). An abort ends its process by design, so each abort cell runs
// in a child process of its own and is caught when that child wrote the worker's fault block and
// was ended by SIGABRT. Result checking is on while it runs; the previous test host, the checking
// switch and TestHalted are given back at the end.
SelfTestMatrix RunSelfTest();
