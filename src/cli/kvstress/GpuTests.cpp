#include "cli/kvstress/GpuTests.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "core/gpu/ComputeLoad.h"
#include "core/gpu/VideoMemory.h"
#include "core/workers/GpuCompute.h"
#include "core/workers/GpuMemory.h"
#include "core/workers/TestTable.h"

namespace {

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// The device's error as the run reports it: the environment's (errno ENODEV or ENOMEM) with
// the device's own words.
EnvironmentError EnvironmentErrorOf(const gpu::Error& error) {
  return EnvironmentError(error.kind() == gpu::ErrorKind::OutOfMemory ? ENOMEM : ENODEV,
                          std::string("graphics card: ") + error.what());
}

nlohmann::json DeviceJson(std::size_t index, const gpu::DeviceInfo& info) {
  return {{"index", index}, {"name", info.name}, {"driver", info.driver}, {"type", info.type}};
}

nlohmann::json MemoryErrorsJson(const std::vector<gpu::MemoryError>& errors) {
  nlohmann::json list = nlohmann::json::array();
  for (const gpu::MemoryError& error : errors)
    list.push_back({{"block", error.block},
                    {"offset", error.offset},
                    {"expected", Hex(error.expected)},
                    {"found", Hex(error.found)},
                    {"flipped_bits", gpu::FlippedBits(error)},
                    {"pattern", error.pattern}});
  return list;
}

}  // namespace

std::vector<std::string> GpuListLines() {
  try {
    const auto instance = gpu::Instance::Open();
    std::vector<std::string> lines;
    const auto devices = instance->Devices();
    for (std::size_t index = 0; index < devices.size(); ++index) lines.push_back(gpu::DescribeDevice(index, devices[index]));
    return lines;
  } catch (const gpu::Error& error) {
    return {std::string("no graphics card to test: ") + error.what()};
  }
}

std::string LeaveOutGpuTestsWithoutDevice(StressOptions& o) {
  if (!RunsGpuTests(o)) return {};
  std::shared_ptr<gpu::Instance> instance;
  try {
    instance = gpu::Instance::Open();
  } catch (const gpu::Error& error) {
    o.gpuLeftOut = error.what();
    std::erase_if(o.steps, IsGpuStep);
    return "graphics card: " + o.gpuLeftOut + "; its tests are left out and the rest runs";
  }
  // A device that the list does not have is the user's to correct, not a machine without one.
  try {
    (void)instance->Physical(o.gpuDevice);
  } catch (const gpu::Error& error) {
    throw EnvironmentErrorOf(error);
  }
  return {};
}

void OpenGpuTests(const StressOptions& o, ExtraTestSetup& setup) {
  if (!RunsGpuTests(o)) return;
  try {
    OpenGpuTests(setup, o.gpuDevice, o.gpuMemoryBytes, RunsStep(o, GpuMemoryStep), RunsStep(o, GpuComputeStep));
  } catch (const gpu::Error& error) {
    throw EnvironmentErrorOf(error);
  }
}

std::vector<std::string> GpuLines(const ExtraTestSetup& setup) {
  std::vector<std::string> lines;
  if (setup.gpuMemory) {
    const gpu::VideoMemory& memory = setup.gpuMemory->Memory();
    const std::size_t blocks = memory.BlockCount();
    lines.push_back("gpu-memory test: " + std::to_string(memory.Bytes() / gpu::MiB) + " MiB of " + memory.Info().name +
                    " (GPU " + std::to_string(setup.gpuMemory->DeviceIndex()) + ") in " +
                    (blocks == 1 ? std::string("one block") : std::to_string(blocks) + " blocks"));
    if (!memory.Note().empty()) lines.push_back("gpu-memory test: " + memory.Note());
  }
  if (setup.gpuCompute) {
    const gpu::ComputeLoad& load = setup.gpuCompute->Load();
    lines.push_back("gpu-compute test: " + std::to_string(load.Lanes()) + " lanes of FMA chains on " +
                    load.Info().name + " (GPU " + std::to_string(setup.gpuCompute->DeviceIndex()) + ")");
  }
  return lines;
}

nlohmann::json GpuJson(const StressOptions& o, const ExtraTestSetup& setup) {
  if (!o.gpuLeftOut.empty()) return {{"available", false}, {"reason", o.gpuLeftOut}};
  nlohmann::json json = {{"available", true}};
  if (setup.gpuMemory) {
    const GpuMemoryState& state = *setup.gpuMemory;
    json["device"] = DeviceJson(state.DeviceIndex(), state.Memory().Info());
    json["memory"] = {{"bytes", state.Memory().Bytes()},
                      {"blocks", state.Memory().BlockCount()},
                      {"bytes_moved", state.BytesMoved()},
                      {"bytes_per_second", std::llround(state.BytesPerSecond())},
                      {"error_count", state.Errors()},
                      {"errors", MemoryErrorsJson(state.FirstErrors())}};
    if (!state.Memory().Note().empty()) json["memory"]["note"] = state.Memory().Note();
  }
  if (setup.gpuCompute) {
    const GpuComputeState& state = *setup.gpuCompute;
    json["device"] = DeviceJson(state.DeviceIndex(), state.Load().Info());
    json["compute"] = {{"lanes", state.Load().Lanes()},
                       {"rounds", state.Load().Rounds()},
                       {"dispatches", state.Dispatches()},
                       {"gflops", std::round(state.FlopsPerSecond() / 1e7) / 100},
                       {"wrong_lanes", state.WrongLanes()}};
  }
  return json;
}
