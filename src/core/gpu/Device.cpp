/*
 * Opens one Vulkan device with a single compute queue and builds storage buffers, compute
 * pipelines and one reusable command buffer on it. Buffer and Pipeline keep a reference to the
 * Device and call its loaded function pointers, so the Device must outlive every buffer and
 * pipeline made on it. Run resets the command buffer, lets a callback record into it, submits with
 * a fence and blocks on that fence, so each submission ends before the next call reuses the
 * buffer. Each constructor that can fail part-way releases what it already made before rethrowing,
 * since its destructor will not run.
 */
#include "core/gpu/Device.h"

#include <algorithm>
#include <chrono>

namespace gpu {

namespace {

// How long one submission may take before the device counts as hung: far beyond any dispatch of
// the tests (they aim at tens of milliseconds), short of the run's own hang watchdog.
constexpr std::uint64_t SubmissionTimeoutNanoseconds = 60'000'000'000ull;

// Asks for the family count first, then fills the list; the first family whose flags include
// compute is taken, even one that also does graphics. A device with none throws Unavailable.
std::uint32_t ComputeQueueFamily(const Instance& instance, VkPhysicalDevice physical) {
  std::uint32_t count = 0;
  instance.vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, nullptr);
  std::vector<VkQueueFamilyProperties> families(count);
  instance.vkGetPhysicalDeviceQueueFamilyProperties(physical, &count, families.data());
  for (std::uint32_t f = 0; f < count; ++f)
    if (families[f].queueFlags & VK_QUEUE_COMPUTE_BIT) return f;
  throw Error(ErrorKind::Unavailable, "the Vulkan device has no compute queue");
}

}  // namespace

// ---- Buffer

Buffer::Buffer(Device& device, std::uint64_t bytes, Memory memory) : device_(device), bytes_(bytes) {
  // Storage usage lets the shaders bind the buffer; transfer-destination lets transfer commands
  // write into it, which is the transfer write that Device::Barrier waits on.
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  info.size = bytes;
  info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // The buffer is created before the try, so the cleanup below can always destroy it.
  Check(device.vkCreateBuffer(device.Handle(), &info, nullptr, &buffer_), "vkCreateBuffer");
  try {
    VkMemoryRequirements needs{};
    device.vkGetBufferMemoryRequirements(device.Handle(), buffer_, &needs);
    // Device-local memory needs only the device-local flag. Host-visible memory also asks for
    // coherent, so host writes and device writes are seen without flush or invalidate calls.
    const VkMemoryPropertyFlags wanted = memory == Memory::DeviceLocal
                                             ? VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT
                                             : VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    int type = device.MemoryType(needs.memoryTypeBits, wanted);
    // A device whose memory is all the host's (a software device) has no device-local type.
    if (type < 0 && memory == Memory::DeviceLocal) type = device.MemoryType(needs.memoryTypeBits, 0);
    // After the fallback, type is negative only when typeBits allows no memory type at all.
    if (type < 0) throw Error(ErrorKind::Unavailable, "the Vulkan device has no host-visible memory for a buffer");
    VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    // The driver's size is used rather than bytes, because alignment can make the requirement
    // larger than the buffer.
    allocate.allocationSize = needs.size;
    allocate.memoryTypeIndex = std::uint32_t(type);
    Check(device.vkAllocateMemory(device.Handle(), &allocate, nullptr, &memory_), "vkAllocateMemory");
    Check(device.vkBindBufferMemory(device.Handle(), buffer_, memory_, 0), "vkBindBufferMemory");
    // Only host-visible buffers are mapped, over the whole allocation from offset 0. The mapping
    // stays until the destructor.
    if (memory == Memory::HostVisible)
      Check(device.vkMapMemory(device.Handle(), memory_, 0, VK_WHOLE_SIZE, 0, &mapped_), "vkMapMemory");
  } catch (...) {
    // memory_ is still null when the allocation itself failed, so memory is freed only if it was
    // allocated. The destructor will not run after a throw, so this is the only cleanup.
    if (memory_ != VK_NULL_HANDLE) device.vkFreeMemory(device.Handle(), memory_, nullptr);
    device.vkDestroyBuffer(device.Handle(), buffer_, nullptr);
    throw;
  }
}

