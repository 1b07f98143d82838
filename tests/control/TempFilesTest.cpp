#include "control/TempFiles.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "left over";
}

TEST(RemoveTempFiles, DeletesExactlyTheWorkersFilesInFixedDriveRoots) {
  TempDir dir;
  AimDrivesAt(dir, "d=d:removable;e=e:fixed");
  const fs::path c = dir.path() / "c";
  const fs::path d = dir.path() / "d";
  const fs::path e = dir.path() / "e";
  const fs::path swept[] = {c / "KVT6_Temp_1.tmp", c / "KVT6_Temp_.tmp", e / "KVT6_Temp_2.tmp"};
  const fs::path kept[] = {c / "kvt6_temp_3.tmp",     c / "KVT6_TEMP_4.tmp", c / "KVT6_Temp_5.txt",
                           c / "other.tmp",           c / "sub" / "KVT6_Temp_6.tmp",
                           d / "KVT6_Temp_7.tmp"};
  for (const auto& file : swept) Touch(file);
  for (const auto& file : kept) Touch(file);
  fs::create_directories(c / "KVT6_Temp_folder.tmp");

  RemoveTempFiles();

  for (const auto& file : swept) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::is_directory(c / "KVT6_Temp_folder.tmp")) << "a folder is never deleted";
}

TEST(RemoveTempFiles, AnUnreadableRootEndsTheSweepQuietly) {
  TempDir dir;
  AimDrivesAt(dir, "e=e:fixed");
  fs::remove(dir.path() / "c");  // drive c's root is gone
  Touch(dir.path() / "e" / "KVT6_Temp_1.tmp");

  RemoveTempFiles();

  EXPECT_TRUE(fs::exists(dir.path() / "e" / "KVT6_Temp_1.tmp")) << "the sweep ends at the first failure";
}

}  // namespace
