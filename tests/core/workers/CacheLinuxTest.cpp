// Where the cache test puts its first file when the program's folder is no place for it (the
// XDG cache folder, by the rules of an installed Linux program), the bytes it writes (counted by
// the kernel in /proc/self/io), and links planted under its names.

#include <unistd.h>

#include "WorkerFixture.h"
#include "core/workers/Cache.h"
#include "core/workers/TempFileName.h"

namespace fs = std::filesystem;

namespace {

class CacheFolder : public WorkerTest {};
class CacheFiles : public WorkerTest {};

// An installed program's folder is no place for the first file, even for root who may write
// there: a folder under /usr or /opt, or one another user owns, gives way to the cache folder.
TEST_F(CacheFolder, TheFirstFileOfAnInstalledProgramGoesToTheCacheFolder) {
  const std::string name = workers::TempFileName(17);
  const std::string cache = (dir.path() / "cache" / "kelvara" / name).string();
  const fs::path foreign = dir.Sub("foreign");
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }
  const fs::path notOwned = ::geteuid() == 0 ? foreign : fs::path("/tmp");  // root owns /tmp
  for (const fs::path& program : {fs::path("/usr/bin"), fs::path("/opt/kelvara/bin"), notOwned}) {
    platform::OverrideProgramFolder(program.string());
    EXPECT_EQ(TCache::FirstFile(17), cache) << program;
  }
  platform::OverrideProgramFolder((dir.path() / "program").string());
  EXPECT_EQ(TCache::FirstFile(17), (dir.path() / "program" / name).string()) << "the user's own folder";
}

TEST_F(CacheFolder, AnUnwritableProgramFolderUsesTheCacheFolder) {
  platform::OverrideProgramFolder((dir.path() / "no" / "program").string());
  EXPECT_EQ(TCache::FirstFile(5), (dir.path() / "cache" / "kelvara" / workers::TempFileName(5)).string());
  RunOnePass<TCache>();
  EXPECT_TRUE(host.Faults().empty());
  EXPECT_EQ(host.Changes().size(), 1u);
  EXPECT_TRUE(fs::is_directory(dir.path() / "cache" / "kelvara"));
  EXPECT_EQ(CountTemp(dir.path() / "cache" / "kelvara"), 0);
}

TEST_F(CacheFiles, OnePassMixesGrowsAndLeavesNoFileBehind) {
  const std::uint64_t before = BytesWrittenByThisProcess();
  RunOnePass<TCache>();
  const std::uint64_t written = BytesWrittenByThisProcess() - before;
  ASSERT_EQ(host.Changes().size(), 1u);
  EXPECT_GT(std::stod(host.Field(2)), 0.0);
  EXPECT_TRUE(host.Faults().empty());
  // The last MixStep and StringGrowth left what their steps give for the r they drew.
  const TCache::MixResults mix = TCache::LastMix();
  const TCache::MixState expected = TCache::Mix(mix.r, std::atomic<bool>{false});
  EXPECT_EQ(mix.a, expected.a);
  EXPECT_EQ(mix.d, expected.d);
  EXPECT_DOUBLE_EQ(mix.Y, expected.Y);
  const TCache::GrowthResults growth = TCache::LastGrowth();
  EXPECT_EQ(growth.sizeB, TCache::Grow(growth.r, std::atomic<bool>{false}).second.size());
  // Three round trips, each writing its 48 lines (two to five bytes and CR LF) to F1 and copying
  // them to F2: more than F1 alone could be (3 * 48 * 7 bytes).
  EXPECT_GE(written, 6u * 48 * 4);
  EXPECT_EQ(CountTemp(dir.path() / "program"), 0);
  EXPECT_EQ(CountTemp(dir.path() / "c"), 0);
}

TEST_F(CacheFiles, ExistingFilesAreReplacedAndLinksNotFollowed) {
  checkNothingLeft = false;
  const fs::path program = dir.path() / "program", root = dir.path() / "c";
  const fs::path victim = dir.path() / "victim";
  platform::WriteWholeFile(victim.string(), "precious");
  for (int r = 0; r < 1000; ++r) {
    const std::string name = workers::TempFileName(std::uint32_t(r));
    platform::WriteWholeFile((program / name).string(), "old");
    fs::create_symlink(victim, root / name);  // planted by "another user"
  }
  TCache::FileRoundTrip();
  EXPECT_EQ(CountTemp(program), 999);  // the one of this round trip was deleted before the write
  EXPECT_EQ(CountTemp(root), 999);
  EXPECT_EQ(ReadFileBytes(victim), "precious");
  for (const auto& e : fs::directory_iterator(program)) fs::remove(e.path());
  for (const auto& e : fs::directory_iterator(root)) fs::remove(e.path());
}

}  // namespace
