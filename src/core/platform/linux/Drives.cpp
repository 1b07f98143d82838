#include "core/platform/Drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "core/platform/common/Drives.h"
#include "core/platform/common/PathText.h"

namespace platform {

using namespace common;

namespace {

using Table = DriveTableLetters;

bool WritableFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(path.c_str(), W_OK | X_OK) == 0;
}

// --- /proc/self/mountinfo ----------------------------------------------------------------

struct Mount {
  std::string device;      // "major:minor" of the file system
  std::string root;        // the folder of the file system mounted here ("/" for all of it)
  std::string mountPoint;
  std::string fsType;
  std::string source;
  bool readOnly = false;   // "ro" among the mount options or the super options
};

std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() &&
        std::isdigit(static_cast<unsigned char>(field[i + 1]))) {
      const std::string octal = field.substr(i + 1, 3);
      out += static_cast<char>(std::strtol(octal.c_str(), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool HasOption(const std::string& options, const std::string& option) {
  std::istringstream list(options);
  for (std::string item; std::getline(list, item, ',');)
    if (item == option) return true;
  return false;
}

// The mounts in the order of the mountinfo lines, which is the order they were mounted in.
std::vector<Mount> ParseMountInfo(std::istream& in) {
  std::vector<Mount> mounts;
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    for (std::string word; fields >> word;) f.push_back(word);
    const auto dash = std::find(f.begin(), f.end(), "-");
    if (f.size() < 7 || dash == f.end() || dash + 2 >= f.end()) continue;
    Mount m;
    m.device = f[2];
    m.root = Unescape(f[3]);
    m.mountPoint = Unescape(f[4]);
    m.fsType = *(dash + 1);
    m.source = Unescape(*(dash + 2));
    m.readOnly = HasOption(f[5], "ro") || (dash + 3 < f.end() && HasOption(*(dash + 3), "ro"));
    mounts.push_back(m);
  }
  return mounts;
}

std::vector<Mount> ReadMountInfo() {
  std::ifstream in("/proc/self/mountinfo");
  return ParseMountInfo(in);
}

bool Under(const std::string& path, const std::string& top) {
  return path == top || path.rfind(top + "/", 0) == 0;
}

bool OneOf(const std::string& value, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* name) { return value == name; });
}

bool PseudoFileSystem(const std::string& t) {
  return OneOf(t, {"proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs",
                   "pstore", "bpf", "debugfs", "tracefs", "mqueue", "hugetlbfs", "configfs",
                   "fusectl", "autofs", "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs",
                   "selinuxfs", "nfsd", "fuse.portal", "fuse.gvfsd-fuse",
                   "fuse.xdg-document-portal"});
}

// Compressed images that cannot be written at all.
bool ImageFileSystem(const std::string& t) { return OneOf(t, {"squashfs", "erofs", "cramfs"}); }

// A network file system: any call that reaches it may wait for its server for good. A fuse
// file system that is not known to be local counts as one: it is never written.
bool RemoteFileSystem(const std::string& t) {
  return OneOf(t, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ncpfs", "afs", "ceph", "glusterfs",
                   "9p", "davfs", "coda", "lustre", "fuse"}) ||
         t.rfind("fuse.", 0) == 0;
}

bool OpticalMount(const Mount& m) {
  return m.fsType == "iso9660" || m.fsType == "udf" || m.source.rfind("/dev/sr", 0) == 0;
}

// Boot and firmware partitions, and the storage of the system, of container runtimes and of
// package systems: writing or sweeping there can break the machine or a container.
bool SystemFolder(const std::string& point) {
  for (const char* top : {"/boot", "/efi", "/var/lib/docker", "/var/lib/containers",
                          "/var/lib/snapd", "/snap", "/run", "/proc", "/sys", "/dev"})
    if (Under(point, top)) return true;
  return false;
}

// A mount that must never be written gets no letter. A read-only optical disc keeps its
// letter: nothing writes to a CD-ROM drive, and its visits only look.
bool NeverWritten(const Mount& m) {
  return PseudoFileSystem(m.fsType) || ImageFileSystem(m.fsType) ||
         (m.readOnly && !OpticalMount(m)) || SystemFolder(m.mountPoint);
}

