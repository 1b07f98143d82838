#pragma once
// TGpuCompute: the compute load's pass on the graphics card, one at a time (a device serves one
// thread): dispatches of gpu::ComputeLoad, each checked against its known answer; a wrong lane
// halts testing as a wrong result, a failure of the device is a finding in its own words.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/gpu/ComputeLoad.h"
#include "core/workers/Contract.h"

// The compute load on its device, and what its passes did, for the run's summary.
class GpuComputeState {
 public:
  GpuComputeState(std::size_t device, std::unique_ptr<gpu::ComputeLoad> load)
      : device_(device), load_(std::move(load)) {}

  std::size_t DeviceIndex() const { return device_; }
  gpu::ComputeLoad& Load() { return *load_; }
  const gpu::ComputeLoad& Load() const { return *load_; }

  std::uint64_t Dispatches() const { return dispatches_.load(); }
  std::uint64_t WrongLanes() const { return wrongLanes_.load(); }
  // Floating-point operations per second of the device's time over all dispatches so far.
  double FlopsPerSecond() const;
  void Count(const gpu::ComputeResult& result);

 private:
  std::size_t device_;
  std::unique_ptr<gpu::ComputeLoad> load_;
  std::atomic<std::uint64_t> dispatches_{0}, wrongLanes_{0}, fusedMultiplyAdds_{0}, deviceNanoseconds_{0};
};

// One pass of PassDispatches dispatches (fewer when testing halts); ends with ReportScore of the
// compute step (GFLOP/s, an FMA being two operations).
class TGpuCompute : public TThread {
 public:
  static constexpr int PassDispatches = 8;

  explicit TGpuCompute(std::shared_ptr<GpuComputeState> state) : state_(std::move(state)) {}
  const char* ClassName() const override { return "TGpuCompute"; }

 protected:
  void Execute() override;

 private:
  void Run();
  std::shared_ptr<GpuComputeState> state_;
};
