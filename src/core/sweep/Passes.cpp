#include "core/sweep/Passes.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>

#include "core/platform/Threads.h"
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
// gives the pass up. The thread tells its end through the platform's wake event: the C++
// library's timed waits on a condition variable, as MinGW builds them, can miss a notification
// and then sleep past their timeout to the deadline.
struct PassThread {
  PassBody body;
  PassContext context;
  Pinning pinning;
  platform::WakeEvent ended;
  std::atomic<bool> done{false};
  PassOutcome outcome;  // written before done is set
};

void RunPassThread(void* argument) {
  const std::unique_ptr<std::shared_ptr<PassThread>> owned(static_cast<std::shared_ptr<PassThread>*>(argument));
  PassThread& pass = **owned;
  pass.outcome = RunHere(pass.body, pass.context, pass.pinning);
  pass.done.store(true, std::memory_order_release);
  pass.ended.Post();
}

}  // namespace

PassOutcome RunPinned(PassBody body, const PassContext& context, const Pinning& pinning, Clock::time_point deadline,
                      const std::atomic<bool>* stop) {
  platform::InstallFaultHandlers();
  std::shared_ptr<PassThread> pass;
  try {
    pass = std::make_shared<PassThread>();
    pass->body = std::move(body);
    pass->context = context;
    pass->pinning = pinning;
    auto threadsShare = std::make_unique<std::shared_ptr<PassThread>>(pass);
    platform::StartDetachedThread(&RunPassThread, threadsShare.get());
    (void)threadsShare.release();  // the thread owns it now
  } catch (const std::system_error& error) {
    PassOutcome outcome;
    outcome.pinned = false;
    outcome.error = "cannot start a thread for CPU " + std::to_string(context.cpu) + ": " + error.what();
    return outcome;
  }
  for (;;) {
    if (pass->done.load(std::memory_order_acquire)) return std::move(pass->outcome);
    const Clock::time_point now = Clock::now();
    if (now >= deadline || (stop && stop->load())) break;
    (void)pass->ended.Wait(std::min(StopPoll, std::chrono::ceil<std::chrono::milliseconds>(deadline - now)));
  }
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
