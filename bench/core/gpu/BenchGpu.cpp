// bench_gpu: the graphics card's tests beside plain shaders on the same device (the first of
// kvstress --gpu-list): the video-memory test's bytes written and read per second beside a copy
// shader's over as many bytes, and the compute load's fused multiply-adds per second beside a
// bare shader of the same chains, lanes and rounds. The pairs are taken in turns within every
// iteration, timed by the device (submission to end). Figures only, nothing is asserted.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/gpu/ComputeLoad.h"
#include "core/gpu/VideoMemory.h"

namespace {

constexpr std::uint32_t CopyWords[] =
#include "copy.comp.inc"
    ;
constexpr std::uint32_t BareFmaWords[] =
#include "bare_fma.comp.inc"
    ;

constexpr std::size_t DeviceIndex = 0;

// The instance, or nothing (with why not) on a machine without Vulkan.
std::shared_ptr<gpu::Instance> OpenInstance(benchmark::State& state) {
  try {
    return gpu::Instance::Open();
  } catch (const gpu::Error& error) {
    state.SkipWithError(error.what());
    return nullptr;
  }
}

// A copy of half the test's bytes into the other half moves as many bytes as one sweep of the
// test (read and write); a pass of the test is ten sweeps.
void BM_GpuMemoryBesideCopy(benchmark::State& state) {
  const auto instance = OpenInstance(state);
  if (!instance) return;
  const gpu::DeviceInfo info = instance->Devices().at(DeviceIndex);
  const std::uint64_t bytes = info.software ? 64 * gpu::MiB : 1024 * gpu::MiB;
  state.SetLabel(info.name);
  gpu::VideoMemory memory(instance, DeviceIndex, bytes);
  gpu::Device device(instance, DeviceIndex);
  gpu::Buffer from(device, bytes / 2, gpu::Buffer::Memory::DeviceLocal), to(device, bytes / 2, gpu::Buffer::Memory::DeviceLocal);
  gpu::Pipeline copy(device, CopyWords, 2, sizeof(std::uint32_t));
  copy.Bind(0, {&from, &to});
  const auto words = std::uint32_t(bytes / 2 / 4);
  const auto groups = std::uint32_t(std::min<std::uint64_t>((words + 255) / 256, 16384));
  double testBytes = 0, testSeconds = 0, copyBytes = 0, copySeconds = 0;
  std::uint32_t seed = 1;
  for (auto _ : state) {
    const gpu::MemoryPass pass = memory.RunPass(++seed);
    testBytes += double(pass.bytesMoved);
    testSeconds += pass.seconds;
    for (int sweep = 0; sweep < 10; ++sweep)
      copySeconds += device.Run([&](VkCommandBuffer commands) { copy.Dispatch(commands, 0, &words, groups); });
    copyBytes += 10.0 * double(bytes);
  }
  state.counters["test_bytes_per_s"] = benchmark::Counter(testBytes / testSeconds, benchmark::Counter::kDefaults,
                                                          benchmark::Counter::kIs1024);
  state.counters["copy_bytes_per_s"] = benchmark::Counter(copyBytes / copySeconds, benchmark::Counter::kDefaults,
                                                          benchmark::Counter::kIs1024);
  state.counters["of_copy"] = (testBytes / testSeconds) / (copyBytes / copySeconds);
}
BENCHMARK(BM_GpuMemoryBesideCopy)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The compute load's dispatch (its start values read, its ends written and checked on the host)
// beside the bare chains over the same lanes and rounds; ratio: the load's rate over the bare one's.
void BM_GpuComputeBesideBareFma(benchmark::State& state) {
  const auto instance = OpenInstance(state);
  if (!instance) return;
  gpu::ComputeLoad load(instance, DeviceIndex);
  state.SetLabel(load.Info().name);
  gpu::Device device(instance, DeviceIndex);
  gpu::Buffer sums(device, load.Lanes() / gpu::ComputeLoad::LanesPerInvocation * 16, gpu::Buffer::Memory::DeviceLocal);
  gpu::Pipeline bare(device, BareFmaWords, 1, 5 * sizeof(std::uint32_t));
  bare.Bind(0, {&sums});
  const auto groups = std::uint32_t(load.Lanes() / gpu::ComputeLoad::LanesPerInvocation / 64);
  // The load's rounds grow until a dispatch lasts long enough: the first dispatches find them.
  for (int warm = 0; warm < 16; ++warm) (void)load.Dispatch();
  double fmas = 0, loadSeconds = 0, bareSeconds = 0;
  for (auto _ : state) {
    const std::uint32_t rounds = load.Rounds();
    const gpu::ComputeResult result = load.Dispatch();
    fmas += double(result.fusedMultiplyAdds);
    loadSeconds += result.seconds;
    const struct {
      std::uint32_t rounds, unused;
      float two, minusOne, half;
    } push{rounds, 0, 2.0f, -1.0f, 0.5f};
    bareSeconds += device.Run([&](VkCommandBuffer commands) { bare.Dispatch(commands, 0, &push, groups); });
  }
  state.counters["load_fma_per_s"] = fmas / loadSeconds;
  state.counters["bare_fma_per_s"] = fmas / bareSeconds;
  state.counters["of_bare"] = bareSeconds / loadSeconds;
}
BENCHMARK(BM_GpuComputeBesideBareFma)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
