#include "support/UserFolders.h"

#include <cstdlib>

const char* const kStateHomeVariable = "LOCALAPPDATA";
const char* const kCacheHomeVariable = "LOCALAPPDATA";

// The platform layer reads no device tree, sysfs or kernel log on Windows: the user's folders
// are all there is to point.
void IsolatedUserFolders::PointAt(const TempDir& dir) {
  const auto point = [&dir](const char* variable, const char* folder) {
    setenv(variable, dir.Sub(folder).string().c_str(), 1);
  };
  point("USERPROFILE", "home");
  point("APPDATA", "home/AppData/Roaming");
  point("LOCALAPPDATA", "home/AppData/Local");
}
