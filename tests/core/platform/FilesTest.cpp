#include "core/platform/Files.h"

#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "support/SameBytes.h"
#include "support/TempDir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// A file worth keeping and a link to it at name: what a write that follows links would destroy.
struct PlantedLink {
  PlantedLink(const TempDir& dir, const std::string& name) : victim(dir.path() / "victim"), link(dir.path() / name) {
    WriteWholeFile(victim.string(), "precious");
    fs::create_symlink(victim, link);
  }
  fs::path victim, link;
};

TEST(Files, ExistenceTests) {
  TempDir dir;
  const std::string file = (dir.path() / "f").string();
  EXPECT_FALSE(FileExists(file));
  WriteWholeFile(file, "x");
  EXPECT_TRUE(FileExists(file));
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
  const std::string bytes("a\0b\r\n\xff", 6);
  WriteWholeFile(file, bytes);
  EXPECT_TRUE(SameBytes(ReadWholeFile(file), bytes));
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
  auto names = FindFiles(dir.path().string() + "/", "*.tmp");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"KVT6_Temp_1.tmp", "b.tmp", "sub.tmp"}));
}

TEST(Files, ExclusiveCreationRefusesAPlantedLink) {
  TempDir dir;
  const auto [target, link] = PlantedLink(dir, "KVT6_Temp_7.tmp");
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
  const auto [victim, to] = PlantedLink(dir, "to");
  EXPECT_FALSE(CopyFileA(from, to.string(), true));
  EXPECT_TRUE(CopyFileA(from, to.string(), false));
  EXPECT_EQ(ReadFileBytes(to), "content");
  EXPECT_FALSE(fs::is_symlink(to));
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  EXPECT_FALSE(CopyFileA(from, (dir.path() / "no" / "x").string(), false));
  EXPECT_FALSE(CopyFileA((dir.path() / "none").string(), (dir.path() / "y").string(), false));
}

// Input that anyone may hand over: nothing blocks, and only a regular file of at most the
// given size is read.
TEST(Files, ReadingARegularFileRefusesEverythingElseWithTheReason) {
  TempDir dir;
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string exact = (dir.path() / "exact").string();
  WriteWholeFile(exact, std::string(1000, 'x'));
  const std::string over = (dir.path() / "over").string();
  WriteWholeFile(over, std::string(1001, 'x'));
  const struct {
    std::string path;
    const char* reason;  // null: read whole
  } cases[] = {
      {exact, nullptr},
      {fifo, "not a regular file"},
      {dir.path().string(), "not a regular file"},
      {over, "larger than 1000 bytes"},
      {(dir.path() / "absent").string(), "No such file or directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      EXPECT_EQ(ReadRegularFile(c.path, 1000).size(), 1000u);
      EXPECT_EQ(c.reason, nullptr);
    } catch (const FileError& error) {
      ASSERT_NE(c.reason, nullptr) << error.what();
      EXPECT_EQ(error.reason(), c.reason);
      EXPECT_EQ(error.path(), c.path);
      EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos);
    }
  }
}

TEST(Files, ReadingInPiecesTakesBoundedPieces) {
  TempDir dir;
  const std::string path = (dir.path() / "big").string();
  std::string content(1 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
  WriteWholeFile(path, content);
  std::string joined;
  std::size_t largestPiece = 0;
  ReadFileInPieces(path, [&](std::string_view piece) {
    joined += piece;
    largestPiece = std::max(largestPiece, piece.size());
  });
  EXPECT_TRUE(SameBytes(joined, content));
  EXPECT_LE(largestPiece, 65536u);
  EXPECT_THROW(ReadFileInPieces(dir.path().string(), [](std::string_view) {}), FileError);
}

// The comparing write leaves what the plain one leaves, in one piece or many; a difference can
// only come from the machine, so the pass's test injects one (see the checked results' tests).
TEST(Files, AComparingWriteReplacesLikeThePlainOneAndFindsNoDifferenceInSoundBytes) {
  TempDir dir;
  const auto [target, link] = PlantedLink(dir, "KVT6_Temp_8.tmp");
  for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(256 * 1024), std::size_t(700 * 1024)}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 13 + i / 251);
    EXPECT_EQ(ReplaceFileExclusiveComparing(link.string(), bytes), std::nullopt);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_TRUE(SameBytes(ReadFileBytes(link), bytes));
  }
  EXPECT_EQ(ReadFileBytes(target), "precious");
  EXPECT_THROW(ReplaceFileExclusiveComparing((dir.path() / "no" / "such").string(), "x"), FileError);
}

// The file at the path is replaced whole or not at all, and a link there is replaced itself.
TEST(Files, AtomicReplaceNeverFollowsALinkAndNeverLeavesHalfAFile) {
  TempDir dir;
  const auto [victim, link] = PlantedLink(dir, "link");
  const fs::path dangling = dir.path() / "dangling";
  fs::create_symlink(dir.path() / "created-through-link", dangling);
  for (const fs::path& path : {link, dangling}) {
    ReplaceFileAtomically(path.string(), "mine");
    EXPECT_FALSE(fs::is_symlink(path)) << path;
    EXPECT_EQ(ReadFileBytes(path), "mine");
  }
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  EXPECT_FALSE(fs::exists(dir.path() / "created-through-link"));

  // A write that fails half-way (here at a file-size limit) leaves the former file whole.
  const std::string target = (dir.path() / "target").string();
  ReplaceFileAtomically(target, "former");
  const auto entriesBefore = std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator());
  struct sigaction ignore {}, before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &before), 0);
  rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  try {
    ReplaceFileAtomically(target, std::string(100000, 'n'));
    ADD_FAILURE() << "no error";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), target);
    EXPECT_EQ(error.error(), EFBIG);
  }
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
  ASSERT_EQ(::sigaction(SIGXFSZ, &before, nullptr), 0);
  EXPECT_EQ(ReadFileBytes(target), "former");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), entriesBefore);

  EXPECT_THROW(ReplaceFileAtomically(dir.path().string(), "x"), FileError);  // a folder
  EXPECT_THROW(ReplaceFileAtomically((dir.path() / "no" / "x").string(), "x"), FileError);
}

