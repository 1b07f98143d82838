#include "core/gpu/Vulkan.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/platform/Library.h"

namespace gpu {

namespace {

// Where the device's error comes from, in the user's terms.
const char* Meaning(VkResult result) {
  // Gives only the message text; the Error kind comes from KindOf.
  switch (result) {
    case VK_ERROR_DEVICE_LOST: return "device lost (the driver reset the card or it stopped answering)";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "out of device memory";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "out of host memory";
    case VK_ERROR_INITIALIZATION_FAILED: return "initialization failed";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "no compatible driver";
    case VK_ERROR_LAYER_NOT_PRESENT: return "a layer is missing";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "an extension is missing";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "a feature is missing";
    case VK_ERROR_TOO_MANY_OBJECTS: return "too many objects";
    case VK_ERROR_MEMORY_MAP_FAILED: return "memory cannot be mapped";
    case VK_TIMEOUT: return "timed out";
    default: return "failed";
  }
}

// The loader's entry. Once opened, the loader stays open; one that could not be opened is
// looked for again at the next call.
PFN_vkGetInstanceProcAddr LoaderEntry() {
  // The mutex and the library are shared by every call. The lock covers both the open and the
  // lookup, so two threads cannot open the loader at once.
  static std::mutex opening;
  static platform::Library loader;
  std::lock_guard lock(opening);
  // The loader is opened only while no handle is held, so a failed open is tried again on the next
  // call.
  if (!loader.handle) loader = platform::OpenLibrary(platform::VulkanLoaderName());
  if (!loader.handle) throw Error(ErrorKind::Unavailable, "no Vulkan loader: " + loader.error);
  auto* entry = reinterpret_cast<PFN_vkGetInstanceProcAddr>(platform::LibraryFunction(loader, "vkGetInstanceProcAddr"));
  if (!entry)
    throw Error(ErrorKind::Unavailable, "no Vulkan loader: " + platform::VulkanLoaderName() + " has no vkGetInstanceProcAddr");
  return entry;
}

const char* TypeName(VkPhysicalDeviceType type) {
  switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return "discrete";
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return "integrated";
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return "virtual";
    // Only a CPU device is reported as software, the same test Devices uses for info.software.
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return "software";
    default: return "other";
  }
}

std::string Gibibytes(std::uint64_t bytes) {
  char text[32];
  // One decimal place: 8589934592 bytes prints "8.0 GiB".
  std::snprintf(text, sizeof text, "%.1f GiB", double(bytes) / double(1ull << 30));
  return text;
}

}  // namespace

// Groups results into the kinds callers act on: a lost device, lack of memory, an unusable driver,
// and everything else as Failed.
ErrorKind KindOf(VkResult result) {
  switch (result) {
    case VK_ERROR_DEVICE_LOST: return ErrorKind::DeviceLost;
    case VK_ERROR_OUT_OF_DEVICE_MEMORY:
    case VK_ERROR_OUT_OF_HOST_MEMORY: return ErrorKind::OutOfMemory;
    case VK_ERROR_INITIALIZATION_FAILED:
    case VK_ERROR_INCOMPATIBLE_DRIVER: return ErrorKind::Unavailable;
    default: return ErrorKind::Failed;
  }
}

void Check(VkResult result, const char* call) {
  // Any result other than VK_SUCCESS throws, positive status codes included. Example message:
  // "vkAllocateMemory: out of device memory (VkResult -2)".
  if (result == VK_SUCCESS) return;
  throw Error(KindOf(result), std::string(call) + ": " + Meaning(result) + " (VkResult " + std::to_string(int(result)) + ")");
}

