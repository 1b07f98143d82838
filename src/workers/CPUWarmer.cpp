#include "workers/CPUWarmer.h"

#include "platform/Threads.h"
#include "workers/Protected.h"
#include "workers/Random.h"
#include "workers/TestState.h"

namespace {

// Tells the compiler that the text may have changed behind its back, so that the comparison
// after it reads the text in full again instead of reusing what the previous one found.
inline void Forget(const std::string& text) { asm volatile("" : : "r"(&text) : "memory"); }

template <bool Visit>
void WarmLoop(std::int32_t limit, const std::atomic<bool>& halted,
              const std::function<void(std::int32_t)>* visit) {
  std::int32_t sum = 0;
  std::string dir = "+";
  while (!halted.load(std::memory_order_relaxed)) {
    // Two full comparisons every step, whichever way the first one went.
    Forget(dir);
    if (dir == "+") sum = sum + 1;
    Forget(dir);
    if (dir == "-") sum = sum - 1;
    if (sum == limit) dir = "-";
    if (sum == 1 - limit) dir = "+";
    if constexpr (Visit) (*visit)(sum);
  }
}

}  // namespace

void TCPUWarmer::Warm(std::int32_t limit, const std::atomic<bool>& halted,
                      const std::function<void(std::int32_t)>* visit) {
  if (visit)
    WarmLoop<true>(limit, halted, visit);
  else
    WarmLoop<false>(limit, halted, nullptr);
}

void TCPUWarmer::Execute() {
  workers::RunGuarded(*this, [this] { Run(); }, [] {
    workers::MarkRunFinished();
    RunningThreads.fetch_sub(1);
  });
}

void TCPUWarmer::Run() {
  (void)platform::SetThreadPriority(platform::GetCurrentThread(), platform::THREAD_PRIORITY_HIGHEST);
  Reseed();
  const std::int32_t limit = std::int32_t(RandomBelow(10000)) + 1000;
  RunInjectedFault(TakeInjectedFault(ClassName(), FaultSite::ProtectedPart));
  Warm(limit, TestHalted);
  workers::MarkRunFinished();
  RunningThreads.fetch_sub(1);
}
