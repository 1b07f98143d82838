#include "core/sweep/Passes.h"

#include <exception>
#include <system_error>
#include <thread>

#include "core/platform/Topology.h"
#include "core/workers/FaultInjection.h"

namespace sweep {

namespace {

PassOutcome RunHere(const Kernel& kernel, std::uint64_t seed, const PassContext& context, const Pinning& pinning) {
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
          outcome.check = kernel.run(seed, context);
        },
        fault);
    if (!ran) outcome.hardwareFault = fault;
  } catch (const std::exception& error) {
    outcome.error = error.what();
  }
  platform::DisarmFloatingPoint();
  return outcome;
}

}  // namespace

PassRunner PinnedRunner(Pinning pinning) {
  platform::InstallFaultHandlers();
  return [pinning = std::move(pinning)](const Kernel& kernel, std::uint64_t seed, const PassContext& context) {
    PassOutcome outcome;
    try {
      std::thread pass([&] { outcome = RunHere(kernel, seed, context, pinning); });
      pass.join();
    } catch (const std::system_error& error) {
      outcome.pinned = false;
      outcome.error = "cannot start a thread for CPU " + std::to_string(context.cpu) + ": " + error.what();
    }
    return outcome;
  };
}

}  // namespace sweep
