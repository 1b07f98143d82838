#include "core/sweep/Passes.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/platform/Topology.h"
#include "core/workers/FaultInjection.h"

namespace sweep {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait for a pass looks at its stop flag.
constexpr std::chrono::milliseconds StopPoll{10};

PassOutcome RunHere(const PassBody& body, const PassContext& context, const Pinning& pinning) {
  PassOutcome outcome;
  const auto pin = pinning.pin ? pinning.pin : &platform::SetThreadAffinity;
  const auto currentCpu = pinning.currentCpu ? pinning.currentCpu : &platform::GetCurrentProcessorNumber;
  if (!pin(context.cpu)) {
    outcome.pinned = false;
    outcome.error = "cannot pin a thread to CPU " + std::to_string(context.cpu);
    return outcome;
  }
  const int where = currentCpu();
  if (where != context.cpu) {
    outcome.pinned = false;
    outcome.error = "a thread pinned to CPU " + std::to_string(context.cpu) + " runs on CPU " + std::to_string(where);
    return outcome;
  }
  if (pinning.injectWrongResult && pinning.injectWrongResult(where)) workers::InjectWrongResult();
  platform::AlternateSignalStack signalStack;
  platform::ArmFloatingPoint();
  platform::FaultRecord fault;
  try {
    const bool ran = platform::RunRecovering(
        [&] {
          RunInjectedFault(TakeInjectedFault(SweepModule, FaultSite::ProtectedPart));
          outcome.check = body(context);
        },
        fault);
    if (!ran) outcome.hardwareFault = fault;
  } catch (const std::exception& error) {
    outcome.error = error.what();
  }
  platform::DisarmFloatingPoint();
  return outcome;
}

// What a pass's thread shares with the wait for it; the thread keeps it alive when the wait
// gives the pass up.
struct PassThread {
  PassBody body;
  PassContext context;
  Pinning pinning;
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  PassOutcome outcome;
};

}  // namespace

PassOutcome RunPinned(PassBody body, const PassContext& context, const Pinning& pinning, Clock::time_point deadline,
                      const std::atomic<bool>* stop) {
  platform::InstallFaultHandlers();
  const auto pass = std::make_shared<PassThread>();
  pass->body = std::move(body);
  pass->context = context;
  pass->pinning = pinning;
  try {
    std::thread([pass] {
      PassOutcome outcome = RunHere(pass->body, pass->context, pass->pinning);
      const std::lock_guard lock(pass->mutex);
      pass->outcome = std::move(outcome);
      pass->done = true;
      pass->ended.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    PassOutcome outcome;
    outcome.pinned = false;
    outcome.error = "cannot start a thread for CPU " + std::to_string(context.cpu) + ": " + error.what();
    return outcome;
  }
  std::unique_lock lock(pass->mutex);
  while (!pass->done && Clock::now() < deadline && !(stop && stop->load()))
    pass->ended.wait_until(lock, std::min(deadline, Clock::now() + StopPoll));
  if (pass->done) return std::move(pass->outcome);
  PassOutcome outcome;
  outcome.abandoned = true;
  return outcome;
}

PassRunner PinnedRunner(Pinning pinning, const std::atomic<bool>* stop, std::chrono::milliseconds passLimit) {
  return [pinning = std::move(pinning), stop, passLimit](const Kernel& kernel, std::uint64_t seed,
                                                          const PassContext& context) {
    return RunPinned([&kernel, seed](const PassContext& c) { return kernel.run(seed, c); }, context, pinning,
                     Clock::now() + passLimit, stop);
  };
}

}  // namespace sweep
