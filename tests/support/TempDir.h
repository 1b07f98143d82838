#pragma once
// A temporary folder that lives as long as the object, and the drive table aimed into it.

#include <filesystem>
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Creates (if needed) and returns a sub-folder.
  std::filesystem::path Sub(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// The bytes of a file, read without the program's own file layer; empty when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

// Points KELVARA_DRIVES at sub-folders of dir: drive c (fixed) always; extra adds more
// entries in the variable's own syntax with relative folder names, e.g. "d=d:cdrom".
// Returns the value that was set.
std::string AimDrivesAt(const TempDir& dir, const std::string& extra = "");