bool RemovableDevice(const std::string& device) {
  char resolved[PATH_MAX];
  const std::string link = "/sys/dev/block/" + device;
  if (!::realpath(link.c_str(), resolved)) return false;
  std::string dir = resolved;
  if (::access((dir + "/partition").c_str(), F_OK) == 0) dir = dir.substr(0, dir.rfind('/'));
  std::ifstream in(dir + "/removable");
  std::string flag;
  std::getline(in, flag);
  return flag == "1";
}

unsigned TypeOfMount(const Mount& m, const MountProbe& probe) {
  if (OpticalMount(m)) return DRIVE_CDROM;
  if (m.fsType == "tmpfs" || m.fsType == "ramfs") return DRIVE_RAMDISK;
  if (RemoteFileSystem(m.fsType)) return DRIVE_REMOTE;
  if (m.source.rfind("/dev/", 0) == 0 && probe.isRemovable(m.device)) return DRIVE_REMOVABLE;
  return DRIVE_FIXED;
}

dev_t DeviceOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return dev_t(-1);
  return st.st_dev;
}

std::string RootOfFixed(const std::string& mountPoint) {
  if (WritableFolder(mountPoint)) return WithSeparator(mountPoint);
  const dev_t device = DeviceOf(mountPoint);
  const char* home = std::getenv("HOME");
  const char* tmpdir = std::getenv("TMPDIR");
  for (const char* candidate : {home, "/var/tmp", tmpdir}) {
    if (!candidate || !*candidate) continue;
    if (WritableFolder(candidate) && DeviceOf(candidate) == device) return WithSeparator(candidate);
  }
  return WithSeparator(mountPoint);
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The mounts that are seen at their mount points (a later mount over the same point hides the
// earlier one), in mountinfo order.
std::vector<Mount> VisibleMounts(const std::vector<Mount>& mounts) {
  std::map<std::string, std::size_t> lastAt;
  for (std::size_t i = 0; i < mounts.size(); ++i) lastAt[mounts[i].mountPoint] = i;
  std::vector<Mount> visible;
  for (std::size_t i = 0; i < mounts.size(); ++i)
    if (lastAt[mounts[i].mountPoint] == i) visible.push_back(mounts[i]);
  return visible;
}

// The mounts that may have a letter, in mountinfo order.
std::vector<Mount> Candidates(const std::vector<Mount>& mounts, const MountProbe& probe) {
  std::vector<std::string> networkPoints;  // "/" aside: a system whose root is remote has no other way
  for (const Mount& m : mounts)
    if (RemoteFileSystem(m.fsType) && m.mountPoint != "/") networkPoints.push_back(m.mountPoint + "/");
  const auto throughNetwork = [&](const std::string& point) {
    for (const std::string& top : networkPoints)
      if (point.rfind(top, 0) == 0) return true;
    return false;
  };
  std::vector<Mount> candidates;
  for (const Mount& m : VisibleMounts(mounts)) {
    if (NeverWritten(m)) continue;
    // A network mount is taken as it is: a look at an unreachable server would never return.
    // A local mount inside one is left out, since its look-up passes through that server; so
    // are mounts of a single file (binds).
    if (!RemoteFileSystem(m.fsType) && (throughNetwork(m.mountPoint) || !probe.isFolder(m.mountPoint)))
      continue;
    candidates.push_back(m);
  }
  return candidates;
}

// One mount per file system: the one at "/", else a mount of the file system's own root,
// else the first mounted. Further mounts of it (binds of it or of a folder on it) would give
// the same disk a second letter.
std::vector<Mount> OnePerFileSystem(const std::vector<Mount>& candidates) {
  const auto rank = [](const Mount& m) { return m.mountPoint == "/" ? 0 : m.root == "/" ? 1 : 2; };
  std::map<std::string, const Mount*> chosen;
  for (const Mount& m : candidates) {
    const Mount*& best = chosen[m.device];
    if (!best || rank(m) < rank(*best)) best = &m;
  }
  std::vector<Mount> kept;
  for (const auto& [device, m] : chosen) kept.push_back(*m);
  return kept;
}

// The table, and in leftOut the mount points that qualified but found no letter.
Table TableFromMounts(const std::vector<Mount>& mounts, const MountProbe& probe,
                      std::vector<std::string>& leftOut) {
  std::vector<Mount> kept = OnePerFileSystem(Candidates(mounts, probe));
  std::sort(kept.begin(), kept.end(),
            [](const Mount& a, const Mount& b) { return a.mountPoint < b.mountPoint; });
  Table table{};
  int next = 'd' - 'a';
  for (const Mount& m : kept) {
    int index;
    if (m.mountPoint == "/") {
      index = 'c' - 'a';
    } else if (next <= 'z' - 'a') {
      index = next++;
    } else {
      leftOut.push_back(m.mountPoint);
      continue;
    }
    DriveEntry& e = table[index];
    e.type = TypeOfMount(m, probe);
    e.mountPoint = m.mountPoint;
    e.fileSystem = m.fsType;
    e.root = e.type == DRIVE_FIXED ? probe.fixedRoot(m.mountPoint) : WithSeparator(m.mountPoint);
  }
  return table;
}

// The mounts left out for want of letters, once on standard error: a table rebuilt from the
// same mounts says nothing again. Lock-free, as every query here.
std::atomic<std::shared_ptr<const std::vector<std::string>>> reportedLeftOut;

void ReportLeftOut(const std::vector<std::string>& leftOut) {
  auto last = reportedLeftOut.load();
  if (leftOut.empty() || (last && *last == leftOut)) return;
  if (!reportedLeftOut.compare_exchange_strong(last, std::make_shared<const std::vector<std::string>>(leftOut)))
    return;  // another thread reports it
  std::string names;
  for (const std::string& point : leftOut) names += (names.empty() ? "" : ", ") + point;
  std::cerr << "kelvara: the letters c to z are all taken; these mounts get no drive letter: "
            << names << "\n";
}

Table ReportedTableFromMounts(const std::vector<Mount>& mounts, const MountProbe& probe) {
  std::vector<std::string> leftOut;
  Table table = TableFromMounts(mounts, probe, leftOut);
  ReportLeftOut(leftOut);
  return table;
}

// File-system type of the mount that holds path (longest mount-point prefix).
std::string FileSystemOf(const std::vector<Mount>& mounts, const std::string& path) {
  std::string best, type;
  for (const Mount& m : mounts) {
    const std::string& p = m.mountPoint;
    const bool holds = p == "/" || Under(path, p);
    if (holds && p.size() >= best.size()) {
      best = p;
      type = m.fsType;
    }
  }
  return type;
}

// True when path lies in folder (given with a trailing '/').
bool InFolder(const char* path, const std::string& folder) {
  const std::size_t n = folder.size() - 1;
  return std::strncmp(path, folder.c_str(), n) == 0 && (path[n] == '\0' || path[n] == '/');
}

// The current folder lies on a network file system.
bool CurrentFolderRemote(const DriveSnapshot& s) {
  char cwd[PATH_MAX];
  // The kernel answers from its own records of the path, without asking the file system.
  if (!::getcwd(cwd, sizeof cwd)) return false;
  for (const std::string& folder : s.remoteFolders)
    if (InFolder(cwd, folder)) return true;
  return false;
}

// statvfs of a drive by number; a remote drive is answered as a failed query without a call
// that could reach its server.
std::optional<struct statvfs> StatOfDrive(int driveNumber) {
  const auto s = CurrentDriveSnapshot();
  const char* path = ".";
  if (driveNumber == 0) {
    if (CurrentFolderRemote(*s)) return std::nullopt;
  } else {
    if (driveNumber < 1 || driveNumber > 26) return std::nullopt;
    const DriveEntry* e = EntryOf(*s, char('a' + driveNumber - 1));
    if (!e || e->type == DRIVE_REMOTE) return std::nullopt;
    path = e->root.c_str();
  }
  struct statvfs st {};
  if (::statvfs(path, &st) != 0) return std::nullopt;
  return st;
}

}  // namespace

bool common::AbsoluteFolder(const std::string& folder) { return !folder.empty() && folder[0] == '/'; }

DriveSnapshot common::BuildDriveSnapshot(const char* variable) {
  DriveSnapshot s;
  const std::vector<Mount> mounts = ReadMountInfo();
  std::optional<Table> table;
  if (variable) {
    table = VariableTable(variable, "/proc/self/mountinfo");
    if (table)
      for (DriveEntry& e : *table)
        if (e.type != DRIVE_NO_ROOT_DIR) e.fileSystem = FileSystemOf(mounts, e.mountPoint);
  }
  s.table = table ? *table : ReportedTableFromMounts(mounts, SystemMountProbe());
  for (const Mount& m : mounts)
    if (RemoteFileSystem(m.fsType)) s.remoteFolders.push_back(WithSeparator(m.mountPoint));
  return s;
}

const MountProbe& SystemMountProbe() {
  static const MountProbe probe{IsFolder, RemovableDevice, RootOfFixed};
  return probe;
}

std::array<DriveEntry, 26> DriveTableFromMountInfo(const std::string& mountInfo,
                                                   const MountProbe& probe) {
  std::istringstream in(mountInfo);
  return ReportedTableFromMounts(ParseMountInfo(in), probe);
}

bool GetVolumeInformationA(char letter, VolumeInformation* info) {
  const auto s = CurrentDriveSnapshot();
  const DriveEntry* e = EntryOf(*s, letter);
  // A remote letter fails like a drive whose server does not answer, without asking it.
  if (!e || e->type == DRIVE_REMOTE) return false;
  struct statvfs st {};
  if (::statvfs(e->root.c_str(), &st) != 0) return false;
  if (info) {
    constexpr std::uint32_t FILE_CASE_SENSITIVE_SEARCH = 0x1, FILE_CASE_PRESERVED_NAMES = 0x2,
                            FILE_READ_ONLY_VOLUME = 0x80000;
    info->volumeName.clear();
    info->serialNumber = static_cast<std::uint32_t>(st.f_fsid);
    info->maxComponentLength = static_cast<std::uint32_t>(st.f_namemax);
    info->fileSystemFlags = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES |
                            ((st.f_flag & ST_RDONLY) ? FILE_READ_ONLY_VOLUME : 0);
    info->fileSystemName = e->fileSystem;
  }
  return true;
}

bool GetVolumeInformationA(char letter, std::uint32_t* maxComponentLength,
                           std::uint32_t* fileSystemFlags) {
  VolumeInformation info;
  if (!GetVolumeInformationA(letter, &info)) return false;
  if (maxComponentLength) *maxComponentLength = info.maxComponentLength;
  if (fileSystemFlags) *fileSystemFlags = info.fileSystemFlags;
  return true;
}

std::int64_t DiskTotalBytes(int driveNumber) {
  const auto st = StatOfDrive(driveNumber);
  if (!st) return -1;
  return static_cast<std::int64_t>(st->f_blocks) * static_cast<std::int64_t>(st->f_frsize);
}

std::int64_t DiskFreeBytes(int driveNumber) {
  const auto st = StatOfDrive(driveNumber);
  if (!st) return -1;
  return static_cast<std::int64_t>(st->f_bavail) * static_cast<std::int64_t>(st->f_frsize);
}

int ProbeDriveRoot(char letter) {
  const auto s = CurrentDriveSnapshot();
  const DriveEntry* e = EntryOf(*s, letter);
  if (!e) return 3;
  DIR* dir = ::opendir(e->root.c_str());
  if (!dir) {
    if (errno == ENOENT || errno == ENOTDIR) return 3;
    if (errno == EACCES || errno == EPERM) return 5;
    return 21;
  }
  int result = 18;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      result = 0;
      break;
    }
  }
  ::closedir(dir);
  return result;
}

}  // namespace platform
