#include "core/platform/Drives.h"

#include <windows.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "core/platform/common/Drives.h"
#include "core/platform/Files.h"
#include "core/platform/common/PathText.h"
#include "core/platform/windows/WideText.h"

namespace platform {

using namespace common;

using windows::Utf8;
using windows::Wide;

namespace {

using Table = DriveTableLetters;

// No box for a drive without a medium while the calling thread asks the drives: the query
// fails instead, as a program without a window must.
class QuietDriveErrors {
 public:
  QuietDriveErrors() { (void)::SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &before_); }
  ~QuietDriveErrors() { (void)::SetThreadErrorMode(before_, nullptr); }
  QuietDriveErrors(const QuietDriveErrors&) = delete;
  QuietDriveErrors& operator=(const QuietDriveErrors&) = delete;

 private:
  DWORD before_ = 0;
};

// The root of the volume that holds path ("C:\", or the folder a volume is mounted at).
std::optional<std::wstring> VolumeRootOf(const std::string& path) {
  wchar_t root[MAX_PATH + 1];
  if (!::GetVolumePathNameW(Wide(path).c_str(), root, MAX_PATH + 1)) return std::nullopt;
  return std::wstring(root);
}

bool OnNetwork(const std::wstring& volumeRoot) {
  return volumeRoot.starts_with(L"\\\\") || ::GetDriveTypeW(volumeRoot.c_str()) == DRIVE_REMOTE;
}

struct Volume {
  std::string name;
  DWORD serial = 0, maxComponentLength = 0, flags = 0;
  std::string fileSystem;
};

// GetVolumeInformationW of the volume at volumeRoot; never asked of a network volume, whose
// server may not answer. The label and serial number are asked only when wanted: they are read
// from the device itself, which wine cannot open for a folder of the host (it says so on
// standard error at every call).
enum class Label { Wanted, NotWanted };
std::optional<Volume> QueryVolume(const std::wstring& volumeRoot, Label label = Label::NotWanted) {
  if (OnNetwork(volumeRoot)) return std::nullopt;
  const QuietDriveErrors quiet;
  wchar_t name[MAX_PATH + 1] = {}, fileSystem[MAX_PATH + 1] = {};
  const bool wanted = label == Label::Wanted;
  Volume volume;
  if (!::GetVolumeInformationW(volumeRoot.c_str(), wanted ? name : nullptr, wanted ? MAX_PATH + 1 : 0,
                               wanted ? &volume.serial : nullptr, &volume.maxComponentLength, &volume.flags,
                               fileSystem, MAX_PATH + 1))
    return std::nullopt;
  volume.name = Utf8(name);
  volume.fileSystem = Utf8(fileSystem);
  return volume;
}

bool SameDrive(const std::string& folder, const std::string& root) {
  return folder.size() >= 2 && folder[1] == ':' && DriveLetterIndex(folder[0]) == DriveLetterIndex(root[0]);
}

// A fixed drive's root when the process may create files there; otherwise the first writable
// folder on the same drive among %LOCALAPPDATA%\Temp, the temporary folder and the user's
// profile; otherwise the root (writes then fail and are absorbed).
std::string RootOfFixed(const std::string& root) {
  if (FolderWritable(root)) return root;
  std::vector<std::string> candidates;
  if (const char* local = std::getenv("LOCALAPPDATA"); local && *local)
    candidates.push_back(WithSeparator(local) + "Temp\\");
  wchar_t temp[MAX_PATH + 1];
  if (const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp)) candidates.push_back(Utf8(std::wstring_view(temp, n)));
  candidates.push_back(HomeFolder());
  for (const std::string& candidate : candidates)
    if (SameDrive(candidate, root) && FolderWritable(candidate)) return WithSeparator(candidate);
  return root;
}

// The drives Windows has: a letter for each, with its GetDriveTypeW type, except a volume that
// cannot be written (a read-only one; a CD-ROM drive aside, which is only ever looked at).
Table SystemTable() {
  Table table{};
  const DWORD letters = ::GetLogicalDrives();
  for (int index = 0; index < 26; ++index) {
    if (!(letters & (DWORD{1} << index))) continue;
    const std::string root = std::string(1, char('A' + index)) + ":\\";
    const unsigned type = ::GetDriveTypeW(Wide(root).c_str());
    if (type == DRIVE_NO_ROOT_DIR) continue;
    const std::optional<Volume> volume = type == DRIVE_REMOTE ? std::nullopt : QueryVolume(Wide(root));
    if (volume && (volume->flags & FILE_READ_ONLY_VOLUME) && type != DRIVE_CDROM) continue;
    DriveEntry& e = table[index];
    e.type = type;
    e.mountPoint = root;
    e.fileSystem = volume ? volume->fileSystem : std::string();
    e.root = type == DRIVE_FIXED ? RootOfFixed(root) : root;
  }
  return table;
}

std::string CurrentFolder() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = ::GetCurrentDirectoryW(MAX_PATH + 1, folder);
  return n && n <= MAX_PATH ? Utf8(std::wstring_view(folder, n)) : std::string();
}

// True when path lies in folder (given with a trailing separator), letter case aside.
bool InFolder(const std::string& path, const std::string& folder) {
  const std::size_t n = folder.size() - 1;
  return path.size() >= n && ::CompareStringOrdinal(Wide(path.substr(0, n)).c_str(), -1,
                                                    Wide(folder.substr(0, n)).c_str(), -1, TRUE) == CSTR_EQUAL &&
         (path.size() == n || IsSeparator(path[n]));
}

