// The parts of Files.h alike on every system; each system's Files.cpp has the rest.
#include "core/platform/Files.h"

#include <mutex>

#include "core/platform/PathText.h"

namespace platform {

namespace {
std::mutex overrideMutex;
std::string programFolderOverride;
}  // namespace

void OverrideProgramFolder(const std::string& folder) {
  std::lock_guard lock(overrideMutex);
  programFolderOverride = folder.empty() ? folder : WithSeparator(folder);
}

std::string ProgramFolder() {
  {
    std::lock_guard lock(overrideMutex);
    if (!programFolderOverride.empty()) return programFolderOverride;
  }
  const std::string path = ProgramPath();
  const auto slash = LastSeparator(path);
  if (slash == std::string::npos) return WithSeparator(".");
  return path.substr(0, slash + 1);
}

}  // namespace platform
