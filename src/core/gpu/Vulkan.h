#pragma once
// The Vulkan loader, opened while the program runs (platform::OpenLibrary): the functions the
// graphics card's tests call, looked up once, and the errors of the device as this program words
// them. Nothing here needs the loader at build time; a machine without it says so in one line.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan_core.h>

namespace gpu {

// What went wrong, as a run counts it: Unavailable and OutOfMemory are the environment's (no
// loader, no device, a heap too small for what was asked); DeviceLost and Failed are the card's.
enum class ErrorKind { Unavailable, OutOfMemory, DeviceLost, Failed };

class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
  ErrorKind kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// Throws Error for a result other than VK_SUCCESS, its text naming the call ("vkQueueSubmit:
// device lost (the driver reset the card or it stopped answering)").
void Check(VkResult result, const char* call);
// The kind of error a result is.
ErrorKind KindOf(VkResult result);

// The functions used, in one table (X-macro): instance-level, then device-level.
#define KELVARA_VK_INSTANCE_FUNCTIONS(X)                                                           \
  X(vkDestroyInstance) X(vkEnumeratePhysicalDevices) X(vkGetPhysicalDeviceProperties)            \
  X(vkGetPhysicalDeviceProperties2) X(vkGetPhysicalDeviceMemoryProperties)                        \
  X(vkGetPhysicalDeviceQueueFamilyProperties) X(vkCreateDevice) X(vkGetDeviceProcAddr)
#define KELVARA_VK_DEVICE_FUNCTIONS(X)                                                             \
  X(vkDestroyDevice) X(vkGetDeviceQueue) X(vkDeviceWaitIdle) X(vkQueueSubmit)                      \
  X(vkCreateBuffer) X(vkDestroyBuffer) X(vkGetBufferMemoryRequirements) X(vkAllocateMemory)       \
  X(vkFreeMemory) X(vkBindBufferMemory) X(vkMapMemory) X(vkUnmapMemory)                           \
  X(vkCreateShaderModule) X(vkDestroyShaderModule) X(vkCreateDescriptorSetLayout)                  \
  X(vkDestroyDescriptorSetLayout) X(vkCreatePipelineLayout) X(vkDestroyPipelineLayout)             \
  X(vkCreateComputePipelines) X(vkDestroyPipeline) X(vkCreateDescriptorPool)                       \
  X(vkDestroyDescriptorPool) X(vkAllocateDescriptorSets) X(vkUpdateDescriptorSets)                 \
  X(vkCreateCommandPool) X(vkDestroyCommandPool) X(vkAllocateCommandBuffers)                       \
  X(vkResetCommandBuffer) X(vkBeginCommandBuffer) X(vkEndCommandBuffer) X(vkCmdBindPipeline)       \
  X(vkCmdBindDescriptorSets) X(vkCmdPushConstants) X(vkCmdDispatch) X(vkCmdPipelineBarrier)        \
  X(vkCmdFillBuffer) X(vkCreateFence) X(vkDestroyFence) X(vkResetFences) X(vkWaitForFences)

#define KELVARA_VK_MEMBER(name) PFN_##name name = nullptr;

// A Vulkan device as the list shows it.
struct Heap {
  std::uint64_t bytes = 0;
  bool deviceLocal = false;
};
struct DeviceInfo {
  std::string name;      // "llvmpipe (LLVM 15.0.6, 256 bits)"
  std::string driver;    // "llvmpipe, Mesa 22.3.6 (LLVM 15.0.6)"; the version numbers where no name is told
  std::string type;      // "discrete", "integrated", "virtual", "software", "other"
  bool software = false;  // the processor runs it (its memory is the system's)
  std::vector<Heap> heaps;
};

// The loader and an instance on it: shared by the devices made from it, released with the last.
class Instance {
 public:
  // Opens the loader (platform::VulkanLoaderName) and makes an instance. Throws Error
  // (Unavailable) in one line when there is no loader or it makes no instance.
  static std::shared_ptr<Instance> Open();
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  std::vector<DeviceInfo> Devices() const;
  // The physical device of an index of Devices(); throws Error (Unavailable) naming the count
  // when there is none of that index.
  VkPhysicalDevice Physical(std::size_t index) const;

  KELVARA_VK_INSTANCE_FUNCTIONS(KELVARA_VK_MEMBER)

 private:
  Instance() = default;
  VkInstance instance_ = VK_NULL_HANDLE;
  std::vector<VkPhysicalDevice> physical_;
};

// "GPU 0: llvmpipe (LLVM 15.0.6, 256 bits), software, driver llvmpipe, Mesa 22.3.6, memory:
// 7.6 GiB device-local": one line of kvstress --gpu-list.
std::string DescribeDevice(std::size_t index, const DeviceInfo& info);
// The bytes of the device's largest device-local heap (of any heap when none is).
std::uint64_t DeviceLocalBytes(const DeviceInfo& info);

}  // namespace gpu
