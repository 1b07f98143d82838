#pragma once
// One Vulkan device opened for compute: its queue, storage buffers, compute pipelines built from
// the embedded shaders, and one command buffer that is recorded, submitted and waited for.
// A device serves one thread at a time (its queue and command buffer are not shared).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "core/gpu/Vulkan.h"

namespace gpu {

class Device;

// A storage buffer and its memory: device-local (what the memory test tests) or host-visible
// and coherent (what the host writes and reads: start values, results, error records).
class Buffer {
 public:
  enum class Memory { DeviceLocal, HostVisible };
  // Throws Error (OutOfMemory when the heap has no room).
  Buffer(Device& device, std::uint64_t bytes, Memory memory);
  ~Buffer();
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  std::uint64_t Bytes() const { return bytes_; }
  VkBuffer Handle() const { return buffer_; }
  // The host's view of a host-visible buffer; nullptr for a device-local one.
  void* Mapped() const { return mapped_; }

 private:
  Device& device_;
  std::uint64_t bytes_;
  VkBuffer buffer_ = VK_NULL_HANDLE;
  VkDeviceMemory memory_ = VK_NULL_HANDLE;
  void* mapped_ = nullptr;
};

// A compute pipeline of one shader whose bindings 0..n-1 are storage buffers, with push
// constants of pushBytes, and sets descriptor sets to bind buffers into.
class Pipeline {
 public:
  Pipeline(Device& device, std::span<const std::uint32_t> spirv, std::uint32_t bindings, std::uint32_t pushBytes,
           std::uint32_t sets = 1);
  ~Pipeline();
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Points the bindings of a set at buffers, in binding order.
  void Bind(std::uint32_t set, std::initializer_list<const Buffer*> buffers);
  // Records a dispatch of groups work groups with the set and the push constants.
  void Dispatch(VkCommandBuffer commands, std::uint32_t set, const void* push, std::uint32_t groups) const;

 private:
  void Create(std::span<const std::uint32_t> spirv, std::uint32_t bindings, std::uint32_t sets);
  void Release();
  Device& device_;
  std::uint32_t pushBytes_;
  VkDescriptorSetLayout setLayout_ = VK_NULL_HANDLE;
  VkPipelineLayout layout_ = VK_NULL_HANDLE;
  VkPipeline pipeline_ = VK_NULL_HANDLE;
  VkDescriptorPool pool_ = VK_NULL_HANDLE;
  std::vector<VkDescriptorSet> sets_;
};

class Device {
 public:
  // Opens device index of the instance's list with one compute queue. Throws Error.
  Device(std::shared_ptr<Instance> instance, std::size_t index);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const DeviceInfo& Info() const { return info_; }
  const VkPhysicalDeviceLimits& Limits() const { return limits_; }
  // The largest storage buffer one binding may cover, and one allocation may be, in bytes.
  std::uint64_t LargestBuffer() const;

  // Records commands into the command buffer, submits them and waits for the device to finish
  // them. Returns the seconds between the submission and the end. Throws Error (DeviceLost
  // when the device is lost, Failed when it does not finish within a minute).
  double Run(const std::function<void(VkCommandBuffer)>& record);
  // Records a barrier: what the dispatches and fills before it wrote is seen by what follows.
  void Barrier(VkCommandBuffer commands) const;

  // The index of a memory type that buffers of typeBits may use with the properties; none: -1.
  int MemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags properties) const;

  VkDevice Handle() const { return device_; }
  KELVARA_VK_DEVICE_FUNCTIONS(KELVARA_VK_MEMBER)

 private:
  void CreateCommands(std::uint32_t family);
  void Release();
  std::shared_ptr<Instance> instance_;
  DeviceInfo info_;
  VkPhysicalDeviceLimits limits_{};
  VkPhysicalDeviceMemoryProperties memory_{};
  std::uint64_t largestAllocation_ = 0;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  VkCommandBuffer commands_ = VK_NULL_HANDLE;
  VkFence fence_ = VK_NULL_HANDLE;
};

}  // namespace gpu
