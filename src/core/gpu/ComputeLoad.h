#pragma once
// The compute load: chains of fused multiply-adds with known answers on the device (as the
// vector test's on the processor), wide enough to keep every unit busy, each dispatch's result
// compared with the start values bit for bit.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/gpu/Device.h"

namespace gpu {

struct ComputeResult {
  std::uint64_t wrongLanes = 0;       // lanes that did not come back to their start value
  std::uint64_t firstWrongLane = 0;
  float expected = 0, found = 0;      // the first wrong lane
  std::uint64_t fusedMultiplyAdds = 0;
  double seconds = 0;                 // the device's time for the dispatch
};
// "lane 17: expected 1.5 (0x3fc00000), found -1.5 (0xbfc00000), 1 lane wrong"
std::string Describe(const ComputeResult& result);

class ComputeLoad {
 public:
  static constexpr std::uint64_t NoLane = ~std::uint64_t{0};
  static constexpr std::uint32_t LanesPerInvocation = 16;

  // Opens the device with its buffers: a hardware device gets 4096 work groups of 64
  // invocations, a software one 16.
  ComputeLoad(std::shared_ptr<Instance> instance, std::size_t device);
  ~ComputeLoad();

  const DeviceInfo& Info() const { return device_.Info(); }
  std::uint64_t Lanes() const { return lanes_; }
  std::uint32_t Rounds() const { return rounds_; }

  // One dispatch of the chains, checked. The rounds double after a dispatch shorter than 20 ms
  // (up to a cap), so a dispatch lasts long enough to load the device and no longer than a
  // display's watchdog allows. flipLane: the tests' seam, that lane's sign is flipped on the
  // device before it is written. Throws Error for a failure of the device.
  ComputeResult Dispatch(std::uint64_t flipLane = NoLane);

 private:
  Device device_;
  std::uint64_t lanes_;
  std::uint32_t rounds_;
  std::unique_ptr<Buffer> starts_, ends_;
  std::unique_ptr<Pipeline> pipeline_;
};

}  // namespace gpu
