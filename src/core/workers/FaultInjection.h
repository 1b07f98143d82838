#pragma once
// The test seam for faults: makes the next pass of a worker class run a function at a chosen
// place, so that a test can raise a real hardware fault (a null write, a division by zero, ...)
// inside a worker. Each worker takes its injected function once per pass (one atomic exchange,
// never in the inner loops); an injected function runs once.
//
//   InjectFault("TPrime", &NullWrite);                          // inside the protected part
//   InjectFault("TCache", &NullWrite, FaultSite::Unprotected);  // outside it (the run's guard)
//
// Where each worker runs it:
//   ProtectedPart: TQuickSort (top level of QuickSortRange), TWhetstone, TFibonacci, TPrime (at
//     the start of the protected part), TCache (first MixStep's protected loop), TPeripherals
//     and TSubP (their absorbing part: absorbed, never reported), TCPUWarmer (it has no handler
//     of its own: its run's guard reports it).
//   Unprotected: at the start of the run, before RequestRandomPriority (the run's guard reports
//     it with the exception's own message, and the worker still reports).
//   Reporting: inside the worker's report, after the score is written and before it is
//     published (for a heat-load worker, inside its mark of progress): a fault in the report path.
//   ThreadEnd: as the worker's thread ends, after its run and its report, outside any recovery
//     point (a stray fault: see platform::KeepStrayFaults).

#include <string>

using InjectedFault = void (*)();

enum class FaultSite { ProtectedPart, Unprotected, Reporting, ThreadEnd };

// Arms fn for the next pass of workerClass ("TPrime"); replaces an armed one. nullptr disarms.
void InjectFault(const std::string& workerClass, InjectedFault fn,
                 FaultSite site = FaultSite::ProtectedPart);
void ClearInjectedFaults();

// For the workers: takes (and disarms) the function armed for workerClass at site, or nullptr.
InjectedFault TakeInjectedFault(const char* workerClass, FaultSite site);
// An injected hang: spins without progress or report until testing is halted.
void HangUntilHalted();
// Runs an injected function when there is one.
inline void RunInjectedFault(InjectedFault fn) {
  if (fn) fn();
}