// Unmaps before the memory is freed, and destroys the buffer before the memory it is bound to.
Buffer::~Buffer() {
  if (mapped_) device_.vkUnmapMemory(device_.Handle(), memory_);
  device_.vkDestroyBuffer(device_.Handle(), buffer_, nullptr);
  device_.vkFreeMemory(device_.Handle(), memory_, nullptr);
}

// ---- Pipeline

Pipeline::Pipeline(Device& device, std::span<const std::uint32_t> spirv, std::uint32_t bindings,
                   std::uint32_t pushBytes, std::uint32_t sets)
    : device_(device), pushBytes_(pushBytes) {
  try {
    // Create fills the handles one at a time. On a throw, Release destroys only those that are no
    // longer null.
    Create(spirv, bindings, sets);
  } catch (...) {
    Release();
    throw;
  }
}

void Pipeline::Create(std::span<const std::uint32_t> spirv, std::uint32_t bindings, std::uint32_t sets) {
  Device& device = device_;
  const VkDevice d = device.Handle();
  std::vector<VkDescriptorSetLayoutBinding> layoutBindings(bindings);
  // One storage-buffer binding per index from 0 to bindings-1, one descriptor each, visible to the
  // compute stage only. Bind writes them in this same order.
  for (std::uint32_t b = 0; b < bindings; ++b)
    layoutBindings[b] = {b, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr};
  VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
  setInfo.bindingCount = bindings;
  setInfo.pBindings = layoutBindings.data();
  Check(device.vkCreateDescriptorSetLayout(d, &setInfo, nullptr, &setLayout_), "vkCreateDescriptorSetLayout");

  // One push-constant range starting at offset 0. Dispatch always pushes exactly pushBytes, so the
  // data a caller passes must be at least that long.
  const VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, pushBytes_};
  VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
  layoutInfo.setLayoutCount = 1;
  layoutInfo.pSetLayouts = &setLayout_;
  layoutInfo.pushConstantRangeCount = 1;
  layoutInfo.pPushConstantRanges = &push;
  Check(device.vkCreatePipelineLayout(d, &layoutInfo, nullptr, &layout_), "vkCreatePipelineLayout");

  VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
  moduleInfo.codeSize = spirv.size_bytes();
  moduleInfo.pCode = spirv.data();
  VkShaderModule module = VK_NULL_HANDLE;
  // The shader module is needed only while the pipeline is being created.
  Check(device.vkCreateShaderModule(d, &moduleInfo, nullptr, &module), "vkCreateShaderModule");
  VkComputePipelineCreateInfo pipelineInfo{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
  pipelineInfo.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
  pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
  pipelineInfo.stage.module = module;
  // The shader's entry point must be named main.
  pipelineInfo.stage.pName = "main";
  pipelineInfo.layout = layout_;
  const VkResult made = device.vkCreateComputePipelines(d, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline_);
  // The module is destroyed before the result is checked, so a failed pipeline creation does not
  // leave it alive.
  device.vkDestroyShaderModule(d, module, nullptr);
  Check(made, "vkCreateComputePipelines");

  // The pool holds exactly enough descriptors for every set. For example, 2 bindings and 3 sets
  // give 6 storage-buffer descriptors and maxSets 3.
  const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, bindings * sets};
  VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
  poolInfo.maxSets = sets;
  poolInfo.poolSizeCount = 1;
  poolInfo.pPoolSizes = &size;
  Check(device.vkCreateDescriptorPool(d, &poolInfo, nullptr, &pool_), "vkCreateDescriptorPool");
  // The allocation call takes one layout per set, so the same layout is repeated sets times.
  const std::vector<VkDescriptorSetLayout> layouts(sets, setLayout_);
  VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
  allocate.descriptorPool = pool_;
  allocate.descriptorSetCount = sets;
  allocate.pSetLayouts = layouts.data();
  sets_.resize(sets);
  // The sets come from pool_ and are freed with it, so Release never frees them one by one.
  Check(device.vkAllocateDescriptorSets(d, &allocate, sets_.data()), "vkAllocateDescriptorSets");
}

Pipeline::~Pipeline() { Release(); }

