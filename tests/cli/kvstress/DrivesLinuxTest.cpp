// The drive table as --drives shows it, with a root folder that POSIX permissions keep from
// being written.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "cli/kvstress/DriveReport.h"
#include "core/platform/Drives.h"
#include "support/TempDir.h"

namespace {

TEST(KvstressDrives, EveryLetterWithAFileSystemSaysWhetherItIsWritten) {
  TempDir dir;
  const std::string readOnly = dir.Sub("ro").string();
  chmod(readOnly.c_str(), 0500);
  setenv("KELVARA_DRIVES",
         (AimDrivesAt(dir, "d=ro:fixed;e=e:cdrom;f=f:remote;g=g:removable;h=h:ramdisk")).c_str(), 1);
  const std::vector<std::string> lines = DriveReportLines(platform::DriveTable());
  ASSERT_EQ(lines.size(), 7u);  // the header and c to h
  const struct {
    char letter;
    const char* type;
    const char* written;
  } expected[] = {{'c', "fixed", "yes"},
                  {'d', "fixed", geteuid() == 0 ? "yes" : "no: the root folder is not writable"},
                  {'e', "cdrom", "no: optical"},
                  {'f', "remote", "no: network"},
                  {'g', "removable", "no: removable"},
                  {'h', "ramdisk", "no: RAM disks"}};
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const std::string& line = lines[i + 1];
    SCOPED_TRACE(line);
    EXPECT_EQ(line[0], expected[i].letter);
    EXPECT_NE(line.find(expected[i].type), std::string::npos);
    EXPECT_NE(line.find(expected[i].written), std::string::npos);
  }
  EXPECT_TRUE(AnyWritableFixedDrive(platform::DriveTable()));
  setenv("KELVARA_DRIVES", ("e=" + dir.Sub("e").string() + ":cdrom;d=" + readOnly + ":fixed").c_str(), 1);
  // Root may write any folder: only an unprivileged user has no writable fixed drive here.
  EXPECT_EQ(AnyWritableFixedDrive(platform::DriveTable()), geteuid() == 0);
  chmod(readOnly.c_str(), 0700);
  unsetenv("KELVARA_DRIVES");
}

}  // namespace
