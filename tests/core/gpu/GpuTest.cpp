// The video-memory test and the compute load on the software device: clean passes find nothing,
// a bit flipped on the device between a fill and its check is found at its block, offset and
// bit, a lane flipped before it is written is a wrong lane, and a missing loader is one line.

#include <gtest/gtest.h>

#include <cstdlib>

#include "SoftwareDevice.h"
#include "core/gpu/ComputeLoad.h"
#include "core/gpu/VideoMemory.h"

namespace {

using gpu::MiB;

TEST(VideoMemorySize, FitsTheDeviceLocalHeapWithAMargin) {
  const gpu::DeviceInfo card{"card", "driver", "discrete", false, {{512 * MiB, false}, {8192 * MiB, true}}};
  const gpu::DeviceInfo small{"small", "driver", "integrated", false, {{300 * MiB, true}}};
  const gpu::DeviceInfo software{"cpu", "driver", "software", true, {{8192 * MiB, false}}};
  EXPECT_EQ(gpu::ChooseVideoMemorySize(0, card), (8192 * MiB - 8192 * MiB / 10) / 4 * 4);
  EXPECT_EQ(gpu::ChooseVideoMemorySize(0, small), 150 * MiB);  // a margin larger than half: half
  EXPECT_EQ(gpu::ChooseVideoMemorySize(0, software), 64 * MiB);
  EXPECT_EQ(gpu::ChooseVideoMemorySize(1000 * MiB + 3, card), 1000 * MiB);  // whole words
  try {
    (void)gpu::ChooseVideoMemorySize(9000 * MiB, card);
    FAIL() << "more than the heap was taken";
  } catch (const gpu::Error& error) {
    EXPECT_EQ(error.kind(), gpu::ErrorKind::OutOfMemory);
    EXPECT_STREQ(error.what(), "video-memory test: 9000 MiB asked, but the device-local heap of card holds 8192 MiB");
  }
}

TEST(GpuLoader, MissingLoaderIsOneLineOfTheEnvironment) {
  // Before any other test of this process has opened the real loader (CTest runs each test in a
  // process of its own).
  ASSERT_EQ(::setenv("KELVARA_VULKAN_LOADER", "/nonexistent/libvulkan.so.1", 1), 0);
  try {
    (void)gpu::Instance::Open();
    FAIL() << "a loader that does not exist was opened";
  } catch (const gpu::Error& error) {
    EXPECT_EQ(error.kind(), gpu::ErrorKind::Unavailable);
    const std::string text = error.what();
    EXPECT_EQ(text.rfind("no Vulkan loader: ", 0), 0u) << text;
    EXPECT_NE(text.find("/nonexistent/libvulkan.so.1"), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
  }
  ASSERT_EQ(::unsetenv("KELVARA_VULKAN_LOADER"), 0);
}

using GpuDevices = SoftwareDeviceTest;

TEST_F(GpuDevices, ListedWithNameDriverAndHeaps) {
  const gpu::DeviceInfo info = instance->Devices().at(index);
  EXPECT_FALSE(info.name.empty());
  EXPECT_EQ(info.type, "software");
  ASSERT_FALSE(info.heaps.empty());
  const std::string line = gpu::DescribeDevice(index, info);
  EXPECT_EQ(line.rfind("GPU " + std::to_string(index) + ": " + info.name + ", software, driver ", 0), 0u) << line;
  EXPECT_NE(line.find(" GiB"), std::string::npos) << line;
  EXPECT_THROW(gpu::Device(instance, instance->Devices().size()), gpu::Error);
}

TEST_F(GpuDevices, CleanMemoryPassesFindNothing) {
  gpu::VideoMemory memory(instance, index, 3 * MiB + 4096, 1 * MiB);
  ASSERT_EQ(memory.BlockCount(), 4u);
  EXPECT_EQ(memory.Bytes(), 3 * MiB + 4096);
  EXPECT_TRUE(memory.Note().empty());
  for (std::uint32_t seed : {1u, 0x9e3779b9u}) {
    const gpu::MemoryPass pass = memory.RunPass(seed);
    EXPECT_EQ(pass.errors, 0u) << (pass.first.empty() ? "" : gpu::Describe(pass.first.front()));
    EXPECT_EQ(pass.bytesMoved, 10 * memory.Bytes());
    EXPECT_GT(pass.seconds, 0.0);
  }
  const std::atomic<bool> stop{true};
  EXPECT_EQ(memory.RunPass(3, stop).bytesMoved, 0u) << "stopped before its first block";
}

TEST_F(GpuDevices, FlippedBitIsFoundAtItsBlockOffsetAndBit) {
  gpu::VideoMemory memory(instance, index, 3 * MiB, 1 * MiB);
  struct Case {
    std::uint64_t offset;
    std::uint32_t mask;
    std::size_t block;
    std::uint64_t blockOffset;
    std::vector<int> bits;
  };
  const Case cases[] = {
      {0, 1u, 0, 0, {0}},
      {MiB + 0x1234, 0x80000000u, 1, 0x1234, {31}},  // rounded down to its word
      {3 * MiB - 4, 0x00010100u, 2, MiB - 4, {8, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    memory.InjectFlip(c.offset, c.mask);
    const gpu::MemoryPass pass = memory.RunPass(7);
    ASSERT_EQ(pass.errors, 1u);
    const gpu::MemoryError& error = pass.first.at(0);
    EXPECT_EQ(error.block, c.block);
    EXPECT_EQ(error.offset, c.blockOffset);
    EXPECT_EQ(error.expected ^ error.found, c.mask);
    EXPECT_EQ(gpu::FlippedBits(error), c.bits);
    EXPECT_STREQ(error.pattern, "walking ones");
    EXPECT_NE(gpu::Describe(error).find("(walking ones)"), std::string::npos);
    EXPECT_EQ(memory.RunPass(7).errors, 0u) << "the flip is injected once";
  }
}

TEST_F(GpuDevices, ComputeLoadComesBackToItsStartValues) {
  gpu::ComputeLoad load(instance, index);
  ASSERT_GT(load.Lanes(), 0u);
  const std::uint32_t firstRounds = load.Rounds();
  const gpu::ComputeResult clean = load.Dispatch();
  EXPECT_EQ(clean.wrongLanes, 0u) << gpu::Describe(clean);
  EXPECT_EQ(clean.fusedMultiplyAdds, load.Lanes() * 2 * firstRounds);

  const std::uint64_t lane = load.Lanes() - 3;
  const gpu::ComputeResult wrong = load.Dispatch(lane);
  EXPECT_EQ(wrong.wrongLanes, 1u);
  EXPECT_EQ(wrong.firstWrongLane, lane);
  EXPECT_EQ(wrong.found, -wrong.expected);
  EXPECT_GE(wrong.expected, 1.0f);
  EXPECT_LT(wrong.expected, 2.0f);
  EXPECT_NE(gpu::Describe(wrong).find("lane " + std::to_string(lane) + ": expected "), std::string::npos);
  EXPECT_EQ(load.Dispatch().wrongLanes, 0u);
}

}  // namespace
