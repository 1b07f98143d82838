#include "core/sysinfo/AppVerInfo.h"

#include <cstdio>
#include <optional>

#include "core/platform/Files.h"
#include "core/sysinfo/VersionRecord.h"

namespace {

std::optional<std::string> ReadVersionRecord(const std::string& path) {
  try {
    return FindVersionRecord(platform::ReadWholeFile(path));
  } catch (const platform::FileError&) {
    return std::nullopt;
  }
}

// GetFileVersionInfoA: the record payload of a file; nothing when the file has none or
// cannot be read. The running program's own record is read once: the caption, the journal and
// the About window each ask for it, and the program's file is large (tens of MB with its
// debugging information).
std::optional<std::string> GetFileVersionInfo(const std::string& path) {
  static const std::string programPath = platform::ProgramPath();
  if (path != programPath) return ReadVersionRecord(path);
  static const std::optional<std::string> programRecord = ReadVersionRecord(programPath);
  return programRecord;
}

// A string value up to its terminating zero byte.
std::string ZeroTerminated(std::string_view value) { return std::string(value.substr(0, value.find('\0'))); }

}  // namespace

TAppVerInfo::TAppVerInfo() : fileName_(platform::ProgramPath()) {
  if (const auto record = GetFileVersionInfo(fileName_)) ReadTranslation(*record);
}

void TAppVerInfo::ReadVersionInfo(const std::string& path) {
  fileName_ = path;
  const auto record = GetFileVersionInfo(fileName_);
  if (!record) return;
  // The translation comes from the same bytes as the values: the file is read once.
  ReadTranslation(*record);
  companyName_ = QueryValue(*record, "CompanyName");
  fileDescription_ = QueryValue(*record, "FileDescription");
  fileVersion_ = QueryValue(*record, "FileVersion");
  legalCopyright_ = QueryValue(*record, "LegalCopyright");
  originalFilename_ = QueryValue(*record, "OriginalFilename");
  comments_ = QueryValue(*record, "Comments");
}

// Only the first entry of the translation table counts; without a table the translation
// stays what it was.
void TAppVerInfo::ReadTranslation(const std::string& record) {
  const auto table = VerQueryValue(record, "\\VarFileInfo\\Translation");
  if (!table || table->size() < 4) return;
  auto byte = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>((*table)[i])); };
  const unsigned language = byte(0) | byte(1) << 8;
  const unsigned codePage = byte(2) | byte(3) << 8;
  char text[9];
  (void)std::snprintf(text, sizeof text, "%04X%04X", language, codePage);
  translation_ = text;
}

std::string TAppVerInfo::QueryValue(const std::string& record, const std::string& name) const {
  const auto value = VerQueryValue(record, "\\StringFileInfo\\" + translation_ + "\\" + name);
  return value && !value->empty() ? ZeroTerminated(*value) : std::string();
}

bool DirectoryExists(const std::string& path) { return platform::DirectoryExists(path); }
