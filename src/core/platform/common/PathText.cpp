/*
 * Finds and adds folder separators by the set in kFolderSeparators, so any character in that set
 * counts as a separator.
 */
#include "core/platform/common/PathText.h"

namespace platform {

using namespace common;

bool common::IsSeparator(char c) { return kFolderSeparators.find(c) != std::string_view::npos; }

std::size_t common::LastSeparator(const std::string& path) { return path.find_last_of(kFolderSeparators); }

std::string common::WithSeparator(std::string folder) {
  // An empty folder gets one as well: "" becomes "/" and "a" becomes "a/" on Linux.
  if (folder.empty() || !IsSeparator(folder.back())) folder += kFolderSeparators.front();
  return folder;
}

}  // namespace platform
