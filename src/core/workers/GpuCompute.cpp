/*
 * Runs one pass of compute dispatches on the shared device state. It sums the pass's fused
 * multiply-adds and device time for its score, and adds each dispatch to the state's running
 * totals for the run's summary. A dispatch with wrong lanes is reported as a wrong result and ends
 * the pass, and ThrowDeviceFinding turns a device error into a finding.
 */
#include "core/workers/GpuCompute.h"

#include <algorithm>

#include "core/workers/GpuMemory.h"
#include "core/workers/Protected.h"
#include "core/workers/TestState.h"

double GpuComputeState::FlopsPerSecond() const {
  const std::uint64_t nanoseconds = deviceNanoseconds_.load();
  // An FMA counts as two operations, and no device time gives 0 rather than a division: 5e9 FMAs
  // over 1e9 ns give 1e10 FLOP/s.
  return nanoseconds ? 2.0 * double(fusedMultiplyAdds_.load()) * 1e9 / double(nanoseconds) : 0.0;
}

void GpuComputeState::Count(const gpu::ComputeResult& result) {
  dispatches_.fetch_add(1);
  wrongLanes_.fetch_add(result.wrongLanes);
  fusedMultiplyAdds_.fetch_add(result.fusedMultiplyAdds);
  // The dispatch's seconds are truncated to whole nanoseconds before they are added.
  deviceNanoseconds_.fetch_add(std::uint64_t(result.seconds * 1e9));
}

void TGpuCompute::Execute() {
  workers::RunGuarded(*this, [this] { Run(); }, [] { ReportScore(GpuComputeStep); });
}

void TGpuCompute::Run() {
  std::uint64_t fusedMultiplyAdds = 0;
  double seconds = 0;
  for (int d = 0; d < PassDispatches && !TestHalted.load(std::memory_order_relaxed); ++d) {
    // The self-test's wrong result: the first lane's sign, flipped on the device.
    const std::uint64_t flipLane = workers::TakeInjectedFlip() ? 0 : gpu::ComputeLoad::NoLane;
    gpu::ComputeResult result;
    try {
      result = state_->Load().Dispatch(flipLane);
    } catch (const gpu::Error& error) {
      ThrowDeviceFinding(error);
    }
    state_->Count(result);
    fusedMultiplyAdds += result.fusedMultiplyAdds;
    seconds += result.seconds;
    if (result.wrongLanes) {
      ReportFault(ClassName(), gpu::Describe(result), FaultKind::WrongResult);
      break;
    }
  }
  // The 1e-9 floor keeps a pass with no dispatches, because testing halted first, from dividing by
  // zero, and its score is then 0.
  ResultCell(GpuComputeStep).store(2.0 * double(fusedMultiplyAdds) / 1e9 / std::max(seconds, 1e-9));
  ReportScore(GpuComputeStep);
}
