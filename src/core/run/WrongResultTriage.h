#pragma once
// The confirmation of a test's wrong result before the run's verdict: its pass replayed on the
// CPU where it failed and on another CPU (sweep::Confirm), each replay on a new thread pinned
// there, the whole on a thread of the confirmation's own, so that the run's thread only looks
// for the result and never waits on a replay.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/sweep/Passes.h"
#include "core/sweep/Triage.h"

namespace run {

// How the replays get to their CPUs: the platform's by default (an empty Pinning). Tests, and a
// kvstress made to fault, make up CPUs and inject wrong results on some of them.
void SetReplayPinning(sweep::Pinning pinning);

// The CPU whose replays tell a core from the rest: the first of cpus (the process's allowed
// CPUs) other than failingCpu; -1 when there is none.
int OtherCpu(int failingCpu, const std::vector<int>& cpus);

class WrongResultTriage {
 public:
  // Starts replaying (replay(seed) is one pass, true when wrong) on failingCpu and otherCpu,
  // within sweep::ReplayBudget; done is called on the confirmation's thread once it is over.
  WrongResultTriage(std::function<bool(std::uint64_t seed)> replay, std::uint64_t seed, int failingCpu, int otherCpu,
                    std::function<void()> done);
  // Stops the replays; their thread ends on its own.
  ~WrongResultTriage();
  WrongResultTriage(const WrongResultTriage&) = delete;
  WrongResultTriage& operator=(const WrongResultTriage&) = delete;

  // Ends the replays at once: the one under way is given up, and the result says stopped.
  void Stop();
  // The confirmation once it is over; nothing before.
  std::optional<sweep::Triage> Result() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace run
