/*
 * Builds the drive table once and shares it between threads without a lock. CurrentDriveSnapshot
 * keeps one immutable snapshot in an atomic shared pointer, tagged with the KELVARA_DRIVES value
 * it was built from. It builds a new one when that value changes or after ReloadDriveTable has
 * cleared it. Every query takes one snapshot whole and reads only that one.
 */
#include "core/platform/common/Drives.h"

#include <atomic>
#include <cstdlib>
#include <iostream>

namespace platform {

using namespace common;

namespace {

// Null until the first query and after ReloadDriveTable.
std::atomic<std::shared_ptr<const DriveSnapshot>> published;

// Records which variable value the table came from, then appends each remote letter's root to the
// mount folders the system's BuildDriveSnapshot already listed.
DriveSnapshot Build(const char* variable) {
  DriveSnapshot s = BuildDriveSnapshot(variable);
  if (variable) s.builtFrom = std::string(variable);
  for (const DriveEntry& e : s.table)
    if (e.type == DRIVE_REMOTE) s.remoteFolders.push_back(e.root);
  return s;
}

}  // namespace

std::shared_ptr<const DriveSnapshot> common::CurrentDriveSnapshot() {
  const char* variable = std::getenv("KELVARA_DRIVES");
  std::shared_ptr<const DriveSnapshot> s = published.load(std::memory_order_acquire);
  // A set variable must equal builtFrom, and an unset one needs a snapshot built without it. Two
  // threads may both rebuild at once; the last store wins, and each caller still gets a complete
  // snapshot.
  if (s && (variable ? s->builtFrom && *s->builtFrom == variable : !s->builtFrom)) return s;
  s = std::make_shared<const DriveSnapshot>(Build(variable));
  published.store(s, std::memory_order_release);
  return s;
}

const DriveEntry* common::EntryOf(const DriveSnapshot& s, char letter) {
  const int index = DriveLetterIndex(letter);
  if (index < 0 || s.table[index].type == DRIVE_NO_ROOT_DIR) return nullptr;
  return &s.table[index];
}

std::optional<DriveTableLetters> common::VariableTable(const std::string& value, const char* systemDrives) {
  std::string why;
  std::optional<DriveTableLetters> table = ParseDrivesVariable(value, why);
  // Only reports the problem. Returning nothing leaves the caller to use the system's own drives.
  if (!table)
    std::cerr << "kelvara: KELVARA_DRIVES is malformed (" << why << "); using the drives of " << systemDrives
              << "\n";
  return table;
}

std::array<DriveEntry, 26> DriveTable() { return CurrentDriveSnapshot()->table; }

// The next query builds again even if the variable is unchanged. Snapshots already taken stay
// alive through their shared pointers.
void ReloadDriveTable() { published.store(nullptr, std::memory_order_release); }

unsigned GetDriveTypeA(char letter) {
  const int index = DriveLetterIndex(letter);
  // A character that is not a letter is answered without building a snapshot.
  if (index < 0) return DRIVE_NO_ROOT_DIR;
  return CurrentDriveSnapshot()->table[index].type;
}

std::string DriveRoot(char letter) {
  const auto s = CurrentDriveSnapshot();
  const DriveEntry* e = EntryOf(*s, letter);
  return e ? e->root : std::string();
}

}  // namespace platform
