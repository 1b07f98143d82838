#include "core/run/WrongResultTriage.h"

#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/platform/Threads.h"

namespace run {

namespace {

std::mutex pinningMutex;
sweep::Pinning replayPinning;

sweep::Pinning ReplayPinning() {
  const std::lock_guard lock(pinningMutex);
  return replayPinning;
}

}  // namespace

struct WrongResultTriage::State {
  std::atomic<bool> stop{false};
  mutable std::mutex mutex;
  std::optional<sweep::Triage> result;

  void Finish(const sweep::Triage& triage) {
    const std::lock_guard lock(mutex);
    result = triage;
  }
};

void SetReplayPinning(sweep::Pinning pinning) {
  const std::lock_guard lock(pinningMutex);
  replayPinning = std::move(pinning);
}

int OtherCpu(int failingCpu, const std::vector<int>& cpus) {
  for (const int cpu : cpus)
    if (cpu != failingCpu) return cpu;
  return -1;
}

WrongResultTriage::WrongResultTriage(std::function<bool(std::uint64_t seed)> replay, std::uint64_t seed,
                                     int failingCpu, int otherCpu, std::function<void()> done)
    : state_(std::make_shared<State>()) {
  const auto confirm = [state = state_, replay = std::move(replay), seed, failingCpu, otherCpu, done = std::move(done),
                        pinning = ReplayPinning()] {
    // A copy of replay each: a replay that is given up outlives this thread.
    const sweep::PassBody pass = [replay, seed](const sweep::PassContext&) {
      sweep::Check check;
      check.compared = 1;
      check.wrong = replay(seed) ? 1 : 0;
      return check;
    };
    state->Finish(sweep::Confirm(
        [&](const sweep::PassContext& context, std::chrono::steady_clock::time_point deadline) {
          return sweep::RunPinned(pass, context, pinning, deadline, &state->stop);
        },
        failingCpu, otherCpu, state->stop));
    if (done) done();
  };
  // The platform's thread: on Windows the C++ library's detached threads can fail to start
  // without a word, and the run would then wait for a confirmation that never comes.
  auto task = std::make_unique<std::function<void()>>(confirm);
  try {
    platform::StartDetachedThread(
        [](void* argument) {
          const std::unique_ptr<std::function<void()>> owned(static_cast<std::function<void()>*>(argument));
          (*owned)();
        },
        task.get());
    (void)task.release();  // the thread owns it now
  } catch (const std::system_error&) {
    state_->Finish(sweep::Triage{});  // no thread for the replays: nothing confirmed
  }
}

WrongResultTriage::~WrongResultTriage() { Stop(); }

void WrongResultTriage::Stop() { state_->stop = true; }

std::optional<sweep::Triage> WrongResultTriage::Result() const {
  const std::lock_guard lock(state_->mutex);
  return state_->result;
}

}  // namespace run
