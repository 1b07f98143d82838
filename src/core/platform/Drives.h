#pragma once
// Drive letters on Linux: the drive table, and the Windows-style drive queries built on it
// (GetDriveTypeA, GetVolumeInformationA, GetDiskFreeSpaceExA) answered from it.
//
// The table maps the letters a..z to a type (the GetDriveTypeA numbers) and a root folder. It
// is built from /proc/self/mountinfo: c is the file system mounted at /, the other real file
// systems follow from d in the order of their mount points, a and b stay empty. A mount that
// must never be written gets no letter: a read-only one (a read-only optical disc aside, which
// is only ever looked at), a read-only image (squashfs, erofs, cramfs), a pseudo file system,
// a boot or firmware partition (at or below /boot or /efi), one inside the storage of the
// system, of a container runtime or of a package system (/var/lib/docker, /var/lib/containers,
// /var/lib/snapd, /snap, /run, /proc, /sys, /dev), a mount of a single file, and a second mount
// of a file system that already has its letter (one letter per file system: the mount at /,
// else a mount of the file system's own root, else the first mounted). An unknown fuse file
// system counts as remote. Mounts beyond z are named once on standard error. The
// environment variable KELVARA_DRIVES replaces it, e.g.
//   KELVARA_DRIVES='c=/tmp/x/c:fixed;d=/tmp/x/d:cdrom'
// (types: fixed, removable, cdrom, remote, ramdisk, unknown; letters not named have no root).
// A malformed value is reported once on standard error, naming the offending entry, and the
// table from mountinfo is used instead. The table is rebuilt whenever the variable's value
// differs from the one it was built from, and on ReloadDriveTable().
//
// Network file systems (type remote) are never asked anything: building the table does not
// stat them (and leaves out local mounts inside them), and the volume and space queries answer a remote letter (or a current folder on a
// network mount) as failed, so that an unreachable server cannot block a caller for good.
//
// On Windows the table is the system's own: GetLogicalDrives and GetDriveTypeW, without a
// read-only volume (a CD-ROM drive aside); a fixed drive whose root cannot be written gets the
// first writable folder on it among %LOCALAPPDATA%\Temp, the temporary folder and the profile.
// KELVARA_DRIVES works alike there, with Windows folders ("c=C:\x\c:fixed"). Roots end in '\'.
//
// Letters are accepted in either case. Every function here is thread-safe; the queries take
// the current table as a whole, immutable copy without a lock (comparing the variable's value
// with the one the table was built from) and hold no lock at any time.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// GetDriveTypeA results.
constexpr unsigned DRIVE_UNKNOWN = 0;
constexpr unsigned DRIVE_NO_ROOT_DIR = 1;
constexpr unsigned DRIVE_REMOVABLE = 2;
constexpr unsigned DRIVE_FIXED = 3;
constexpr unsigned DRIVE_REMOTE = 4;
constexpr unsigned DRIVE_CDROM = 5;
constexpr unsigned DRIVE_RAMDISK = 6;

struct DriveEntry {
  unsigned type = DRIVE_NO_ROOT_DIR;
  std::string root;        // root folder with a trailing '/', empty when type is DRIVE_NO_ROOT_DIR
  std::string mountPoint;  // the file system's mount point (the root itself for KELVARA_DRIVES)
  std::string fileSystem;  // file-system type from mountinfo ("ext4"), empty when unknown
};

// The whole table, index 0 = 'a' ... 25 = 'z'. A copy: it may be rebuilt at any time.
std::array<DriveEntry, 26> DriveTable();

// What building the table asks the system about a local mount (never about a network one).
struct MountProbe {
  std::function<bool(const std::string& mountPoint)> isFolder;  // a file's mount is left out
  std::function<bool(const std::string& device)> isRemovable;   // device "major:minor"
  // The root folder of a fixed drive mounted there: the mount point when it can be written,
  // else the first writable folder on it among $HOME, /var/tmp and $TMPDIR, else the mount point.
  std::function<std::string(const std::string& mountPoint)> fixedRoot;
};
// The answers of this machine.
const MountProbe& SystemMountProbe();

// The table built from a /proc/self/mountinfo text (as for the default table), with the
// answers of probe: for tests, which describe other machines.
std::array<DriveEntry, 26> DriveTableFromMountInfo(const std::string& mountInfo,
                                                   const MountProbe& probe = SystemMountProbe());

// Forgets the cached table; the next query builds it again (from KELVARA_DRIVES or mountinfo).
void ReloadDriveTable();

// Drive type of a letter ('c' or 'C'); DRIVE_NO_ROOT_DIR for a letter without a file system
// and for anything that is not a letter.
unsigned GetDriveTypeA(char letter);
// The same for a root path in the Windows form ("c:\", "C:", "c:/"); DRIVE_NO_ROOT_DIR otherwise.
unsigned GetDriveTypeA(const std::string& rootPath);

// The letter's root folder with a trailing '/', or empty when the letter has no file system.
// It stands in for a Windows root "X:\": root + name is DriveRoot(x) + name.
std::string DriveRoot(char letter);

// GetVolumeInformationA on the letter's root (statvfs). False when the letter has no root, is
// remote, or the query fails; then the out-values are left alone. Any pointer may be null.
struct VolumeInformation {
  std::string volumeName;               // always empty (Linux file systems have no such label here)
  std::uint32_t serialNumber = 0;       // low 32 bits of the file-system id
  std::uint32_t maxComponentLength = 0; // longest file-name component (f_namemax)
  std::uint32_t fileSystemFlags = 0;    // FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES, + read-only
  std::string fileSystemName;           // "ext4", "tmpfs", ...
};
bool GetVolumeInformationA(char letter, VolumeInformation* info);
// The Windows call shape: out-values for the maximum component length and the flags only.
bool GetVolumeInformationA(char letter, std::uint32_t* maxComponentLength,
                           std::uint32_t* fileSystemFlags);

// GetDiskFreeSpaceExA by drive number (1 = a, 2 = b, ...; 0 = the drive of the current
// folder): total bytes, and bytes available to the caller. -1 when the drive is not valid, is
// remote, or the query fails.
std::int64_t DiskTotalBytes(int driveNumber);
std::int64_t DiskFreeBytes(int driveNumber);

// The error code a search for "X:\*.*" would give (for TSystem.diskindrive): 0 when the root
// holds an entry, 18 (no more files) when it is empty, 3 (path not found) when the letter has
// no root or the root does not exist, 21 (not ready) when it cannot be read, 5 when access is denied.
int ProbeDriveRoot(char letter);

}  // namespace platform