// Destroys in reverse order of creation: the pool and its sets go first, then the pipeline and the
// layouts it used. The null checks let Release run after a partial Create.
void Pipeline::Release() {
  const VkDevice d = device_.Handle();
  if (pool_ != VK_NULL_HANDLE) device_.vkDestroyDescriptorPool(d, pool_, nullptr);
  if (pipeline_ != VK_NULL_HANDLE) device_.vkDestroyPipeline(d, pipeline_, nullptr);
  if (layout_ != VK_NULL_HANDLE) device_.vkDestroyPipelineLayout(d, layout_, nullptr);
  if (setLayout_ != VK_NULL_HANDLE) device_.vkDestroyDescriptorSetLayout(d, setLayout_, nullptr);
}

// Binding numbers come from the order of buffers, and each binding covers its whole buffer.
// sets_.at throws std::out_of_range for a set the pipeline was not created with.
void Pipeline::Bind(std::uint32_t set, std::initializer_list<const Buffer*> buffers) {
  std::vector<VkDescriptorBufferInfo> infos;
  for (const Buffer* buffer : buffers) infos.push_back({buffer->Handle(), 0, VK_WHOLE_SIZE});
  // infos is complete before any write takes a pointer into it, so no later growth of the vector
  // can move what pBufferInfo points at.
  std::vector<VkWriteDescriptorSet> writes(infos.size());
  for (std::uint32_t b = 0; b < writes.size(); ++b) {
    writes[b] = {VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
    writes[b].dstSet = sets_.at(set);
    writes[b].dstBinding = b;
    writes[b].descriptorCount = 1;
    writes[b].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    writes[b].pBufferInfo = &infos[b];
  }
  device_.vkUpdateDescriptorSets(device_.Handle(), std::uint32_t(writes.size()), writes.data(), 0, nullptr);
}

// Only records commands; nothing runs until Device::Run submits the command buffer. All groups lie
// along x.
void Pipeline::Dispatch(VkCommandBuffer commands, std::uint32_t set, const void* push, std::uint32_t groups) const {
  device_.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_);
  device_.vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, layout_, 0, 1, &sets_.at(set), 0, nullptr);
  device_.vkCmdPushConstants(commands, layout_, VK_SHADER_STAGE_COMPUTE_BIT, 0, pushBytes_, push);
  device_.vkCmdDispatch(commands, groups, 1, 1);
}

// ---- Device

