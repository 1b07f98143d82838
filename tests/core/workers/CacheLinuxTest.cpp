// Where the cache test puts its first file when the program's folder is no place for it: the
// XDG cache folder, by the rules of an installed Linux program.

#include <unistd.h>

#include "WorkerFixture.h"
#include "core/workers/Cache.h"
#include "core/workers/TempFileName.h"

namespace fs = std::filesystem;

namespace {

class CacheFolder : public WorkerTest {};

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

}  // namespace
