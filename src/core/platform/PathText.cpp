#include "core/platform/PathText.h"

namespace platform {

bool IsSeparator(char c) { return kFolderSeparators.find(c) != std::string_view::npos; }

std::size_t LastSeparator(const std::string& path) { return path.find_last_of(kFolderSeparators); }

std::string WithSeparator(std::string folder) {
  if (folder.empty() || !IsSeparator(folder.back())) folder += kFolderSeparators.front();
  return folder;
}

}  // namespace platform
