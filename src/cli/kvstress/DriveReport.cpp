#include "cli/kvstress/DriveReport.h"

#include <cstdio>

#include "core/platform/Files.h"
#include "core/platform/Time.h"

namespace {

const char* TypeName(unsigned type) {
  switch (type) {
    case platform::DRIVE_REMOVABLE: return "removable";
    case platform::DRIVE_FIXED: return "fixed";
    case platform::DRIVE_REMOTE: return "remote";
    case platform::DRIVE_CDROM: return "cdrom";
    case platform::DRIVE_RAMDISK: return "ramdisk";
    default: return "unknown";
  }
}

// Whether the disk tests write the drive's root, or why they do not.
std::string WrittenText(const platform::DriveEntry& drive) {
  switch (drive.type) {
    case platform::DRIVE_FIXED:
      return platform::FolderWritable(drive.root) ? "yes" : "no: the root folder is not writable by this user";
    case platform::DRIVE_REMOVABLE: return "no: removable drives are only counted";
    case platform::DRIVE_CDROM: return "no: optical drives are only read";
    case platform::DRIVE_REMOTE: return "no: network drives are never touched";
    case platform::DRIVE_RAMDISK: return "no: RAM disks are not tested";
    default: return "no: unknown drive type";
  }
}

std::string Row(const std::string& letter, const std::string& mount, const std::string& type,
                const std::string& root, const std::string& written) {
  char text[1024];
  std::snprintf(text, sizeof text, "%-6s %-24s %-10s %-28s %s", letter.c_str(), mount.c_str(),
                type.c_str(), root.c_str(), written.c_str());
  return text;
}

}  // namespace

std::vector<std::string> DriveReportLines(const std::array<platform::DriveEntry, 26>& table) {
  std::vector<std::string> lines = {Row("letter", "mount point", "type", "root folder", "written")};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const platform::DriveEntry& drive = table[i];
    if (drive.type == platform::DRIVE_NO_ROOT_DIR) continue;
    const std::string mount = drive.mountPoint + (drive.fileSystem.empty() ? "" : " (" + drive.fileSystem + ")");
    lines.push_back(Row(std::string(1, char('a' + i)), mount, TypeName(drive.type), drive.root, WrittenText(drive)));
  }
  return lines;
}

bool AnyWritableFixedDrive(const std::array<platform::DriveEntry, 26>& table) {
  for (const platform::DriveEntry& drive : table)
    if (drive.type == platform::DRIVE_FIXED && platform::FolderWritable(drive.root)) return true;
  return false;
}

void ReportUnwrittenDrives(const workers::DriveWritesBetween& writes, const std::array<platform::DriveEntry, 26>& table,
                           StressReport& report) {
  if (!writes.anyTried()) return;
  report.drivesNotWritten = nlohmann::json::array();
  for (const workers::UnwrittenDrive& drive : writes.unwritten)
    report.drivesNotWritten->push_back({{"drive", std::string(1, drive.letter)},
                                        {"root", table[std::size_t(drive.letter - 'a')].root},
                                        {"reason", workers::DriveWriteErrorText(drive.error)}});
}
