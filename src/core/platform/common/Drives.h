#pragma once
// The published drive table, alike on every system: each system's Drives.cpp says how a table
// is built from its own drives and from the variable KELVARA_DRIVES.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/common/DrivesVariable.h"

namespace platform::common {

// One immutable build of the table. Queries take the current one whole, without a lock, so
// that no worker ever holds a lock here (a fault inside a lock holder would leave it held).
struct DriveSnapshot {
  std::optional<std::string> builtFrom;  // the variable's value the table was built from
  DriveTableLetters table{};
  // Folders of the network file systems with a trailing separator: the remote letters, and the
  // network mounts of a system that has a mount table. The drive of the current folder is remote
  // inside them.
  std::vector<std::string> remoteFolders;
};

// Of each system's Drives.cpp: the table for the variable's value (null when it is unset), with
// the folders of the system's network mounts; the remote letters are added here.
DriveSnapshot BuildDriveSnapshot(const char* variable);

// The current snapshot; built again when the variable's value is not the one it was built from.
std::shared_ptr<const DriveSnapshot> CurrentDriveSnapshot();

// The letter's entry in s, or null when the letter has no file system.
const DriveEntry* EntryOf(const DriveSnapshot& s, char letter);

// The table a value of the variable gives; nothing when it is malformed, said on standard error
// with the drives used instead (systemDrives names them).
std::optional<DriveTableLetters> VariableTable(const std::string& value, const char* systemDrives);

}  // namespace platform::common
