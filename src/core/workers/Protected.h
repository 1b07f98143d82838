#pragma once
// The protected parts of the workers and the guard at the top of every run.
//
// A hardware fault comes back to a recovery point with its record (RunRecovering) and is posted
// as it is: nothing is allocated on the way back, so a fault inside the C library's allocator
// (whose lock the faulting code may hold) is reported too. The host describes the fault (what
// the instruction did, and where) on its own thread.

#include <string>

#include "core/platform/Faults.h"
#include "core/workers/Contract.h"
#include "core/workers/FaultInjection.h"
#include "core/workers/ResultCheck.h"

namespace workers {

// Marks the calling thread's run as finished (it reported, or ended its count): the run's guard
// then does not finish it a second time. BeginRun clears the mark.
void BeginRun();
void MarkRunFinished();
bool RunFinished();

// A protected part: any exception inside body (hardware fault or C++ exception) has
// ReportFault(class name, "Exception") carried out (with the hardware fault's record); the part
// then ends. True when body ran to its end.
template <class Body>
bool ProtectedPart(const TThread& worker, Body&& body) {
  platform::FaultRecord fault;
  try {
    if (platform::RunRecovering(body, fault)) return true;
    PostFault(worker.ClassName(), "Exception", FaultKind::Unstable, &fault);
  } catch (...) {
    PostFault(worker.ClassName(), "Exception", FaultKind::Unstable);
  }
  return false;
}

// An absorbing part: any exception inside body is swallowed. True when body ran to its end.
template <class Body>
bool AbsorbingPart(Body&& body) {
  platform::FaultRecord fault;
  try {
    return platform::RunRecovering(body, fault);
  } catch (...) {
    return false;
  }
}

// The guard at the top of every run: a recovery point and a catch around run. A hardware fault
// that reaches it (outside a protected part: in the report path, in a library call) is reported
// as ReportFault(class name, "Exception") with its record; an exception that leaves run through
// ReportFault(class name, the exception's own message), an EnvironmentError as
// FaultKind::Environment, a WrongResultError (a checked result that differs from its known
// answer) as FaultKind::WrongResult. Then, unless run finished its report (MarkRunFinished, done
// by ReportScore), finish runs (ReportScore for a test worker, the decrement of RunningThreads for
// the others). So no worker thread ends without reporting, and RunningThreads always comes back.
template <class Run, class Finish>
void RunGuarded(const TThread& worker, Run&& run, Finish&& finish) {
  BeginRun();
  platform::FaultRecord fault;
  try {
    const bool ran = platform::RunRecovering([&] {
      RunInjectedFault(TakeInjectedFault(worker.ClassName(), FaultSite::Unprotected));
      run();
    }, fault);
    if (!ran) PostFault(worker.ClassName(), "Exception", FaultKind::Unstable, &fault);
  } catch (const EnvironmentError& e) {
    PostFault(worker.ClassName(), e.what(), FaultKind::Environment);
  } catch (const WrongResultError& e) {
    PostFault(worker.ClassName(), e.what(), FaultKind::WrongResult);
  } catch (const std::exception& e) {
    PostFault(worker.ClassName(), e.what(), FaultKind::Unstable);
  } catch (...) {
    PostFault(worker.ClassName(), "Exception", FaultKind::Unstable);
  }
  if (!RunFinished()) {
    try {
      finish();
    } catch (...) {
    }
  }
}

}  // namespace workers
