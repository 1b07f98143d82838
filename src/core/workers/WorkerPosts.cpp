#include "core/workers/WorkerPosts.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/platform/Topology.h"
#include "core/workers/Contract.h"
#include "core/workers/FaultInjection.h"
#include "core/workers/Protected.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"

namespace workers {

namespace {

std::int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The slot's life: Free -> Live (claimed, its thread runs) -> Ended (its thread left) -> Free.
enum SlotState : std::uint32_t { Free, Live, Ended };
// Bits of Slot::posted: a pending bit until the host takes the post, a sent bit for good (so a
// worker whose report faulted after it was published does not post it twice).
enum PostBits : std::uint32_t {
  ScorePending = 1,
  FaultPending = 2,
  ScoreSent = 4,
  FaultSent = 8,
  Pending = ScorePending | FaultPending,
};

constexpr std::size_t ModuleBytes = 32;
// A fault halts the run, which drains for at most 10 s and then writes its outputs.
constexpr std::chrono::seconds FaultEndWithin{25};
constexpr std::size_t FaultTextBytes = 480;

struct alignas(64) Slot {
  std::atomic<std::uint32_t> state{Free};
  std::atomic<std::uint32_t> posted{0};
  std::atomic<std::uint64_t> epoch{0};
  std::atomic<std::int64_t> startedNs{0};
  std::atomic<std::int64_t> progressNs{0};
  Progress progress = Progress::None;
  char module[ModuleBytes] = {};
  // The score post.
  int scoreStep = 0;
  double scoreResult = 0;
  std::int64_t scoreNs = 0;
  // The fault post.
  FaultKind faultKind{};
  bool faultHasWhere = false;
  platform::FaultRecord faultWhere;
  char faultModule[ModuleBytes] = {};
  int faultCpu = -1;
  std::uint64_t faultSeed = 0;
  std::size_t faultTextSize = 0;
  char faultText[FaultTextBytes] = {};
};

std::array<Slot, BoardSlots> board;
// Slots at and above it were never claimed. Claims take the lowest free slot, so it stays at the
// most workers that ever lived at once, and the host's reading of the board stays as short.
std::atomic<int> highWater{0};
std::atomic<std::uint64_t> currentEpoch{1};

// The calling thread's slot. Set when a worker thread starts, before anything can fault.
thread_local int ownSlot = -1;

std::atomic<int (*)()> faultCpuSource{nullptr};

int FaultCpu() {
  const auto source = faultCpuSource.load(std::memory_order_relaxed);
  return source ? source() : platform::GetCurrentProcessorNumber();
}

// Where the next TakePosts starts, after one that ran out of its time (host's thread only).
int takeFrom = 0;

// The slowest pass of each worker class in the current run (host's thread only).
struct Slowest {
  char module[ModuleBytes];
  std::int64_t ns;
};
std::array<Slowest, 16> slowest{};

void Copy(char* target, std::size_t capacity, std::string_view text, std::size_t* size = nullptr) {
  const std::size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(target, text.data(), n);
  target[n] = '\0';
  if (size) *size = n;
}

void KeepPassTime(const char* module, std::int64_t ns) {
  for (Slowest& entry : slowest) {
    if (entry.module[0] == '\0' || std::strcmp(entry.module, module) == 0) {
      Copy(entry.module, ModuleBytes, module);
      entry.ns = std::max(entry.ns, ns);
      return;
    }
  }
}

// What a score post does on the host's thread: unless testing is halted, the score becomes the
// test's text (the result + 1.0 when the text would not change, so that the change shows);
// in any case the worker is counted off.
std::array<std::atomic<double>, LastStep + 1> lastReported{};

void DeliverScore(TestHost& host, int step, double result) {
  struct CountOff {
    ~CountOff() { RunningThreads.fetch_sub(1); }
  } countOff;  // whatever the host does with the score
  lastReported.at(std::size_t(step)).store(result);
  if (!TestHalted.load()) {
    const double shown = FormatScore(result) == host.ScoreText(step) ? result + 1.0 : result;
    host.SetScoreText(step, FormatScore(shown), shown);
  }
}

void DeliverFault(TestHost& host, const Slot& slot) {
  host.ReportFaultWithCause(slot.faultModule, std::string(slot.faultText, slot.faultTextSize), slot.faultKind,
                            {slot.faultHasWhere ? platform::FaultDescription(slot.faultWhere) : std::string(),
                             slot.faultCpu, slot.faultSeed});
}

// A host that fails on one post loses neither that worker's other post nor the other workers'.
void Deliver(TestHost& host, Slot& slot) {
  const std::uint32_t pending = slot.posted.fetch_and(~std::uint32_t(Pending), std::memory_order_acq_rel) & Pending;
  if (pending & FaultPending) {
    try {
      DeliverFault(host, slot);
    } catch (...) {
    }
  }
  if (pending & ScorePending) {
    KeepPassTime(slot.module, slot.scoreNs - slot.startedNs.load(std::memory_order_relaxed));
    try {
      DeliverScore(host, slot.scoreStep, slot.scoreResult);
    } catch (...) {
    }
  }
}

void TellHost() {
  try {
    CurrentTestHost().WorkerPosted();
  } catch (...) {
    // A host that fails to take a post now takes it at its next look at the board.
  }
}

}  // namespace

int ClaimSlot(const char* module, Progress progress) {
  for (int index = 0; index < BoardSlots; ++index) {
    Slot& slot = board[std::size_t(index)];
    std::uint32_t expected = Free;
    if (slot.state.load(std::memory_order_relaxed) != Free ||
        !slot.state.compare_exchange_strong(expected, Live, std::memory_order_acquire))
      continue;
    Copy(slot.module, ModuleBytes, module);
    slot.progress = progress;
    slot.posted.store(0, std::memory_order_relaxed);
    const std::int64_t now = NowNanoseconds();
    slot.startedNs.store(now, std::memory_order_relaxed);
    slot.progressNs.store(now, std::memory_order_relaxed);
    slot.epoch.store(currentEpoch.load(), std::memory_order_release);
    int high = highWater.load();
    while (high <= index && !highWater.compare_exchange_weak(high, index + 1)) {
    }
    return index;
  }
  return -1;
}

void ReleaseUnstartedSlot(int slot) {
  if (slot >= 0) board[std::size_t(slot)].state.store(Free, std::memory_order_release);
}

void EnterSlot(int slot) { ownSlot = slot; }
int OwnSlot() { return ownSlot; }

void LeaveSlot() {
  if (ownSlot < 0) return;
  board[std::size_t(ownSlot)].state.store(Ended, std::memory_order_release);
  ownSlot = -1;
}

void PostScore(int step, double result) {
  if (ownSlot < 0) {
    TestHost& host = CurrentTestHost();
    host.Synchronize([&] { DeliverScore(host, step, result); });
    MarkRunFinished();
    return;
  }
  Slot& slot = board[std::size_t(ownSlot)];
  if (slot.posted.load(std::memory_order_relaxed) & ScoreSent) return MarkRunFinished();
  const auto publish = [&] {
    slot.scoreStep = step;
    slot.scoreResult = result;
    slot.scoreNs = NowNanoseconds();
    // Where a report once held the hand-over's lock: the self-test faults here.
    RunInjectedFault(TakeInjectedFault(slot.module, FaultSite::Reporting));
    slot.posted.fetch_or(ScorePending | ScoreSent, std::memory_order_release);
  };
  // The report has a recovery point of its own: a fault in it is posted as the worker's fault,
  // and the pass that called it still ends as a pass ends (its own data released), its count
  // coming off all the same.
  platform::FaultRecord fault;
  if (!platform::RunRecovering(publish, fault)) {
    PostFault(slot.module, "Exception", FaultKind::Unstable, &fault);
    if (!(slot.posted.load(std::memory_order_relaxed) & ScoreSent)) publish();
  }
  MarkRunFinished();
  TellHost();
}

void PostFault(std::string_view module, std::string_view errorText, FaultKind kind, const platform::FaultRecord* where) {
  if (ownSlot < 0) {
    TestHost& host = CurrentTestHost();
    const FaultOrigin origin{where ? platform::FaultDescription(*where) : std::string(), FaultCpu(), ReplaySeed()};
    host.Synchronize([&] { host.ReportFaultWithCause(std::string(module), std::string(errorText), kind, origin); });
    return;
  }
  Slot& slot = board[std::size_t(ownSlot)];
  if (slot.posted.load(std::memory_order_relaxed) & FaultSent) return;
  // The run ends on this fault: where the program guards its end, that end must come soon even
  // if the fault left something held that the program's own thread needs.
  platform::HurryEndGuard(FaultEndWithin);
  Copy(slot.faultModule, ModuleBytes, module);
  Copy(slot.faultText, FaultTextBytes, errorText, &slot.faultTextSize);
  slot.faultKind = kind;
  slot.faultCpu = FaultCpu();
  slot.faultSeed = ReplaySeed();
  slot.faultHasWhere = where != nullptr;
  if (where) slot.faultWhere = *where;
  slot.posted.fetch_or(FaultPending | FaultSent, std::memory_order_release);
  TellHost();
}

void SetFaultCpuSource(int (*currentCpu)()) { faultCpuSource.store(currentCpu); }

void MarkProgress() {
  if (ownSlot < 0) return;
  Slot& slot = board[std::size_t(ownSlot)];
  RunInjectedFault(TakeInjectedFault(slot.module, FaultSite::Reporting));
  slot.progressNs.store(NowNanoseconds(), std::memory_order_relaxed);
}

void BeginPostEpoch() {
  currentEpoch.fetch_add(1);
  slowest = {};
}

bool TakePosts(TestHost& host, std::chrono::nanoseconds budget) {
  platform::StrayFault stray;
  if (platform::TakeStrayFault(stray))
    host.ReportFaultWithCause(stray.thread, "Exception", FaultKind::Unstable, {platform::FaultDescription(stray.fault)});
  const std::uint64_t epoch = currentEpoch.load();
  const int high = highWater.load(std::memory_order_acquire);
  const std::int64_t end = NowNanoseconds() + std::min<std::int64_t>(budget.count(), INT64_MAX / 2);
  for (int seen = 0; seen < high; ++seen) {
    const int index = (takeFrom + seen) % high;
    Slot& slot = board[std::size_t(index)];
    const std::uint32_t state = slot.state.load(std::memory_order_acquire);
    if (state == Free) continue;
    const bool pending = slot.posted.load(std::memory_order_acquire) & Pending;
    if (slot.epoch.load(std::memory_order_acquire) == epoch)
      Deliver(host, slot);
    else
      slot.posted.fetch_and(~std::uint32_t(Pending), std::memory_order_acq_rel);  // a run gone by
    // Ended was read before the posts were taken: the thread posts nothing after it.
    if (state == Ended) slot.state.store(Free, std::memory_order_release);
    if (pending && NowNanoseconds() >= end) {
      takeFrom = (index + 1) % high;  // the next call goes on from here: every slot has its turn
      return false;
    }
  }
  return true;
}

void ForEachLiveWorker(const std::function<void(const LiveWorker&)>& visit) {
  const std::uint64_t epoch = currentEpoch.load();
  const std::int64_t now = NowNanoseconds();
  const int high = highWater.load(std::memory_order_acquire);
  for (int index = 0; index < high; ++index) {
    const Slot& slot = board[std::size_t(index)];
    if (slot.state.load(std::memory_order_acquire) != Live || slot.epoch.load() != epoch) continue;
    if (slot.posted.load(std::memory_order_acquire) & ScoreSent) continue;  // its pass is over
    const std::int64_t since = slot.progressNs.load(std::memory_order_relaxed);
    visit({slot.module, slot.progress, std::chrono::nanoseconds(std::max<std::int64_t>(now - since, 0))});
  }
}

double LastReportedResultOf(int step) { return lastReported.at(std::size_t(step)).load(); }

std::chrono::nanoseconds SlowestPass(const char* module) {
  for (const Slowest& entry : slowest)
    if (std::strcmp(entry.module, module) == 0) return std::chrono::nanoseconds(entry.ns);
  return std::chrono::nanoseconds(0);
}

}  // namespace workers
