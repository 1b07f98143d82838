/*
 * Checks the drive table that maps the letters a to z onto folders. It is built from
 * KELVARA_DRIVES, or from the mount table when that variable is unset, and every type, root,
 * space, volume and probe query reads it. TearDown unsets the variable and reloads, so each test
 * leaves the default table behind.
 */
#include "platform/Drives.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/TempDir.h"

using namespace platform;

namespace {

class Drives : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("KELVARA_DRIVES");
    ReloadDriveTable();
  }
  TempDir dir;
};

// Each entry is letter=folder:type, and AimDrivesAt puts a fixed drive c at dir/c beside the given
// entries.
TEST_F(Drives, VariableGivesLettersTypesAndRoots) {
  AimDrivesAt(dir, "d=d:cdrom;e=e:removable;f=f:remote;g=g:ramdisk;h=h:unknown");
  // Letters match in either case; letters absent from the table and non-letters give
  // DRIVE_NO_ROOT_DIR.
  EXPECT_EQ(GetDriveTypeA('c'), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA('C'), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA('d'), DRIVE_CDROM);
  EXPECT_EQ(GetDriveTypeA('e'), DRIVE_REMOVABLE);
  EXPECT_EQ(GetDriveTypeA('f'), DRIVE_REMOTE);
  EXPECT_EQ(GetDriveTypeA('g'), DRIVE_RAMDISK);
  EXPECT_EQ(GetDriveTypeA('h'), DRIVE_UNKNOWN);
  EXPECT_EQ(GetDriveTypeA('a'), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveTypeA('z'), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveTypeA('1'), DRIVE_NO_ROOT_DIR);
  // String forms resolve by their leading letter, so "c:\\" and "D:" find drives and "x" does not.
  EXPECT_EQ(GetDriveTypeA(std::string("c:\\")), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA(std::string("D:")), DRIVE_CDROM);
  EXPECT_EQ(GetDriveTypeA(std::string("x")), DRIVE_NO_ROOT_DIR);
  // A root always ends in a slash; a letter without a drive has an empty root.
  EXPECT_EQ(DriveRoot('c'), (dir.path() / "c").string() + "/");
  EXPECT_EQ(DriveRoot('a'), "");
}

TEST_F(Drives, ChangingTheVariableRebuildsTheTable) {
  // No reload call here: a changed value of the variable rebuilds the table at the next query.
  setenv("KELVARA_DRIVES", (std::string("c=") + dir.Sub("one").string() + ":fixed").c_str(), 1);
  EXPECT_EQ(DriveRoot('c'), dir.Sub("one").string() + "/");
  EXPECT_EQ(GetDriveTypeA('d'), DRIVE_NO_ROOT_DIR);
  // The new value replaces the whole table, so c disappears, and the folder's own trailing slash
  // is not doubled.
  setenv("KELVARA_DRIVES", (std::string("d=") + dir.Sub("two").string() + "/:cdrom").c_str(), 1);
  EXPECT_EQ(GetDriveTypeA('c'), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(DriveRoot('d'), dir.Sub("two").string() + "/");
}

TEST_F(Drives, FolderMayHoldColons) {
  // The type follows the last colon, so colons inside the folder are kept.
  setenv("KELVARA_DRIVES", (std::string("c=") + dir.Sub("a:b").string() + ":fixed").c_str(), 1);
  EXPECT_EQ(DriveRoot('c'), dir.Sub("a:b").string() + "/");
}

TEST_F(Drives, MalformedValuesAreReportedAndTheDefaultTableUsed) {
  const std::string good = "c=" + dir.Sub("c").string() + ":fixed";
  // Each is appended after a good entry: no type, a two-letter key, a digit key, an unknown type,
  // a relative folder, an empty folder, empty entries, and a letter given twice.
  const char* bad[] = {"nonsense", "c=/x", "cc=/x:fixed", "1=/x:fixed", "c=/x:floppy",
                       "c=relative:fixed", "c=:fixed", ";;", "c=/x:fixed;c=/y:fixed"};
  for (const char* value : bad) {
    const std::string full = good + ";" + value;
    // For ";;" the good entry is left out, and the variable holds only ";;".
    setenv("KELVARA_DRIVES", full == good + ";;;" ? ";;" : full.c_str(), 1);
    ::testing::internal::CaptureStderr();
    const unsigned type = GetDriveTypeA('c');
    const std::string root = DriveRoot('c');
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("KELVARA_DRIVES"), std::string::npos) << value;
    if (std::string(value) != ";;") {
      std::string entry = value;
      // For the repeated letter, only its first entry is looked for in the message.
      if (entry.rfind("c=/x:fixed;", 0) == 0) entry = "c=/x:fixed";
      EXPECT_NE(err.find(entry), std::string::npos) << err;
    }
    // The default table from mountinfo: c is the file system at /.
    EXPECT_NE(root, dir.Sub("c").string() + "/") << value;
    // Index 2 is drive c.
    EXPECT_EQ(DriveTable()[2].mountPoint, "/") << value;
    (void)type;
    // Reported once per value, not at every query.
    ::testing::internal::CaptureStderr();
    (void)GetDriveTypeA('d');
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  }
}