// The folder whose disk a drive number means: its root, or the current folder for 0; nothing
// when the drive is not valid or lies on a network, which is never asked.
std::optional<std::string> FolderOfDrive(int driveNumber) {
  const auto s = CurrentDriveSnapshot();
  if (driveNumber == 0) {
    const std::string folder = CurrentFolder();
    const auto volumeRoot = VolumeRootOf(folder);
    if (folder.empty() || !volumeRoot || OnNetwork(*volumeRoot)) return std::nullopt;
    for (const std::string& remote : s->remoteFolders)
      if (InFolder(folder, remote)) return std::nullopt;
    return folder;
  }
  if (driveNumber < 1 || driveNumber > 26) return std::nullopt;
  const DriveEntry* e = EntryOf(*s, char('a' + driveNumber - 1));
  if (!e || e->type == DRIVE_REMOTE) return std::nullopt;
  return e->root;
}

struct Space {
  std::int64_t total = 0, available = 0;
};

std::optional<Space> SpaceOfDrive(int driveNumber) {
  const auto folder = FolderOfDrive(driveNumber);
  if (!folder) return std::nullopt;
  const QuietDriveErrors quiet;
  ULARGE_INTEGER available{}, total{};
  if (!::GetDiskFreeSpaceExW(Wide(*folder).c_str(), &available, &total, nullptr)) return std::nullopt;
  return Space{std::int64_t(total.QuadPart), std::int64_t(available.QuadPart)};
}

}  // namespace

bool common::AbsoluteFolder(const std::string& folder) {
  return (folder.size() >= 3 && DriveLetterIndex(folder[0]) >= 0 && folder[1] == ':' && IsSeparator(folder[2])) ||
         (folder.size() >= 3 && IsSeparator(folder[0]) && IsSeparator(folder[1]));
}

DriveSnapshot common::BuildDriveSnapshot(const char* variable) {
  std::optional<Table> table;
  if (variable) {
    table = VariableTable(variable, "Windows");
    if (table)
      for (DriveEntry& e : *table) {
        if (e.type == DRIVE_NO_ROOT_DIR || e.type == DRIVE_REMOTE) continue;
        const auto volumeRoot = VolumeRootOf(e.root);
        const auto volume = volumeRoot ? QueryVolume(*volumeRoot) : std::nullopt;
        if (volume) e.fileSystem = volume->fileSystem;
      }
  }
  DriveSnapshot s;
  s.table = table ? *table : SystemTable();
  return s;
}

const MountProbe& SystemMountProbe() {
  static const MountProbe probe{DirectoryExists, [](const std::string&) { return false; }, RootOfFixed};
  return probe;
}

// Windows has no mount table to read: a text of one gives no drives.
std::array<DriveEntry, 26> DriveTableFromMountInfo(const std::string& /*mountInfo*/, const MountProbe& /*probe*/) {
  return {};
}

namespace {

// The volume of a letter's root; nothing when the letter has none, is remote (it fails like a
// drive whose server does not answer, without asking it) or the query fails.
std::optional<Volume> VolumeOfLetter(char letter, Label label) {
  const auto s = CurrentDriveSnapshot();
  const DriveEntry* e = EntryOf(*s, letter);
  if (!e || e->type == DRIVE_REMOTE) return std::nullopt;
  const auto volumeRoot = VolumeRootOf(e->root);
  return volumeRoot ? QueryVolume(*volumeRoot, label) : std::nullopt;
}

}  // namespace

bool GetVolumeInformationA(char letter, VolumeInformation* info) {
  const auto volume = VolumeOfLetter(letter, info ? Label::Wanted : Label::NotWanted);
  if (!volume) return false;
  if (info) {
    info->volumeName = volume->name;
    info->serialNumber = volume->serial;
    info->maxComponentLength = volume->maxComponentLength;
    info->fileSystemFlags = volume->flags;
    info->fileSystemName = volume->fileSystem;
  }
  return true;
}

bool GetVolumeInformationA(char letter, std::uint32_t* maxComponentLength, std::uint32_t* fileSystemFlags) {
  const auto volume = VolumeOfLetter(letter, Label::NotWanted);
  if (!volume) return false;
  if (maxComponentLength) *maxComponentLength = volume->maxComponentLength;
  if (fileSystemFlags) *fileSystemFlags = volume->flags;
  return true;
}

std::int64_t DiskTotalBytes(int driveNumber) {
  const auto space = SpaceOfDrive(driveNumber);
  return space ? space->total : -1;
}

std::int64_t DiskFreeBytes(int driveNumber) {
  const auto space = SpaceOfDrive(driveNumber);
  return space ? space->available : -1;
}

int ProbeDriveRoot(char letter) {
  const auto s = CurrentDriveSnapshot();
  const DriveEntry* e = EntryOf(*s, letter);
  if (!e) return 3;
  const QuietDriveErrors quiet;
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileExW(Wide(e->root + "*").c_str(), FindExInfoBasic, &entry,
                                           FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    switch (::GetLastError()) {
      case ERROR_FILE_NOT_FOUND: return 18;  // a volume's root holds no "." and ".."
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_DRIVE:
      case ERROR_DIRECTORY: return 3;
      case ERROR_ACCESS_DENIED: return 5;
      default: return 21;
    }
  }
  int result = 18;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") {
      result = 0;
      break;
    }
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return result;
}

}  // namespace platform
