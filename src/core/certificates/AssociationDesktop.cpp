#include "core/certificates/Association.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include "core/certificates/MimePackage.h"
#include "core/platform/Files.h"
#include "core/platform/Process.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMimePackageName = "kelvara-certificate.xml";
constexpr const char* kDefaultsSection = "[Default Applications]";

// The folder of the desktop's entries. Without a home folder there is none the desktop reads
// (a folder elsewhere would hold entries nobody finds): that is an error.
fs::path DesktopFolder(const char* variable, const char* belowHome) {
  const std::string folder = platform::XdgFolder(variable, belowHome);
  if (folder.empty())
    throw AssociationError(std::string("Failed to set data for '~/") + belowHome +
                           "': no home folder is known ($HOME is not set and the account has "
                           "none in the password database)");
  return fs::path(folder);
}

fs::path DataHome() { return DesktopFolder("XDG_DATA_HOME", ".local/share"); }
fs::path ConfigHome() { return DesktopFolder("XDG_CONFIG_HOME", ".config"); }

[[noreturn]] void FailToSet(const fs::path& entry) {
  throw AssociationError("Failed to set data for '" + entry.string() + "'");
}

void WriteEntry(const fs::path& path, const std::string& text) {
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) FailToSet(path);
}

// The current text of an entry, empty when it does not exist yet. An entry that exists but
// cannot be read counts as one that cannot be set: rewriting it from nothing would drop what
// other programs keep in it.
std::string ReadEntry(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(path, error)) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  if (in) text << in.rdbuf();
  if (!in || in.bad()) FailToSet(path);
  return text.str();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool IsSectionHeader(const std::string& line) { return !line.empty() && line.front() == '['; }

bool IsOurDefault(const std::string& line) {
  return line.rfind(std::string(association::kMimeType) + "=", 0) == 0;
}

// mimeapps.list with our type's default set to our entry, every other line kept as it was.
std::string WithOurDefault(const std::string& current) {
  std::vector<std::string> lines = SplitLines(current);
  const std::string ours = std::string(association::kMimeType) + "=" + association::kDesktopFileName;
  bool inDefaults = false;
  for (auto line = lines.begin(); line != lines.end(); ++line) {
    if (IsSectionHeader(*line)) {
      if (inDefaults) {  // our section ends without our line: add it after its last entry
        while (line != lines.begin() && std::prev(line)->empty()) --line;
        lines.insert(line, ours);
        return JoinLines(lines);
      }
      inDefaults = (*line == kDefaultsSection);
    } else if (inDefaults && IsOurDefault(*line)) {
      *line = ours;
      return JoinLines(lines);
    }
  }
  if (!inDefaults) lines.push_back(kDefaultsSection);
  lines.push_back(ours);
  return JoinLines(lines);
}

// mimeapps.list without our default line, and without the defaults section when that line was
// all it held; other programs' lines stay.
std::string WithoutOurDefault(const std::string& current) {
  const std::string ours = std::string(association::kMimeType) + "=" + association::kDesktopFileName;
  std::vector<std::string> kept;
  for (const std::string& line : SplitLines(current))
    if (line != ours) kept.push_back(line);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i] != kDefaultsSection) continue;
    std::size_t next = i + 1;
    while (next < kept.size() && kept[next].empty()) ++next;
    if (next == kept.size() || IsSectionHeader(kept[next])) kept.erase(kept.begin() + i);
    break;
  }
  return JoinLines(kept);
}

// Takes our default out of mimeapps.list, and the file with it when nothing else is left; a
// list without our default is left alone.
void RemoveOurDefault(const fs::path& list) {
  std::string current;
  try {
    current = ReadEntry(list);
  } catch (const AssociationError&) {
    return;
  }
  const std::string kept = WithoutOurDefault(current);
  if (kept == current) return;
  std::error_code ignored;
  if (kept.find_first_not_of(" \t\n") == std::string::npos) {
    (void)fs::remove(list, ignored);
    return;
  }
  std::ofstream out(list, std::ios::binary | std::ios::trunc);
  out << kept;
}

std::string DesktopEntry(const std::string& programPath) {
  return std::string(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Kelvara Certificate Viewer\n"
             "Comment=Verify and show a stability certificate\n"
             "Icon=kelvara\n"
             "Exec=") +
         association::ExecLine(programPath) +
         "\n"
         "MimeType=" +
         association::kMimeType +
         ";\n"
         "NoDisplay=true\n"
         "Terminal=false\n";
}

// Tells the desktop about the changed files, when its tools are installed.
void RefreshDesktopDatabases() {
  (void)platform::RunIfInstalled("update-mime-database", {(DataHome() / "mime").string()});
  (void)platform::RunIfInstalled("update-desktop-database",
                                 {(DataHome() / "applications").string()});
}

}  // namespace

namespace association {

std::string MimePackagePath() { return (DataHome() / "mime" / "packages" / kMimePackageName).string(); }
std::string DesktopEntryPath() { return (DataHome() / "applications" / kDesktopFileName).string(); }
std::string MimeAppsListPath() { return (ConfigHome() / "mimeapps.list").string(); }

std::string ExecLine(const std::string& programPath) {
  // Inside the quotes, ", `, $ and \ are escaped with a backslash; the desktop file's string
  // syntax then doubles every backslash, and a literal % is written %%.
  std::string quoted = "\"";
  for (char c : programPath) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += "\\\\";
    else if (c == '%') value += "%%";
    else value += c;
  }
  return value + " %f";
}

}  // namespace association

void SetCertificateAssociation(const std::string& programPath) {
  WriteEntry(association::MimePackagePath(), kMimePackageXml);
  WriteEntry(association::DesktopEntryPath(), DesktopEntry(programPath));
  const fs::path list = association::MimeAppsListPath();
  WriteEntry(list, WithOurDefault(ReadEntry(list)));
  RefreshDesktopDatabases();
}

void RemoveCertificateAssociation() {
  try {
    // Without a home folder there is no association to remove.
    (void)DataHome();
    (void)ConfigHome();
  } catch (const AssociationError&) {
    return;
  }
  std::error_code ignored;
  const bool hadPackage = fs::remove(association::MimePackagePath(), ignored);
  const bool hadEntry = fs::remove(association::DesktopEntryPath(), ignored);
  RemoveOurDefault(association::MimeAppsListPath());
  if (hadPackage || hadEntry) RefreshDesktopDatabases();
}