std::shared_ptr<Instance> Instance::Open() {
  const PFN_vkGetInstanceProcAddr entry = LoaderEntry();
  auto create = reinterpret_cast<PFN_vkCreateInstance>(entry(VK_NULL_HANDLE, "vkCreateInstance"));
  // A loader without vkEnumerateInstanceVersion leaves loaderVersion at 1.0, so Open throws below.
  auto version = reinterpret_cast<PFN_vkEnumerateInstanceVersion>(entry(VK_NULL_HANDLE, "vkEnumerateInstanceVersion"));
  if (!create) throw Error(ErrorKind::Unavailable, "no Vulkan loader: it has no vkCreateInstance");
  std::uint32_t loaderVersion = VK_API_VERSION_1_0;
  if (version) (void)version(&loaderVersion);
  if (loaderVersion < VK_API_VERSION_1_1)
    throw Error(ErrorKind::Unavailable, "the Vulkan loader offers Vulkan 1.0 only (1.1 is needed)");

  VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
  app.pApplicationName = "kelvara";
  // Asks for 1.2 when the loader offers it, and otherwise for 1.1.
  app.apiVersion = loaderVersion >= VK_API_VERSION_1_2 ? VK_API_VERSION_1_2 : VK_API_VERSION_1_1;
  VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
  info.pApplicationInfo = &app;
  std::shared_ptr<Instance> instance(new Instance);
  const VkResult made = create(&info, nullptr, &instance->instance_);
  if (made != VK_SUCCESS) {
    // The handle is cleared so that the destructor does not destroy a failed instance.
    instance->instance_ = VK_NULL_HANDLE;
    throw Error(ErrorKind::Unavailable, std::string("Vulkan makes no instance: ") + Meaning(made));
  }
// Each instance-level function listed by the macro is looked up by name on the new instance.
#define KELVARA_VK_LOAD(name) instance->name = reinterpret_cast<PFN_##name>(entry(instance->instance_, #name));
  KELVARA_VK_INSTANCE_FUNCTIONS(KELVARA_VK_LOAD)
#undef KELVARA_VK_LOAD
  if (!instance->vkGetPhysicalDeviceProperties2)
    throw Error(ErrorKind::Unavailable, "the Vulkan loader lacks vkGetPhysicalDeviceProperties2 (Vulkan 1.1)");
  std::uint32_t count = 0;
  Check(instance->vkEnumeratePhysicalDevices(instance->instance_, &count, nullptr), "vkEnumeratePhysicalDevices");
  instance->physical_.resize(count);
  Check(instance->vkEnumeratePhysicalDevices(instance->instance_, &count, instance->physical_.data()),
        "vkEnumeratePhysicalDevices");
  // Resized again because the second call may report fewer devices than the first.
  instance->physical_.resize(count);
  if (count == 0) throw Error(ErrorKind::Unavailable, "Vulkan finds no device");
  return instance;
}

Instance::~Instance() {
  // vkDestroyInstance is null when its lookup failed, so the destructor then calls nothing.
  if (instance_ != VK_NULL_HANDLE && vkDestroyInstance) vkDestroyInstance(instance_, nullptr);
}

VkPhysicalDevice Instance::Physical(std::size_t index) const {
  // Example: index 3 when there are 2 devices gives "no Vulkan device 3 (there are 2)".
  if (index >= physical_.size())
    throw Error(ErrorKind::Unavailable, "no Vulkan device " + std::to_string(index) + " (there " +
                                            (physical_.size() == 1 ? "is 1" : "are " + std::to_string(physical_.size())) + ")");
  return physical_[index];
}

// Queries the driver again on every call, one DeviceInfo per physical device, in enumeration
// order.
std::vector<DeviceInfo> Instance::Devices() const {
  std::vector<DeviceInfo> devices;
  for (const VkPhysicalDevice physical : physical_) {
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(physical, &properties);
    DeviceInfo info;
    info.name = properties.deviceName;
    info.type = TypeName(properties.deviceType);
    info.software = properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    info.driver = "version " + std::to_string(properties.driverVersion);
    // The driver name is asked for only on 1.2 devices. When the name is empty, the plain version
    // number stays.
    if (properties.apiVersion >= VK_API_VERSION_1_2) {
      VkPhysicalDeviceDriverProperties driver{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES};
      VkPhysicalDeviceProperties2 both{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
      both.pNext = &driver;
      vkGetPhysicalDeviceProperties2(physical, &both);
      if (driver.driverName[0]) info.driver = std::string(driver.driverName) + ", " + driver.driverInfo;
    }
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(physical, &memory);
    // The heaps keep the driver's order, each with its size and device-local flag.
    for (std::uint32_t h = 0; h < memory.memoryHeapCount; ++h)
      info.heaps.push_back({memory.memoryHeaps[h].size, (memory.memoryHeaps[h].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) != 0});
    devices.push_back(std::move(info));
  }
  return devices;
}

std::string DescribeDevice(std::size_t index, const DeviceInfo& info) {
  std::string heaps;
  // Example: "GPU 0: name, discrete, driver …, memory heaps: 8.0 GiB device-local, 16.0 GiB host".
  for (const Heap& heap : info.heaps)
    heaps += (heaps.empty() ? "" : ", ") + Gibibytes(heap.bytes) + (heap.deviceLocal ? " device-local" : " host");
  return "GPU " + std::to_string(index) + ": " + info.name + ", " + info.type + ", driver " + info.driver +
         ", memory heaps: " + heaps;
}

std::uint64_t DeviceLocalBytes(const DeviceInfo& info) {
  // Returns the largest device-local heap. When no heap is device-local, it returns the largest
  // heap of any kind, and 0 only for a device that reports no heaps.
  std::uint64_t largest = 0, largestLocal = 0;
  for (const Heap& heap : info.heaps) {
    largest = std::max(largest, heap.bytes);
    if (heap.deviceLocal) largestLocal = std::max(largestLocal, heap.bytes);
  }
  return largestLocal ? largestLocal : largest;
}

}  // namespace gpu
