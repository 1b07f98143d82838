// kvstress with a fault armed in a worker: the program as it runs on a machine that misbehaves,
// for the tests of each way out of a run. KELVARA_TEST_FAULT chooses it as "where:what:worker":
//   where: pass (the protected part), unprotected (outside it), report (inside the report), end
//          (as the worker's thread ends, outside any recovery point)
//   what:  null (a write through a null pointer), library (one inside the C library's memset),
//          hang (spins until testing is halted), wedge (spins for good, never drains, after a
//          line on standard error), uncaught (one that no handler can take, which ends the
//          process: on Linux a null write with the fault's signal blocked, as in a thread the C
//          library is still making; on Windows the end an exception no handler takes gives),
//          stop (Linux: the whole process stops, as a machine that holds it would), hold (Linux: a
//          null write while holding standard error's lock, which the program's own thread then
//          waits for, as for the allocator's lock after a fault inside malloc), flip (the pass's
//          first checked value comes out with bit 0 flipped: a wrong result)
// KELVARA_TEST_REPLAY makes up the CPUs of a wrong result's confirmation: every fault is posted
// from CPU 3, a replay "pinned" to a CPU finds itself there, and the replays come out wrong on
// CPU 3 only ("this-core") or on every CPU ("every-cpu").
// Its supervisor ends a copy that shows no life for 15 s (not 90 s), so that a test can see it.
// Without it: a null write in the first pass of the Prime test.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <pthread.h>
#endif

#include "cli/kvstress/Stress.h"
#include "cli/kvstress/Supervisor.h"
#include "core/platform/FaultRaisers.h"
#include "core/run/WrongResultTriage.h"
#include "core/workers/FaultInjection.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/WorkerPosts.h"
#include "support/MadeUpCpus.h"

namespace {

// Says so on standard error first, so that a test knows the worker is wedged.
void SpinForGood() {
  std::fputs("kvstress_faulting: a worker is wedged\n", stderr);
  for (;;) std::this_thread::yield();
}

void FaultNoHandlerTakes() {
#ifdef _WIN32
  (void)::TerminateProcess(::GetCurrentProcess(), EXCEPTION_ACCESS_VIOLATION);
#else
  sigset_t fault;
  (void)sigemptyset(&fault);
  (void)sigaddset(&fault, SIGSEGV);
  (void)pthread_sigmask(SIG_BLOCK, &fault, nullptr);
  faults::NullWrite();
#endif
}

#ifndef _WIN32
void StopTheProcess() { (void)::raise(SIGSTOP); }

void FaultHoldingStandardError() {
  flockfile(stderr);
  faults::NullWrite();
}
#endif


InjectedFault FaultNamed(const std::string& what) {
  if (what == "library") return &faults::LibraryNullWrite;
  if (what == "hang") return &HangUntilHalted;
  if (what == "wedge") return &SpinForGood;
  if (what == "uncaught") return &FaultNoHandlerTakes;
#ifndef _WIN32
  if (what == "stop") return &StopTheProcess;
  if (what == "hold") return &FaultHoldingStandardError;
#endif
  if (what == "flip") return &workers::InjectWrongResult;
  return &faults::NullWrite;
}

FaultSite SiteNamed(const std::string& where) {
  if (where == "unprotected") return FaultSite::Unprotected;
  if (where == "report") return FaultSite::Reporting;
  if (where == "end") return FaultSite::ThreadEnd;
  return FaultSite::ProtectedPart;
}

void ArmFault() {
  const char* chosen = std::getenv("KELVARA_TEST_FAULT");
  if (!chosen) return InjectFault("TPrime", &faults::NullWrite);
  const std::string text = chosen;
  const std::size_t first = text.find(':'), second = text.find(':', first + 1);
  InjectFault(text.substr(second + 1), FaultNamed(text.substr(first + 1, second - first - 1)),
              SiteNamed(text.substr(0, first)));
}

constexpr int FailingCpu = 3;

void MakeUpReplayCpus() {
  const char* chosen = std::getenv("KELVARA_TEST_REPLAY");
  if (!chosen) return;
  const bool everyCpu = std::string(chosen) == "every-cpu";
  workers::SetFaultCpuSource([] { return FailingCpu; });
  run::SetReplayPinning(madeup::Cpus([everyCpu](int cpu) { return everyCpu || cpu == FailingCpu; }));
}

}  // namespace

int main(int argc, char** argv) {
  ArmFault();
  MakeUpReplayCpus();
  const int status = RunSupervised(argc, argv, RunStress, std::chrono::seconds(15));
  (void)std::fflush(nullptr);
  std::_Exit(status);
}
