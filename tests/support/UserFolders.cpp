// Which folders are the user's differs by system: linux/ and windows/ point them.

#include "support/UserFolders.h"

#include <cstdlib>

namespace {
constexpr const char* kIsolatedMarker = "KELVARA_TEST_USER_FOLDERS";
}

IsolatedUserFolders::IsolatedUserFolders() {
  if (std::getenv(kIsolatedMarker)) return;
  const TempDir& dir = dir_.emplace();
  PointAt(dir);
  setenv(kIsolatedMarker, dir.path().string().c_str(), 1);
}
