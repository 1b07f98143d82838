/*
 * Exercises the file layer on temporary folders. Whole-file writes and reads keep bytes exactly,
 * and failures throw FileError with the path and errno. Creating, replacing or copying a file
 * never writes through a symbolic link at the destination. The folder helpers take the program's
 * location and the cache folder from the environment.
 */
#include "platform/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/TempDir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

TEST(Files, ExistenceTests) {
  TempDir dir;
  const std::string file = (dir.path() / "f").string();
  EXPECT_FALSE(FileExists(file));
  WriteWholeFile(file, "x");
  EXPECT_TRUE(FileExists(file));
  // FileExists answers only for non-folders and DirectoryExists only for folders; deleting a
  // missing file or a folder answers false.
  EXPECT_FALSE(DirectoryExists(file));
  EXPECT_TRUE(DirectoryExists(dir.path().string()));
  EXPECT_FALSE(FileExists(dir.path().string()));
  EXPECT_TRUE(DeleteFileA(file));
  EXPECT_FALSE(DeleteFileA(file));
  EXPECT_FALSE(DeleteFileA(dir.path().string()));
}

TEST(Files, WriteAndReadBytesWithZeros) {
  TempDir dir;
  const std::string file = (dir.path() / "bytes").string();
  // The length is given so the embedded zero byte is kept; CR LF and 0xff check that no text
  // translation happens.
  const std::string bytes("a\0b\r\n\xff", 6);
  WriteWholeFile(file, bytes);
  EXPECT_EQ(ReadWholeFile(file), bytes);
  // A shorter write truncates the file rather than overwriting only its start.
  WriteWholeFile(file, "short");
  EXPECT_EQ(ReadWholeFile(file), "short");
}

TEST(Files, ErrorsCarryPathAndReason) {
  TempDir dir;
  const std::string missing = (dir.path() / "no" / "such").string();
  try {
    WriteWholeFile(missing, "x");
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(e.path(), missing);
    // error() holds the errno, ENOENT here because the parent folder is missing; what() joins the
    // path and the system's message.
    EXPECT_EQ(e.error(), ENOENT);
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("No such file"), std::string::npos);
  }
  EXPECT_THROW(ReadWholeFile(missing), FileError);
  EXPECT_THROW(FindFiles(missing, "*"), FileError);
}

TEST(Files, FindByPattern) {
  TempDir dir;
  for (const char* name : {"KVT6_Temp_1.tmp", "b.tmp", "c.txt", "d.tmpx"})
    WriteWholeFile((dir.path() / name).string(), "");
  fs::create_directory(dir.path() / "sub.tmp");
  // The pattern must match the whole name, so d.tmpx is left out, and folders match too. Names
  // come back without the folder and in no fixed order, hence the sort.
  auto names = FindFiles(dir.path().string() + "/", "*.tmp");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KVT6_Temp_1.tmp", "b.tmp", "sub.tmp"}));
}

TEST(Files, ExclusiveCreationRefusesAPlantedLink) {
  TempDir dir;
  const fs::path target = dir.path() / "victim";
  WriteWholeFile(target.string(), "precious");
  const fs::path link = dir.path() / "KVT6_Temp_7.tmp";
  fs::create_symlink(target, link);
  // An existing link at the name makes exclusive creation throw, and the link's target keeps its
  // content.
  EXPECT_THROW(CreateFileExclusive(link.string(), "evil"), FileError);
  EXPECT_EQ(ReadFileBytes(target), "precious");
  // A dangling link is not followed either.
  const fs::path dangling = dir.path() / "dangling";
  fs::create_symlink(dir.path() / "created-through-link", dangling);
  EXPECT_THROW(CreateFileExclusive(dangling.string(), "evil"), FileError);
  EXPECT_FALSE(fs::exists(dir.path() / "created-through-link"));
  // Replacing removes the link itself and creates a plain file in its place.
  ReplaceFileExclusive(link.string(), "mine");
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(link), "mine");
  EXPECT_EQ(ReadFileBytes(target), "precious");
}

TEST(Files, CopyReplacesWithoutFollowingLinks) {
  TempDir dir;
  const std::string from = (dir.path() / "from").string();
  WriteWholeFile(from, "content");
  const fs::path victim = dir.path() / "victim";
  WriteWholeFile(victim.string(), "precious");
  const fs::path to = dir.path() / "to";
  fs::create_symlink(victim, to);
  // With the first flag true, an existing destination, even a link, is refused. With it false, the
  // link is replaced by a plain file and its target stays as it was.
  EXPECT_FALSE(CopyFileA(from, to.string(), true));
  EXPECT_TRUE(CopyFileA(from, to.string(), false));
  EXPECT_EQ(ReadFileBytes(to), "content");
  EXPECT_FALSE(fs::is_symlink(to));
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  // A missing destination folder or a missing source each answer false rather than throwing.
  EXPECT_FALSE(CopyFileA(from, (dir.path() / "no" / "x").string(), false));
  EXPECT_FALSE(CopyFileA((dir.path() / "none").string(), (dir.path() / "y").string(), false));
}

TEST(Files, Folders) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(DirectoryExists(folder));
  EXPECT_EQ(ProgramPath().rfind(folder, 0), 0u);
  // XDG_CACHE_HOME is used when set, otherwise HOME/.cache; either way kelvara/ is appended with a
  // trailing slash.
  setenv("XDG_CACHE_HOME", "/some/cache", 1);
  EXPECT_EQ(CacheFolder(), "/some/cache/kelvara/");
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(CacheFolder(), "/home/u/.cache/kelvara/");
  TempDir dir;
  const std::string deep = (dir.path() / "a" / "b" / "c").string();
  CreateFolders(deep);
  EXPECT_TRUE(DirectoryExists(deep));
  // A folder that does not exist is never writable.
  EXPECT_TRUE(FolderWritable(deep));
  EXPECT_FALSE(FolderWritable((dir.path() / "none").string()));
}

// Each read starts again at offset 0 and sees the file as it is now; a file that cannot be
// opened throws with its path, and one that opens but cannot be read answers nothing.
TEST(Files, AttributeFileRereadsFromTheStart) {
  TempDir dir;
  const std::string file = (dir.path() / "temp1_input").string();
  WriteWholeFile(file, "41000\n");
  const AttributeFile attribute(file);
  char buffer[16];
  // A read returns at most the buffer's size, so a 2-byte buffer yields only "78".
  EXPECT_EQ(attribute.Read(buffer), "41000\n");
  WriteWholeFile(file, "78500\n");
  EXPECT_EQ(attribute.Read(buffer), "78500\n");
  char small[2];
  EXPECT_EQ(attribute.Read(small), "78");

  // The file is opened in the constructor, so a missing path throws there; a folder opens, but
  // reading it gives no value.
  EXPECT_THROW(AttributeFile((dir.path() / "absent").string()), FileError);
  const AttributeFile folder(dir.Sub("folder").string());
  EXPECT_EQ(folder.Read(buffer), std::nullopt);
}

}  // namespace
