/*
 * Reads the KELVARA_DRIVES text into a 26-letter drive table. The text is a list of
 * "letter=folder:type" entries separated by ';'. Parsing stops at the first bad entry and gives
 * the reason in why. GetDriveTypeA also accepts a root path such as "C:\" and passes its letter on
 * to the letter query.
 */
#include "core/platform/common/DrivesVariable.h"

#include <map>
#include <sstream>

#include "core/platform/common/PathText.h"

namespace platform {

using namespace common;

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Type names ignore case, so "CDROM" and "cdrom" both give DRIVE_CDROM. Any other name gives
// nothing.
std::optional<unsigned> TypeByName(std::string name) {
  for (char& c : name) c = AsciiLower(c);
  static const std::map<std::string, unsigned> names = {
      {"unknown", DRIVE_UNKNOWN}, {"removable", DRIVE_REMOVABLE}, {"fixed", DRIVE_FIXED},
      {"remote", DRIVE_REMOTE},   {"cdrom", DRIVE_CDROM},         {"ramdisk", DRIVE_RAMDISK},
  };
  const auto it = names.find(name);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

}  // namespace

// Letters of either case map to 0..25 ('D' gives 3). Anything else gives -1.
int common::DriveLetterIndex(char letter) {
  const char c = AsciiLower(letter);
  if (c < 'a' || c > 'z') return -1;
  return c - 'a';
}

std::optional<DriveTableLetters> common::ParseDrivesVariable(const std::string& value, std::string& why) {
  DriveTableLetters table{};
  bool any = false;
  std::istringstream entries(value);
  for (std::string entry; std::getline(entries, entry, ';');) {
    if (entry.empty()) continue;  // tolerate "a;;b" and a trailing ';'
    const auto eq = entry.find('=');
    // rfind takes the last ':' so the folder may itself contain colons. "d=/mnt/a:b:fixed" gives
    // folder "/mnt/a:b" and type "fixed".
    const auto colon = entry.rfind(':');
    // The '=' must be the second character, so the drive letter is exactly one character.
    if (eq == std::string::npos || eq != 1) {
      why = "entry \"" + entry + "\" does not start with a drive letter and '='";
      return std::nullopt;
    }
    const int index = DriveLetterIndex(entry[0]);
    if (index < 0) {
      why = "entry \"" + entry + "\" does not name a drive letter a to z";
      return std::nullopt;
    }
    if (colon == std::string::npos || colon < eq) {
      why = "entry \"" + entry + "\" has no ':type' after its folder";
      return std::nullopt;
    }
    const std::string folder = entry.substr(eq + 1, colon - eq - 1);
    const std::string typeName = entry.substr(colon + 1);
    if (!AbsoluteFolder(folder)) {
      why = "entry \"" + entry + "\" needs an absolute folder";
      return std::nullopt;
    }
    const auto type = TypeByName(typeName);
    if (!type) {
      why = "entry \"" + entry + "\" has the unknown type \"" + typeName +
            "\" (fixed, removable, cdrom, remote, ramdisk or unknown)";
      return std::nullopt;
    }
    // A letter whose slot an earlier entry already filled is refused rather than overwritten.
    if (table[index].type != DRIVE_NO_ROOT_DIR) {
      why = "entry \"" + entry + "\" names its drive letter a second time";
      return std::nullopt;
    }
    table[index].type = *type;
    // root gets a trailing separator, while mountPoint keeps the folder as it was written.
    table[index].root = WithSeparator(folder);
    table[index].mountPoint = folder;
    any = true;
  }
  // A text with no entries at all, such as one made only of ';', is refused too.
  if (!any) {
    why = "it names no drive";
    return std::nullopt;
  }
  return table;
}

unsigned GetDriveTypeA(const std::string& rootPath) {
  // Only "X:", "X:\" and "X:/" are accepted. "c:\x" is four characters long and so gives
  // DRIVE_NO_ROOT_DIR.
  if (rootPath.size() < 2 || rootPath[1] != ':') return DRIVE_NO_ROOT_DIR;
  if (rootPath.size() > 3 || (rootPath.size() == 3 && rootPath[2] != '\\' && rootPath[2] != '/'))
    return DRIVE_NO_ROOT_DIR;
  return GetDriveTypeA(rootPath[0]);
}

}  // namespace platform
