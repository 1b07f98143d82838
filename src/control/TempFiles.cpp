#include "control/TempFiles.h"

#include <string>
#include <vector>

#include "platform/Drives.h"
#include "platform/Files.h"
#include "platform/Time.h"

namespace {

constexpr const char* TempFilePrefix = "KVT6_Temp_";

// A short pause after a failure, so that a drive in trouble is not hammered by the next sweep.
constexpr std::uint32_t PauseAfterUnreadableFolder = 1;
constexpr std::uint32_t PauseAfterFailedDelete = 2;

bool IsWorkerTempFile(const std::string& folder, const std::string& name) {
  return name.starts_with(TempFilePrefix) && platform::FileExists(folder + name);
}

// Deletes the temporary files of one root folder; false when the sweep has to end.
bool SweepFolder(const std::string& root) {
  std::vector<std::string> names;
  try {
    names = platform::FindFiles(root, "*.tmp");
  } catch (const platform::FileError&) {
    platform::Sleep(PauseAfterUnreadableFolder);
    return false;
  }
  for (const std::string& name : names) {
    if (!IsWorkerTempFile(root, name)) continue;
    if (!platform::DeleteFileA(root + name)) {
      platform::Sleep(PauseAfterFailedDelete);
      return false;
    }
  }
  return true;
}

}  // namespace

void RemoveTempFiles() {
  // The cache test's first file: the program folder, or the cache folder when the program
  // folder cannot be written. A failure there does not keep the drives from being swept.
  for (const std::string& folder : {platform::ProgramFolder(), platform::CacheFolder()})
    if (platform::DirectoryExists(folder)) (void)SweepFolder(folder);
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    if (platform::GetDriveTypeA(letter) != platform::DRIVE_FIXED) continue;
    if (!SweepFolder(platform::DriveRoot(letter))) return;
  }
}
