#include "core/run/TempFiles.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/platform/Files.h"
#include "support/TempDir.h"
#include "support/UserFolders.h"

namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& file) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << "left over";
}

// Every sweep here also looks at the cache test's first-file folders: keep them in dir.
class RemoveTempFiles : public testing::Test {
 protected:
  void SetUp() override {
    platform::OverrideProgramFolder((dir.path() / "program").string());
    cacheHome = std::getenv(kCacheHomeVariable) ? std::getenv(kCacheHomeVariable) : "";
    setenv(kCacheHomeVariable, (dir.path() / "cache").string().c_str(), 1);
  }
  void TearDown() override {
    platform::OverrideProgramFolder("");
    setenv(kCacheHomeVariable, cacheHome.c_str(), 1);
  }

  TempDir dir;
  std::string cacheHome;
};

TEST_F(RemoveTempFiles, DeletesExactlyTheWorkersFilesInFixedDriveRoots) {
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

  ::RemoveTempFiles();

  for (const auto& file : swept) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::is_directory(c / "KVT6_Temp_folder.tmp")) << "a folder is never deleted";
}

// The sweep goes through the last letter: a fixed drive at z is swept too.
TEST_F(RemoveTempFiles, TheDriveAtZIsSweptToo) {
  AimDrivesAt(dir, "z=z:fixed");
  const fs::path leftover = dir.path() / "z" / "KVT6_Temp_1.tmp";
  Touch(leftover);
  ::RemoveTempFiles();
  EXPECT_FALSE(fs::exists(leftover));
}

// Another program that tests at the same time (the window beside kvstress) keeps its files
// while it runs; those of this process and of processes that have ended go. Process 1 lives as
// long as the system on Linux alone: Windows numbers no such process (the Windows build leaves
// the case out; its process check has a test of its own).
#ifndef _WIN32
TEST_F(RemoveTempFiles, LeavesTheFilesOfAnotherRunningProgram) {
  AimDrivesAt(dir);
  const fs::path c = dir.path() / "c";
  const std::string own = std::to_string(::getpid());
  const fs::path swept[] = {c / ("KVT6_Temp_" + own + "_12_7.tmp"), c / "KVT6_Temp_2147483646_12_7.tmp",
                            c / "KVT6_Temp_1.tmp"};
  const fs::path running = c / "KVT6_Temp_1_12_7.tmp";  // process 1 runs as long as the system
  for (const auto& file : swept) Touch(file);
  Touch(running);

  ::RemoveTempFiles();

  for (const auto& file : swept) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(running));
}
#endif

TEST_F(RemoveTempFiles, AnUnreadableRootEndsTheSweepQuietly) {
  AimDrivesAt(dir, "e=e:fixed");
  fs::remove(dir.path() / "c");  // drive c's root is gone
  Touch(dir.path() / "e" / "KVT6_Temp_1.tmp");

  ::RemoveTempFiles();

  EXPECT_TRUE(fs::exists(dir.path() / "e" / "KVT6_Temp_1.tmp")) << "the sweep ends at the first failure";
}

TEST_F(RemoveTempFiles, CoversTheFoldersOfTheCacheTestsFirstFile) {
  AimDrivesAt(dir, "e=e:fixed");
  const fs::path program = dir.path() / "program", cache = dir.path() / "cache" / "kelvara";
  const fs::path swept[] = {program / "KVT6_Temp_288.tmp", cache / "KVT6_Temp_17.tmp",
                            dir.path() / "e" / "KVT6_Temp_3.tmp"};
  const fs::path kept[] = {program / "kelvara", program / "KVT6_Temp_1.txt", cache / "other.tmp"};
  for (const auto& file : swept) Touch(file);
  for (const auto& file : kept) Touch(file);

  ::RemoveTempFiles();

  for (const auto& file : swept) EXPECT_FALSE(fs::exists(file)) << file;
  for (const auto& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
}

TEST_F(RemoveTempFiles, MissingFirstFileFoldersDoNotEndTheSweep) {
  // No program folder and no cache folder: the drives are swept all the same.
  AimDrivesAt(dir, "e=e:fixed");
  Touch(dir.path() / "e" / "KVT6_Temp_1.tmp");

  ::RemoveTempFiles();

  EXPECT_FALSE(fs::exists(dir.path() / "e" / "KVT6_Temp_1.tmp"));
}

}  // namespace
