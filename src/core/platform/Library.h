#pragma once
// Libraries opened while the program runs, for parts of the machine that not every system has
// (the Vulkan loader): the programs start and run everything else without them.

#include <string>

namespace platform {

// The file name of the Vulkan loader: the environment variable KELVARA_VULKAN_LOADER when set
// (tests point it at a file that does not exist), otherwise the system's own ("libvulkan.so.1",
// "vulkan-1.dll").
std::string VulkanLoaderName();

// An opened library, kept open for the life of the process (a loader that is unloaded and
// loaded again leaks what its drivers left behind).
struct Library {
  void* handle = nullptr;
  std::string error;  // why it could not be opened, in the system's words; empty when opened
};
Library OpenLibrary(const std::string& fileName);
// The address of a function of an opened library; nullptr when it has none of that name.
void* LibraryFunction(const Library& library, const char* name);

}  // namespace platform
