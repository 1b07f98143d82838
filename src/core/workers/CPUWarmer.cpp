#include "core/workers/CPUWarmer.h"

#include "core/platform/Threads.h"
#include "core/workers/Protected.h"
#include "core/workers/Random.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"

namespace {

// Tells the compiler that the text may have changed behind its back, so that the comparison
// after it reads the text in full again instead of reusing what the previous one found.
inline void Forget(const std::string& text) { asm volatile("" : : "r"(&text) : "memory"); }

// The heat load never ends a pass on its own: it marks its progress every ProgressEvery steps,
// and with Checked its sum is compared with the closed form every CheckEvery steps while it
// runs (a counter and one rarely taken branch per step).
template <bool Visit, bool Checked>
void WarmLoop(std::int32_t limit, const std::atomic<bool>& halted,
              const std::function<void(std::int32_t)>* visit) {
  std::int32_t sum = 0;
  std::string dir = "+";
  std::int64_t steps = 0;
  while (!halted.load(std::memory_order_relaxed)) {
    if ((steps & (TCPUWarmer::ProgressEvery - 1)) == 0) [[unlikely]] {
      workers::MarkProgress();
      if constexpr (Checked) {
        if ((steps & (TCPUWarmer::CheckEvery - 1)) == 0 && steps != 0)
          workers::ExpectEqual("heat load sum", std::uint64_t(TCPUWarmer::SumAfter(steps, limit)),
                               std::uint64_t(sum));
      }
    }
    ++steps;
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
    WarmLoop<true, false>(limit, halted, visit);
  else if (ResultChecking())
    WarmLoop<false, true>(limit, halted, nullptr);
  else
    WarmLoop<false, false>(limit, halted, nullptr);
}

std::int32_t TCPUWarmer::SumAfter(std::int64_t steps, std::int32_t limit) {
  if (steps <= limit) return std::int32_t(steps);
  const std::int64_t half = 2 * std::int64_t(limit) - 1;  // steps from limit down to 1 - limit
  const std::int64_t m = (steps - limit) % (2 * half);
  return m <= half ? std::int32_t(limit - m) : std::int32_t(1 - limit + (m - half));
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
