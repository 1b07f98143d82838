/*
 * Runs chains of fused multiply-adds on a device and checks that every lane returns to its start
 * value. The constructor sizes the lanes by the kind of device, fills the start buffer with varied
 * values and binds the start and end buffers to the pipeline. Each Dispatch runs once, compares
 * the end buffer with the start buffer bit for bit and adjusts rounds_. That state carries over to
 * the next dispatch.
 */
#include "core/gpu/ComputeLoad.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/gpu/Shaders.h"

namespace gpu {

namespace {

constexpr std::uint32_t GroupSize = 64;  // shaders/compute.comp
// Lanes are groups x 64 x 16: 4,194,304 on hardware, 16,384 in software.
constexpr std::uint32_t HardwareGroups = 4096, SoftwareGroups = 16;
// Rounds start at 64 and double until they reach 2^20.
constexpr std::uint32_t FirstRounds = 64, MostRounds = 1u << 20;
constexpr double ShortDispatchSeconds = 0.02;

// The push constants of shaders/compute.comp.
struct Load {
  std::uint32_t rounds, flipLane;
  float two, minusOne, half;
};

// Start values in [1, 2): exponent of 1.0, a full random mantissa from a counter-based mix.
float StartValue(std::uint64_t lane) {
  // The value depends only on the lane index, so each construction fills the same starts. The +1
  // keeps lane 0 from mixing a zero.
  std::uint64_t z = (lane + 1) * 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  // The top 23 bits of the mix fill the mantissa under the exponent of 1.0, giving [1, 2).
  const auto bits = std::uint32_t(0x3F800000u | (z >> 41));
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// Comparing bit patterns counts -0 against 0, or a different NaN, as wrong where float == would
// not.
std::uint32_t Bits(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

std::string Describe(const ComputeResult& result) {
  char text[200];
  std::snprintf(text, sizeof text, "lane %" PRIu64 ": expected %.9g (0x%08x), found %.9g (0x%08x), %" PRIu64 " lane%s wrong",
                result.firstWrongLane, double(result.expected), Bits(result.expected), double(result.found),
                Bits(result.found), result.wrongLanes, result.wrongLanes == 1 ? "" : "s");
  return text;
}

ComputeLoad::ComputeLoad(std::shared_ptr<Instance> instance, std::size_t device)
    : device_(std::move(instance), device), rounds_(FirstRounds) {
  const std::uint32_t groups = device_.Info().software ? SoftwareGroups : HardwareGroups;
  lanes_ = std::uint64_t(groups) * GroupSize * LanesPerInvocation;
  starts_ = std::make_unique<Buffer>(device_, lanes_ * sizeof(float), Buffer::Memory::HostVisible);
  ends_ = std::make_unique<Buffer>(device_, lanes_ * sizeof(float), Buffer::Memory::HostVisible);
  auto* starts = static_cast<float*>(starts_->Mapped());
  for (std::uint64_t lane = 0; lane < lanes_; ++lane) starts[lane] = StartValue(lane);
  pipeline_ = std::make_unique<Pipeline>(device_, shaders::Compute(), 2, std::uint32_t(sizeof(Load)));
  pipeline_->Bind(0, {starts_.get(), ends_.get()});
}

ComputeLoad::~ComputeLoad() = default;

ComputeResult ComputeLoad::Dispatch(std::uint64_t flipLane) {
  // A flipLane past the lanes becomes ~0u, which no lane reaches, so nothing is flipped. A lane
  // inside the range fits in 32 bits.
  const Load load{rounds_, flipLane < lanes_ ? std::uint32_t(flipLane) : ~0u, 2.0f, -1.0f, 0.5f};
  const auto groups = std::uint32_t(lanes_ / LanesPerInvocation / GroupSize);
  ComputeResult result;
  result.seconds = device_.Run([&](VkCommandBuffer commands) {
    pipeline_->Dispatch(commands, 0, &load, groups);
    device_.Barrier(commands);
  });
  // Counts two per lane per round at the rounds this dispatch used, before any doubling below.
  result.fusedMultiplyAdds = lanes_ * 2 * rounds_;
  const auto* starts = static_cast<const float*>(starts_->Mapped());
  const auto* ends = static_cast<const float*>(ends_->Mapped());
  // A single memcmp skips the lane scan when all lanes match.
  if (std::memcmp(starts, ends, lanes_ * sizeof(float)) != 0) {
    for (std::uint64_t lane = 0; lane < lanes_; ++lane) {
      if (Bits(starts[lane]) == Bits(ends[lane])) continue;
      // Every mismatch is counted, but only the first one is kept for Describe.
      if (result.wrongLanes++ == 0)
        result.firstWrongLane = lane, result.expected = starts[lane], result.found = ends[lane];
    }
  }
  // Example: 64 rounds finishing in 5 ms become 128 for the next dispatch, while a dispatch of 20
  // ms or more keeps its rounds.
  if (result.seconds < ShortDispatchSeconds && rounds_ < MostRounds) rounds_ *= 2;
  return result;
}

}  // namespace gpu