TEST_F(Drives, DefaultTableFromMountInfo) {
  unsetenv("KELVARA_DRIVES");
  ReloadDriveTable();
  const auto table = DriveTable();
  // In the default table a and b are empty, and c is the file system at /. Later letters take
  // other mounts, never under /proc or /sys, in ascending order of mount point.
  EXPECT_EQ(table[0].type, DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(table[1].type, DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(table[2].mountPoint, "/");
  EXPECT_NE(table[2].type, DRIVE_NO_ROOT_DIR);
  EXPECT_FALSE(table[2].root.empty());
  EXPECT_EQ(table[2].root.back(), '/');
  for (int i = 3; i < 26; ++i) {
    if (table[i].type == DRIVE_NO_ROOT_DIR) continue;
    EXPECT_NE(table[i].mountPoint.rfind("/proc", 0), 0u);
    EXPECT_NE(table[i].mountPoint.rfind("/sys", 0), 0u);
    // Order is compared between neighbouring letters from d and e on, and only when both are
    // filled.
    if (i > 3 && table[i - 1].type != DRIVE_NO_ROOT_DIR) {
      EXPECT_LT(table[i - 1].mountPoint, table[i].mountPoint);
    }
  }
}

TEST_F(Drives, SpaceAndVolumeQueries) {
  AimDrivesAt(dir, "d=missing/none:fixed");
  std::filesystem::remove_all(dir.path() / "missing");
  // These queries number drives from 1 for a, so 3 is c and 4 is d. 0 also answers with a size. -1
  // means no answer, as for an empty letter, a missing root folder or the out-of-range 27.
  EXPECT_GT(DiskTotalBytes(3), 0);
  EXPECT_GE(DiskFreeBytes(3), 0);
  EXPECT_LE(DiskFreeBytes(3), DiskTotalBytes(3));
  EXPECT_GT(DiskTotalBytes(0), 0);
  EXPECT_EQ(DiskTotalBytes(1), -1);   // a: no root
  EXPECT_EQ(DiskTotalBytes(4), -1);   // d: root does not exist
  EXPECT_EQ(DiskFreeBytes(27), -1);
  VolumeInformation info;
  ASSERT_TRUE(GetVolumeInformationA('c', &info));
  EXPECT_GT(info.maxComponentLength, 0u);
  EXPECT_FALSE(info.fileSystemName.empty());
  std::uint32_t length = 0, flags = 0;
  // This short form fills only the length and flags, which agree with the full query.
  EXPECT_TRUE(GetVolumeInformationA('C', &length, &flags));
  EXPECT_EQ(length, info.maxComponentLength);
  EXPECT_FALSE(GetVolumeInformationA('a', &length, &flags));
  EXPECT_FALSE(GetVolumeInformationA('d', nullptr, nullptr));
}

TEST_F(Drives, ProbeOfARoot) {
  AimDrivesAt(dir, "d=d:fixed;e=gone:fixed");
  std::filesystem::remove_all(dir.path() / "gone");
  // The codes seen here are 18 for an empty root and 0 once it holds an entry. A missing folder
  // and an empty letter both give 3.
  EXPECT_EQ(ProbeDriveRoot('c'), 18);
  std::filesystem::create_directory(dir.path() / "c" / "x");
  EXPECT_EQ(ProbeDriveRoot('c'), 0);
  EXPECT_EQ(ProbeDriveRoot('e'), 3);
  EXPECT_EQ(ProbeDriveRoot('a'), 3);
}

}  // namespace
