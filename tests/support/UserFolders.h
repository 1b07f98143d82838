#pragma once
// Points HOME and the XDG folders of the test process (on Windows %USERPROFILE%, %APPDATA% and
// %LOCALAPPDATA%) at a temporary folder for as long as the object lives, so that nothing a test drives (the file dialog's settings, the desktop
// association, the cache test's fallback folder) writes into the user's own folders; and the
// device tree (KELVARA_DEVICE_ROOT), the sensors' sysfs (KELVARA_SYSFS) and the kernel log
// (KELVARA_KMSG) at empty ones, so that no test reaches a real drive or depends on the machine's
// sensors or machine checks.

#include <optional>

#include "support/TempDir.h"

// The environment variable of the folder that holds the program's cache folder: XDG_CACHE_HOME
// (which holds "kelvara"), LOCALAPPDATA on Windows (which holds "Kelvara"; Windows compares
// names without case).
extern const char* const kCacheHomeVariable;
// The same for the folder that holds the journal: XDG_STATE_HOME, LOCALAPPDATA on Windows.
extern const char* const kStateHomeVariable;

class IsolatedUserFolders {
 public:
  IsolatedUserFolders();

 private:
  // Points the variables of the user's folders (and of the machine's trees the platform layer
  // reads) at sub-folders of dir.
  static void PointAt(const TempDir& dir);

  // Empty in a child that a test started from an isolated process (a death test re-running
  // the program, say): it inherits the folders of its parent, which also removes them.
  std::optional<TempDir> dir_;
};
