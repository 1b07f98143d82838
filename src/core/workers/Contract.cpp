#include "core/workers/Contract.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "core/platform/Faults.h"
#include "core/platform/Memory.h"
#include "core/platform/Threads.h"
#include "core/platform/Time.h"
#include "core/workers/FaultInjection.h"
#include "core/workers/Protected.h"
#include "core/workers/Random.h"
#include "core/workers/TestState.h"
#include "core/workers/TestTable.h"

namespace {

// ---- the built-in host ---------------------------------------------------------------------

class DirectHost final : public InMemoryHost {
 public:
  void ReportFault(const std::string& moduleName, const std::string& errorText,
                   FaultKind kind = FaultKind::Unstable) override {
    if (TestHalted.exchange(true)) return;
    const bool wrong = kind == FaultKind::WrongResult;
    std::fprintf(stderr, "%s%s\n%s%s\n%s%s%s\n", platform::FaultBlock::Module, moduleName.c_str(),
                 platform::FaultBlock::Error, wrong ? platform::FaultBlock::WrongResult : errorText.c_str(),
                 wrong ? " " : "", wrong ? (errorText + "\n").c_str() : "",
                 kind == FaultKind::Environment ? platform::FaultBlock::Stopped
                                                : platform::FaultBlock::Unstable);
  }
};

DirectHost& BuiltInHost() {
  static DirectHost* host = new DirectHost;  // never destroyed: workers may outlive main
  return *host;
}

std::atomic<TestHost*> currentHost{nullptr};
std::atomic<int> liveThreads{0};
thread_local std::array<std::atomic<double>, LastStep + 1> resultCells{};

thread_local bool runFinished = false;

// ---- fault injection -----------------------------------------------------------------------

constexpr const char* kInjectable[] = {"TQuickSort", "TWhetstone",   "TFibonacci", "TPrime",
                                       "TCache",     "TPeripherals", "TSubP",      "TCPUWarmer",
                                       "TMemory",    "TVector",      "TGpuMemory", "TGpuCompute",
                                       "TSweep"};
constexpr std::size_t kInjectableCount = sizeof kInjectable / sizeof kInjectable[0];
constexpr std::size_t kSites = 4;  // FaultSite's values
std::array<std::array<std::atomic<InjectedFault>, kSites>, kInjectableCount> injected{};

int InjectableIndex(const std::string& name) {
  for (std::size_t i = 0; i < kInjectableCount; ++i)
    if (name == kInjectable[i]) return int(i);
  return -1;
}

}  // namespace

EnvironmentError::EnvironmentError(int error, const std::string& subject, std::string module)
    : std::runtime_error(std::string(std::strerror(error)) + ": " + subject), error_(error), module_(std::move(module)) {}

// ---- host ----------------------------------------------------------------------------------

TestHost* SetTestHost(TestHost* host) { return currentHost.exchange(host); }

TestHost& CurrentTestHost() {
  TestHost* host = currentHost.load();
  return host ? *host : BuiltInHost();
}

// ---- thread ----------------------------------------------------------------------------------

void TThread::Start() {
  platform::InstallFaultHandlers();
  platform::PrepareAllocatorForWorkerThreads();
  slot_ = workers::ClaimSlot(ClassName(), Watched());
  if (slot_ < 0)
    throw EnvironmentError(EAGAIN, std::string("no report slot left for another thread of ") + ClassName(),
                           ClassName());
  // The thread's own reference, handed over to it; deleted here when no thread could start.
  auto* self = new std::shared_ptr<TThread>(shared_from_this());
  liveThreads.fetch_add(1);
  try {
    platform::StartDetachedThread(&TThread::RunThread, self);
  } catch (const std::system_error& error) {
    delete self;
    liveThreads.fetch_sub(1);
    workers::ReleaseUnstartedSlot(slot_);
    throw EnvironmentError(error.code().value(), std::string("cannot start a thread for ") + ClassName(), ClassName());
  }
}

