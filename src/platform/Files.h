#pragma once
// Files and folders: the existence tests, delete, folder search, whole-file write and read,
// copy, exclusive creation, and the program's own folders.
//
// Paths are byte strings (std::string). Folders returned here end in '/', so that a
// "folder + name" path is written folder + name. Operations whose failure callers absorb return
// a bool; operations whose failure must reach the user throw FileError, whose
// what() names the operation, the path and the reason.

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class FileError : public std::runtime_error {
 public:
  FileError(const std::string& operation, const std::string& path, int error);
  const std::string& path() const { return path_; }
  int error() const { return error_; }  // errno value
 private:
  std::string path_;
  int error_;
};

// True when path names an existing file that is not a folder (a link counts as what it points to).
bool FileExists(const std::string& path);
// True when path names an existing folder.
bool DirectoryExists(const std::string& path);
// Deletes a file (never a folder; a link itself, never its target). False on failure.
bool DeleteFileA(const std::string& path);

// Names (not paths) of the entries of folder that match pattern ("*.tmp", shell wild cards,
// case-sensitive), in the order the folder gives them, "." and ".." left out, any kind of entry.
// Throws FileError when the folder cannot be read.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern);

// Creates or replaces path and writes bytes (O_CREAT|O_TRUNC, mode 0666 less the umask).
// Throws FileError.
void WriteWholeFile(const std::string& path, std::string_view bytes);

// Creates path, which must not exist, with O_CREAT|O_EXCL|O_NOFOLLOW and writes bytes: a file
// or link that another user planted under the name is never followed or written through.
// For folders others may write. Throws FileError (EEXIST when the name is taken).
void CreateFileExclusive(const std::string& path, std::string_view bytes, unsigned mode = 0600);

// Deletes whatever entry has the name (not following a link), then CreateFileExclusive.
void ReplaceFileExclusive(const std::string& path, std::string_view bytes, unsigned mode = 0600);

// The whole content of a file. Throws FileError.
std::string ReadWholeFile(const std::string& path);

// A small file read again and again from its start, such as a kernel attribute under /sys:
// opened once, then each read is a single pread at offset 0, for which the kernel renders the
// value afresh. Saves the path lookup of an open on every sample.
class AttributeFile {
 public:
  // Opens path for reading. Throws FileError.
  explicit AttributeFile(const std::string& path);
  ~AttributeFile();
  AttributeFile(AttributeFile&& other) noexcept;
  AttributeFile& operator=(AttributeFile&& other) noexcept;
  AttributeFile(const AttributeFile&) = delete;
  AttributeFile& operator=(const AttributeFile&) = delete;

  // The file's bytes from its start, up to the buffer's size; nothing when the read fails.
  std::optional<std::string_view> Read(std::span<char> buffer) const;

 private:
  int fd_;
};

// CopyFileA: copies from to to. With failIfExists false an existing target is replaced: its
// name is deleted first and the copy created exclusively (never through a planted link).
// False on any failure; never throws.
bool CopyFileA(const std::string& from, const std::string& to, bool failIfExists);

// True when the process may create files in folder.
bool FolderWritable(const std::string& folder);

// Creates folder and its missing parents (mode 0700 for the new ones). Throws FileError.
void CreateFolders(const std::string& folder);

// The folder of the program file (/proc/self/exe), with a trailing '/'.
std::string ProgramFolder();
// Test seam: makes ProgramFolder() answer folder (a trailing '/' is added); empty = the real one.
void OverrideProgramFolder(const std::string& folder);
// The program's full path (/proc/self/exe resolved).
std::string ProgramPath();

// $XDG_CACHE_HOME/kelvara/ (default ~/.cache/kelvara/), with a trailing '/'; not created here.
std::string CacheFolder();
// $XDG_STATE_HOME/kelvara/ (default ~/.local/state/kelvara/), with a trailing '/'; not created here.
std::string StateFolder();

// Renames from to to, replacing to. Throws FileError naming from.
void RenameFile(const std::string& from, const std::string& to);

// Writes bytes to a new file beside path and renames it over path, so that a reader sees the
// old content or the new, never a part. Throws FileError.
void ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// A file that only grows, for records that must survive a power loss: every Append is one
// write followed by fdatasync. Opened (and created, mode 0600) with O_APPEND.
class DurableAppendFile {
 public:
  // Throws FileError when the file cannot be opened.
  explicit DurableAppendFile(const std::string& path);
  ~DurableAppendFile();
  DurableAppendFile(const DurableAppendFile&) = delete;
  DurableAppendFile& operator=(const DurableAppendFile&) = delete;

  // Throws FileError when the write or the flush fails or writes less than bytes.
  void Append(std::string_view bytes);
  // The file's size now.
  std::uint64_t Size() const;
  // The last byte of the file, or '\n' when it is empty (so that a torn line can be closed).
  char LastByte() const;
  // The descriptor, for a handler that must write without allocating (see LastWords.h).
  int Descriptor() const { return fd_; }

 private:
  std::string path_;
  int fd_;
};

}  // namespace platform