TEST(Files, TheProgramFileIsKnownByDeviceAndInode) {
  TempDir dir;
  EXPECT_TRUE(IsProgramFile(ProgramPath()));
  const fs::path link = dir.path() / "program-link";
  fs::create_symlink(ProgramPath(), link);
  EXPECT_FALSE(IsProgramFile(link.string()));  // the link itself is another file
  const fs::path copy = dir.path() / "program-copy";
  fs::copy_file(ProgramPath(), copy);
  EXPECT_FALSE(IsProgramFile(copy.string()));
  // A second name of the same file, where the temporary folder is on the program's disk.
  const fs::path second = dir.path() / "program-name";
  std::error_code otherDisk;
  fs::create_hard_link(ProgramPath(), second, otherDisk);
  if (!otherDisk) {
    EXPECT_TRUE(IsProgramFile(second.string()));
  }
  EXPECT_FALSE(IsProgramFile((dir.path() / "absent").string()));
}

TEST(Files, HomeFolderComesFromHomeElseFromThePasswordDatabase) {
  const passwd* account = ::getpwuid(::geteuid());
  ASSERT_NE(account, nullptr);
  std::string accountHome = account->pw_dir;
  if (!accountHome.ends_with('/')) accountHome += '/';
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(HomeFolder(), "/home/u/");
  for (const char* unusable : {"", "relative/home"}) {
    setenv("HOME", unusable, 1);
    EXPECT_EQ(HomeFolder(), accountHome) << unusable;
  }
  unsetenv("HOME");
  EXPECT_EQ(HomeFolder(), accountHome);
  setenv("HOME", home.c_str(), 1);
}

TEST(Files, Folders) {
  const std::string folder = ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(DirectoryExists(folder));
  EXPECT_EQ(ProgramPath().rfind(folder, 0), 0u);
  setenv("XDG_CACHE_HOME", "/some/cache", 1);
  EXPECT_EQ(CacheFolder(), "/some/cache/kelvara/");
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(CacheFolder(), "/home/u/.cache/kelvara/");
  TempDir dir;
  const std::string deep = (dir.path() / "a" / "b" / "c").string();
  CreateFolders(deep);
  EXPECT_TRUE(DirectoryExists(deep));
  EXPECT_TRUE(FolderWritable(deep));
  EXPECT_FALSE(FolderWritable((dir.path() / "none").string()));
}

// The one rule of the user's folders without any home (no HOME, no entry in the password
// database): XdgFolder gives none, and the program's own folders go under the temporary folder.
std::optional<std::string> Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

TEST(Files, WithoutAnyHomeTheProgramsFoldersAreTemporary) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can become an account that has no entry";
  uid_t stranger = 54321;
  while (::getpwuid(stranger)) ++stranger;
  EXPECT_EXIT(
      {
        unsetenv("HOME");
        unsetenv("XDG_STATE_HOME");
        unsetenv("XDG_CACHE_HOME");
        unsetenv("XDG_DATA_HOME");
        setenv("TMPDIR", "/some/temp", 1);
        if (::setuid(stranger) != 0) std::_Exit(9);
        const bool none = XdgFolder("XDG_DATA_HOME", ".local/share").empty();
        const bool temporary = StateFolder() == "/some/temp/.local/state/kelvara/" &&
                               CacheFolder() == "/some/temp/.cache/kelvara/";
        std::_Exit(none && temporary ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  const std::optional<std::string> data = Variable("XDG_DATA_HOME");
  setenv("XDG_DATA_HOME", "/some/data", 1);
  EXPECT_EQ(XdgFolder("XDG_DATA_HOME", ".local/share"), "/some/data/");
  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: the default below the home
  EXPECT_EQ(XdgFolder("XDG_DATA_HOME", ".local/share"), HomeFolder() + ".local/share/");
  if (data) setenv("XDG_DATA_HOME", data->c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

// Each read starts again at offset 0 and sees the file as it is now; a file that cannot be
// opened throws with its path, and one that opens but cannot be read answers nothing.
TEST(Files, AttributeFileRereadsFromTheStart) {
  TempDir dir;
  const std::string file = (dir.path() / "temp1_input").string();
  WriteWholeFile(file, "41000\n");
  const AttributeFile attribute(file);
  char buffer[16];
  EXPECT_EQ(attribute.Read(buffer), "41000\n");
  WriteWholeFile(file, "78500\n");
  EXPECT_EQ(attribute.Read(buffer), "78500\n");
  char small[2];
  EXPECT_EQ(attribute.Read(small), "78");

  EXPECT_THROW(AttributeFile((dir.path() / "absent").string()), FileError);
  const AttributeFile folder(dir.Sub("folder").string());
  EXPECT_EQ(folder.Read(buffer), std::nullopt);
}

}  // namespace