void TThread::RunThread(void* reference) {
  std::unique_ptr<std::shared_ptr<TThread>> self(static_cast<std::shared_ptr<TThread>*>(reference));
  const char* const module = (*self)->ClassName();
  workers::EnterSlot((*self)->slot_);
  platform::ResetThreadPriority();
  platform::SetThreadModule((*self)->ClassName());
  {
    platform::AlternateSignalStack alternateStack;
    platform::ArmFloatingPoint();
    try {
      (*self)->Execute();
    } catch (...) {
      // Execute has its own guard; nothing may end the process from here.
    }
    self.reset();  // the thread's reference goes; the worker is released unless a slot holds it
    platform::DisarmFloatingPoint();
  }
  workers::LeaveSlot();
  RunInjectedFault(TakeInjectedFault(module, FaultSite::ThreadEnd));
  liveThreads.fetch_sub(1);
}

int LiveWorkerThreads() { return liveThreads.load(); }

bool WaitForWorkerThreads(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (liveThreads.load() > 0) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// ---- score -----------------------------------------------------------------------------------

namespace {
std::atomic<PassClock> passClock{nullptr};
}  // namespace

void SetPassClock(PassClock clock) { passClock.store(clock); }

std::int64_t PassNanoseconds() {
  if (const PassClock clock = passClock.load(std::memory_order_relaxed)) return clock();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::uint32_t PassTick() { return static_cast<std::uint32_t>(PassNanoseconds() / 1000000); }

double ComputeScore(std::int32_t work, std::int64_t elapsed) {
  if (TestHalted.load()) return -1.0;
  if (elapsed == 0) elapsed = 10000;
  long double r = static_cast<long double>(elapsed) / static_cast<long double>(work);
  r = 1000.0L / r;
  r = r / 1000000.0L;
  r = r * 100.0L;
  r = r * 10000.0L;
  return static_cast<double>(r);
}

std::string FormatScore(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  const bool negative = std::signbit(value);
  const long double scaled = std::roundl(std::fabs(static_cast<long double>(value)) * 100.0L);
  char digits[64];
  if (scaled < 1e18L)
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(scaled));
  else
    std::snprintf(digits, sizeof digits, "%.0Lf", scaled);
  std::string whole(digits);
  while (whole.size() < 3) whole.insert(whole.begin(), '0');
  const std::string cents = whole.substr(whole.size() - 2);
  whole.resize(whole.size() - 2);
  std::string text = whole + platform::DecimalSeparator() + cents;
  if (negative && scaled != 0.0L) text.insert(text.begin(), '-');
  return text;
}

std::atomic<double>& ResultCell(int step) { return resultCells.at(std::size_t(step)); }

void PassTimer::StoreScore(int step, std::int32_t work) const {
  ResultCell(step).store(ComputeScore(work, std::int64_t(Milliseconds()) * 10000));
}

void ReportScore(int step) { workers::PostScore(step, ResultCell(step).load()); }

double LastReportedResult(int step) { return workers::LastReportedResultOf(step); }

void ReportFault(const std::string& moduleName, const std::string& errorText, FaultKind kind) {
  workers::PostFault(moduleName, errorText, kind);
}

void RequestRandomPriority() {
  if (*TestMode() != "Test") return;
  Reseed();
  const int p = int(RandomBelow(200) % 14 + 6);
  (void)platform::SetThreadPriority(platform::GetCurrentThread(), p);
}

// ---- the guard's mark and fault injection ------------------------------------------------------

namespace workers {
void BeginRun() { runFinished = false; }
void MarkRunFinished() { runFinished = true; }
bool RunFinished() { return runFinished; }
}  // namespace workers

void HangUntilHalted() {
  while (!TestHalted.load(std::memory_order_relaxed)) std::this_thread::yield();
}

void InjectFault(const std::string& workerClass, InjectedFault fn, FaultSite site) {
  const int index = InjectableIndex(workerClass);
  if (index < 0) return;
  injected[std::size_t(index)][std::size_t(site)].store(fn);
}

void ClearInjectedFaults() {
  for (auto& sites : injected)
    for (auto& slot : sites) slot.store(nullptr);
}

InjectedFault TakeInjectedFault(const char* workerClass, FaultSite site) {
  const int index = InjectableIndex(workerClass);
  if (index < 0) return nullptr;
  auto& slot = injected[std::size_t(index)][std::size_t(site)];
  if (slot.load(std::memory_order_relaxed) == nullptr) return nullptr;
  return slot.exchange(nullptr);
}
