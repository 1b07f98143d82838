#include "core/run/RunDriver.h"

#include <algorithm>

#include "core/run/RunController.h"

namespace run {

RunDriver::RunDriver(RunController& run, std::optional<Clock::time_point> deadline)
    : run_(run), deadline_(deadline), nextBeat_(Clock::now() + Heartbeat) {}

void RunDriver::Drive(const std::function<void()>& between) {
  while (run_.Snapshot().phase != RunPhase::Idle) {
    run_.ServeFor(std::chrono::duration_cast<std::chrono::milliseconds>(
        std::clamp<Clock::duration>(nextBeat_ - Clock::now(), Clock::duration::zero(), LongestWait)));
    // The beats keep their rhythm: a late one does not move the ones after it.
    if (Clock::now() >= nextBeat_) {
      run_.Tick();
      nextBeat_ += Heartbeat;
    }
    if (between) between();
    if (deadline_ && !deadlineReached_ && Clock::now() >= *deadline_) {
      deadlineReached_ = true;
      // A halted run comes back to Idle once drained, and a wrong result's confirmation goes on.
      if (run_.Snapshot().phase != RunPhase::Halted) run_.Stop();
    }
  }
}

}  // namespace run
