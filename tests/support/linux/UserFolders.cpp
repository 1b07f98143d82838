#include "support/UserFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

const char* const kStateHomeVariable = "XDG_STATE_HOME";
const char* const kCacheHomeVariable = "XDG_CACHE_HOME";

void IsolatedUserFolders::PointAt(const TempDir& dir) {
  const auto point = [&dir](const char* variable, const char* folder) {
    setenv(variable, dir.Sub(folder).c_str(), 1);
  };
  point("HOME", "home");
  point("XDG_CONFIG_HOME", "home/.config");
  point("XDG_DATA_HOME", "home/.local/share");
  point("XDG_CACHE_HOME", "home/.cache");
  point("XDG_STATE_HOME", "home/.local/state");
  point("XDG_RUNTIME_DIR", "runtime");
  // An empty stand-in for the device tree: no optical drive, no sound card.
  point("KELVARA_DEVICE_ROOT", "devices");
  // And an empty sysfs for the sensors: a machine without any, unless a test gives a fake tree.
  point("KELVARA_SYSFS", "sysfs");
  // And an empty kernel log: no machine check, whatever the machine's own log holds.
  setenv("KELVARA_KMSG", (dir.path() / "kmsg").c_str(), 1);
  std::ofstream(dir.path() / "kmsg").flush();
  // The runtime folder must be private to its owner, or Qt refuses it and falls back to /tmp.
  std::filesystem::permissions(dir.path() / "runtime", std::filesystem::perms::owner_all);
}
