/*
 * Opens shared libraries with dlopen and looks up their functions; an environment variable can
 * override the Vulkan loader's name.
 */
#include "core/platform/Library.h"

#include <dlfcn.h>

#include <cstdlib>

namespace platform {

std::string VulkanLoaderName() {
  const char* asked = std::getenv("KELVARA_VULKAN_LOADER");
  return asked && *asked ? asked : "libvulkan.so.1";
}

Library OpenLibrary(const std::string& fileName) {
  Library library;
  // RTLD_NOW resolves every symbol at once; RTLD_LOCAL hides them from later libraries.
  library.handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library.handle) {
    const char* error = ::dlerror();
    library.error = error ? error : fileName + ": cannot be opened";
  }
  return library;
}

void* LibraryFunction(const Library& library, const char* name) {
  return library.handle ? ::dlsym(library.handle, name) : nullptr;
}

}  // namespace platform
