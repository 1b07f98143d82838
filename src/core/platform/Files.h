#pragma once
// Files and folders: the existence tests, delete, folder search, whole-file write and read,
// copy, exclusive creation, and the program's own folders.
//
// Paths are byte strings (std::string), UTF-8 on Windows. Folders returned here end in '/' (on
// Windows in '\\'), so that a "folder + name" path is written folder + name. Operations whose failure callers absorb return
// a bool; operations whose failure must reach the user throw FileError, whose
// what() names the operation, the path and the reason.

#include <cstddef>
#include <functional>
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
  // The reason is the system's text for errno value error. Windows' error codes are mapped to
  // their errno values (ERROR_FILE_NOT_FOUND is ENOENT, ERROR_ACCESS_DENIED EACCES, ...).
  FileError(const std::string& operation, const std::string& path, int error);
  // A reason that no errno value names ("not a regular file"); error() is then 0.
  FileError(const std::string& operation, const std::string& path, const std::string& reason);
  const std::string& path() const { return path_; }
  int error() const { return error_; }  // errno value, 0 for a reason of this layer's own
  const std::string& reason() const { return reason_; }
 private:
  std::string path_;
  int error_;
  std::string reason_;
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

// ReplaceFileExclusive that reads each piece of the file back as soon as it is written and
// compares it with the bytes it was written from: nothing when the file holds exactly bytes,
// otherwise the offset of the first byte that differs (the length of the shorter of the two
// when one is the start of the other). Throws FileError.
std::optional<std::size_t> ReplaceFileExclusiveComparing(const std::string& path, std::string_view bytes,
                                                         unsigned mode = 0600);

// The whole content of a file. Throws FileError.
std::string ReadWholeFile(const std::string& path);

// The whole content of a regular file of at most largest bytes, for input that anyone may hand
// over: the file is opened without blocking (a named pipe or a device never holds the caller
// up), and anything but a regular file, and a file longer than largest, is refused with the
// reason. Throws FileError.
std::string ReadRegularFile(const std::string& path, std::size_t largest);

// Reads a file (any kind that can be read: a pipe waits for its writer) or standard input in
// pieces and hands each to piece, in constant memory. Throws FileError, naming standard input
// as "-".
using FilePiece = std::function<void(std::string_view piece)>;
void ReadFileInPieces(const std::string& path, const FilePiece& piece);
void ReadStandardInputInPieces(const FilePiece& piece);

// Replaces path with a file holding bytes, all or nothing: the bytes go to a new file in the
// same folder, are flushed to the disk and the new file is renamed over path, so that a
// failure leaves whatever was at path as it was and no partial file behind. path itself is
// never followed: a link there is replaced, not written through. Mode 0666 less the umask.
// Throws FileError ("Cannot create file", path).
void ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// True when path (not followed if a link) is the running program's own file: the same
// device and inode, whatever the name.
bool IsProgramFile(const std::string& path);
// Test seam: makes IsProgramFile take the file at path (followed if a link) for the program's
// own file, so that a test can try writing over a copy; empty = the running program's file.
void OverrideProgramFile(const std::string& path);

// A small file read again and again from its start, such as a kernel attribute under /sys:
// opened once, then each read is a single pread at offset 0, for which the kernel renders the
// value afresh. Saves the path lookup of an open on every sample. Windows has none: opening
// one throws FileError.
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

// True when folder belongs to the system rather than to the user: it lies under /usr or /opt,
// or the user the program runs as (its effective user) does not own it. A folder that cannot
// be looked at counts as the system's. On Windows: under %SystemRoot%, the program folders or
// %ProgramData%.
bool SystemFolder(const std::string& folder);

// Creates folder and its missing parents (mode 0700 for the new ones). Throws FileError.
void CreateFolders(const std::string& folder);

// The folder of the program file (/proc/self/exe), with a trailing '/'.
std::string ProgramFolder();
// Test seam: makes ProgramFolder() answer folder (a trailing '/' is added); empty = the real one.
void OverrideProgramFolder(const std::string& folder);
// The program's full path (/proc/self/exe resolved).
std::string ProgramPath();

// The user's home folder with a trailing '/': $HOME when it is an absolute path, else the
// account's home from the password database; empty when neither gives one.
std::string HomeFolder();

// The one rule for the user's folders of the XDG base directories: the folder the variable
// names when it is an absolute path, else belowHome (".local/share") in HomeFolder(), with a
// trailing '/'; empty when neither gives one. Each caller says what it does without it.
std::string XdgFolder(const char* variable, const char* belowHome);

// $XDG_CACHE_HOME/kelvara/ (default ~/.cache/kelvara/; without a home, the temporary folder's
// .cache/kelvara/, so that a run still has its files),
// with a trailing '/'; not created here. On Windows both this and StateFolder() are
// %LOCALAPPDATA%\Kelvara\ (and the home folder is %USERPROFILE%).
std::string CacheFolder();
// $XDG_STATE_HOME/kelvara/ (default ~/.local/state/kelvara/; without a home as CacheFolder),
// with a trailing '/'; not created here.
std::string StateFolder();

// A new file holding bytes in the temporary folder ($TMPDIR when it is set, else /tmp), mode
// 0600, named prefix + a unique part + suffix, for another program to read; returns its path.
// Throws FileError ("Cannot create file").
std::string CreateTemporaryFile(const std::string& prefix, const std::string& suffix, std::string_view bytes);

// Renames from to to, replacing to. Throws FileError naming from.
void RenameFile(const std::string& from, const std::string& to);

// A file that only grows, for records that must survive a power loss: every Append is one
// write followed by fdatasync (FlushFileBuffers on Windows). Opened (and created, mode 0600)
// with O_APPEND.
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
  // The descriptor, for a handler that must write without allocating (see SetLastWords in Faults.h).
  int Descriptor() const { return fd_; }
  // Test seam: the write calls and the fdatasync calls that the appends of every such file in
  // the process have made so far (no test can pull the power).
  static std::uint64_t Writes();
  static std::uint64_t Syncs();

 private:
  std::string path_;
  int fd_;
};

}  // namespace platform