Device::Device(std::shared_ptr<Instance> instance, std::size_t index) : instance_(std::move(instance)) {
  // Physical throws Unavailable for an index out of range before the device list is read.
  const VkPhysicalDevice physical = instance_->Physical(index);
  info_ = instance_->Devices().at(index);
  // Maintenance3 is chained onto the properties query so that one call also returns
  // maxMemoryAllocationSize, which LargestBuffer uses.
  VkPhysicalDeviceMaintenance3Properties maintenance{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MAINTENANCE_3_PROPERTIES};
  VkPhysicalDeviceProperties2 properties{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
  properties.pNext = &maintenance;
  instance_->vkGetPhysicalDeviceProperties2(physical, &properties);
  limits_ = properties.properties.limits;
  largestAllocation_ = maintenance.maxMemoryAllocationSize;
  instance_->vkGetPhysicalDeviceMemoryProperties(physical, &memory_);

  // The family is chosen before the device is created because the queue request must name it.
  const std::uint32_t family = ComputeQueueFamily(*instance_, physical);
  const float priority = 1.0f;
  VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
  queueInfo.queueFamilyIndex = family;
  queueInfo.queueCount = 1;
  queueInfo.pQueuePriorities = &priority;
  VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
  deviceInfo.queueCreateInfoCount = 1;
  deviceInfo.pQueueCreateInfos = &queueInfo;
  Check(instance_->vkCreateDevice(physical, &deviceInfo, nullptr, &device_), "vkCreateDevice");
// Loads every device-level function listed by the macro through vkGetDeviceProcAddr, into Device
// members of the same names. Buffer and Pipeline call these members.
#define KELVARA_VK_LOAD(name) name = reinterpret_cast<PFN_##name>(instance_->vkGetDeviceProcAddr(device_, #name));
  KELVARA_VK_DEVICE_FUNCTIONS(KELVARA_VK_LOAD)
#undef KELVARA_VK_LOAD
  try {
    // From here on device_ exists. A failure in CreateCommands must therefore destroy it through
    // Release, because the destructor will not run.
    CreateCommands(family);
  } catch (...) {
    Release();
    throw;
  }
}

void Device::CreateCommands(std::uint32_t family) {
  vkGetDeviceQueue(device_, family, 0, &queue_);
  VkCommandPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  // The reset flag lets Run reset this one command buffer before each recording.
  poolInfo.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
  poolInfo.queueFamilyIndex = family;
  Check(vkCreateCommandPool(device_, &poolInfo, nullptr, &pool_), "vkCreateCommandPool");
  VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  allocate.commandPool = pool_;
  allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  allocate.commandBufferCount = 1;
  Check(vkAllocateCommandBuffers(device_, &allocate, &commands_), "vkAllocateCommandBuffers");
  // The fence is created unsignaled, and Run resets it before each submit anyway.
  VkFenceCreateInfo fenceInfo{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  Check(vkCreateFence(device_, &fenceInfo, nullptr, &fence_), "vkCreateFence");
}

Device::~Device() { Release(); }

void Device::Release() {
  // device_ is null when Release has already run, so a second call does nothing.
  if (device_ == VK_NULL_HANDLE) return;
  // A lost device answers the wait at once; what it left running is ended by vkDestroyDevice.
  (void)vkDeviceWaitIdle(device_);
  // The fence and the pool are destroyed before the device that owns them. The command buffer goes
  // with its pool.
  if (fence_ != VK_NULL_HANDLE) vkDestroyFence(device_, fence_, nullptr);
  if (pool_ != VK_NULL_HANDLE) vkDestroyCommandPool(device_, pool_, nullptr);
  vkDestroyDevice(device_, nullptr);
  // Marks the device as released.
  device_ = VK_NULL_HANDLE;
}

// The result is the smaller of the storage-buffer range and the largest allocation, rounded down
// to whole 4-byte words. When the driver reports no allocation limit (zero), the range alone
// counts. Example: range 4294967295 and allocation limit 4294967296 give 4294967295, rounded down
// to 4294967292.
std::uint64_t Device::LargestBuffer() const {
  const std::uint64_t range = limits_.maxStorageBufferRange;
  return std::min(range, largestAllocation_ ? largestAllocation_ : range) / 4 * 4;
}

// Returns the lowest memory-type index that typeBits allows and whose flags include every
// requested property. Example: typeBits 0b0110 with DEVICE_LOCAL, where type 1 lacks the flag and
// type 2 has it, returns 2. With properties 0, the lowest allowed index matches.
int Device::MemoryType(std::uint32_t typeBits, VkMemoryPropertyFlags properties) const {
  for (std::uint32_t t = 0; t < memory_.memoryTypeCount; ++t)
    if ((typeBits & (1u << t)) && (memory_.memoryTypes[t].propertyFlags & properties) == properties) return int(t);
  return -1;
}

double Device::Run(const std::function<void(VkCommandBuffer)>& record) {
  // The previous submission has already been waited for, so resetting here cannot touch work still
  // in flight.
  Check(vkResetCommandBuffer(commands_, 0), "vkResetCommandBuffer");
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  Check(vkBeginCommandBuffer(commands_, &begin), "vkBeginCommandBuffer");
  record(commands_);
  Check(vkEndCommandBuffer(commands_), "vkEndCommandBuffer");
  VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commands_;
  // The fence is reset before submitting, so the wait below ends only on this submission's signal.
  Check(vkResetFences(device_, 1, &fence_), "vkResetFences");
  // The clock starts after recording, so Run's result covers submission and execution only.
  const auto start = std::chrono::steady_clock::now();
  Check(vkQueueSubmit(queue_, 1, &submit, fence_), "vkQueueSubmit");
  const VkResult waited = vkWaitForFences(device_, 1, &fence_, VK_TRUE, SubmissionTimeoutNanoseconds);
  // VK_TIMEOUT is handled apart from Check so that the message says the device took too long. It
  // still throws as Failed.
  if (waited == VK_TIMEOUT)
    throw Error(ErrorKind::Failed, "vkWaitForFences: the Vulkan device did not finish its work within a minute");
  // Any other failure throws through Check, so a lost device becomes ErrorKind::DeviceLost.
  Check(waited, "vkWaitForFences");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Device::Barrier(VkCommandBuffer commands) const {
  // One global memory barrier covers every buffer. Shader and transfer writes before it become
  // visible to later shader reads and writes and to host reads of mapped memory.
  VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
  barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
  barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_HOST_READ_BIT;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                       VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &barrier, 0, nullptr,
                       0, nullptr);
}

}  // namespace gpu
