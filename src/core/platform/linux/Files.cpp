/*
 * Wraps POSIX file calls for the rest of the program: existence checks, folder searches,
 * whole-file reads and writes, and the folders the program keeps its data in. Writes loop over
 * partial writes and EINTR, and each create-and-write path closes its descriptor on success and on
 * failure. Reads go through ReadPieces, which hands 64 KiB pieces to a callback and stops one byte
 * past a size limit, so a caller can tell an oversized file apart. Operations that must succeed
 * throw FileError with the path and errno; the predicates, DeleteFileA and CopyFileA answer false
 * instead. ReplaceFileAtomically writes a sibling, flushes it, renames it and then flushes the
 * folder, so path holds either the old or the whole new content; DurableAppendFile keeps one
 * descriptor open and flushes its data after every append.
 */
#include "core/platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/platform/common/Files.h"
#include "core/platform/common/PathText.h"

namespace platform {

using namespace common;

// The set of characters that count as folder separators here: only the slash.
const std::string_view common::kFolderSeparators = "/";

namespace {

// Writes all of bytes at fd's offset; throws FileError, leaving fd open.
void WriteBytes(int fd, std::string_view bytes, const std::string& path) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      // A signal came before any byte was written: retry the same remaining bytes.
      if (errno == EINTR) continue;
      throw FileError("Cannot write file", path, errno);
    }
    // write may take fewer bytes than asked; the rest goes on the next pass.
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

// Writes all of bytes and closes fd, also when the write fails.
void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  try {
    WriteBytes(fd, bytes, path);
  } catch (...) {
    ::close(fd);
    throw;
  }
  // close can report an error deferred from an earlier write, so its failure also counts as a
  // failed write.
  if (::close(fd) != 0) throw FileError("Cannot write file", path, errno);
}

// Reads up to size bytes at offset into buffer, fewer only at the end of the file; the bytes read.
std::size_t ReadAt(int fd, char* buffer, std::size_t size, std::size_t offset, const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    // pread leaves the descriptor's file offset alone, so a later write through fd still lands
    // where WriteBytes left it.
    const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError("Cannot read file", path, errno);
    }
    // 0 means the end of the file, so the count returned can be below size.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links; anything that is not a folder, devices and pipes included, counts
  // as a file.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// False on any failure, a missing file included; errno is left as unlink set it.
bool DeleteFileA(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern) {
  // An empty folder means the current one; names come back bare, without the folder, in the order
  // readdir gives them.
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) throw FileError("Cannot search folder", folder, errno);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    // With no flags, wildcards also match a leading dot, so a pattern of * returns hidden entries
    // too.
    if (::fnmatch(pattern.c_str(), entry->d_name, 0) == 0) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  // Truncates an existing file and follows symbolic links; a new file gets 0666 less the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw FileError("Cannot create file", path, errno);
  WriteAll(fd, bytes, path);
}

void CreateFileExclusive(const std::string& path, std::string_view bytes, unsigned mode) {
  // O_EXCL fails with EEXIST if anything, a symbolic link included, already has the name; mode is
  // reduced by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throw FileError("Cannot create file", path, errno);
  WriteAll(fd, bytes, path);
}

void ReplaceFileExclusive(const std::string& path, std::string_view bytes, unsigned mode) {
  ::unlink(path.c_str());
  CreateFileExclusive(path, bytes, mode);
}

// Writes bytes piece by piece, reading each piece back at once, and returns the offset of the
// first byte that differs, or none when the file reads back exactly bytes. Example: 600 KiB gives
// pieces of 262144, 262144 and 90112 bytes at 0, 262144 and 524288; a first difference at byte 10
// of the second piece gives 262154.
std::optional<std::size_t> ReplaceFileExclusiveComparing(const std::string& path, std::string_view bytes,
                                                         unsigned mode) {
  // A piece and the file's pages just written from it both fit the processor's second-level
  // cache, so the comparison reads neither from memory again.
  constexpr std::size_t PieceSize = 256 * 1024;
  ::unlink(path.c_str());
  // Read and write access, since each piece is read back through the same descriptor.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throw FileError("Cannot create file", path, errno);
  std::optional<std::size_t> difference;
  try {
    // One piece plus the byte the trailing check reads, which also keeps the buffer non-empty for
    // empty input.
    std::string back(std::min(PieceSize, bytes.size()) + 1, '\0');
    for (std::size_t offset = 0; offset < bytes.size(); offset += PieceSize) {
      const std::string_view piece = bytes.substr(offset, PieceSize);
      WriteBytes(fd, piece, path);
      // A short read makes read shorter than piece, so the comparison below fails.
      const std::string_view read(back.data(), ReadAt(fd, back.data(), piece.size(), offset, path));
      // Only the first difference is kept, while later pieces are still written; if read is a
      // prefix of piece, mismatch stops at read's end, the offset where the file ran out.
      if (!difference && read != piece)
        difference = offset + std::size_t(std::mismatch(read.begin(), read.end(), piece.begin()).first - read.begin());
    }
    // Nothing beyond what was written.
    if (!difference && ReadAt(fd, back.data(), 1, bytes.size(), path) > 0) difference = bytes.size();
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw FileError("Cannot write file", path, errno);
  return difference;
}

namespace {

// Bytes asked for by each read in ReadPieces.
constexpr std::size_t kPieceSize = 65536;

// Closes a descriptor however the reading leaves.
struct Descriptor {
  // Negative means no descriptor, and the destructor then does nothing.
  int fd;
  ~Descriptor() {
    if (fd >= 0) (void)::close(fd);
  }
};

// Reads fd to its end, at most limit + 1 bytes in all, handing each piece on; name is the
// file's name in errors.
void ReadPieces(int fd, const std::string& name, std::size_t limit, const FilePiece& piece) {
  // Example: limit 100 allows reads of at most 101 bytes in all, so a 150-byte file hands on 101
  // bytes and stops, one past the limit, for the caller's size check.
  std::string buffer(kPieceSize, '\0');
  std::size_t total = 0;
  while (total <= limit) {
    // limit + 1 - total cannot underflow, since the loop runs only while total <= limit.
    const std::size_t wanted = std::min(buffer.size(), limit + 1 - total);
    const ssize_t n = ::read(fd, buffer.data(), wanted);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw FileError("Cannot read file", name, errno);
    }
    // The end of the file, or of the pipe for standard input.
    if (n == 0) return;
    total += static_cast<std::size_t>(n);
    // The buffer is reused, so the view is valid only during the call.
    piece(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
}

// The largest limit for which limit + 1 still fits in size_t, so unlimited reads need no special
// case.
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1) - 1;

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) throw FileError("Cannot open file", path, errno);
  std::string content;
  ReadPieces(file.fd, path, kNoLimit, [&](std::string_view piece) { content += piece; });
  return content;
}

std::string ReadRegularFile(const std::string& path, std::size_t largest) {
  // O_NONBLOCK keeps opening a FIFO or device from hanging before the type check; O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) throw FileError("Cannot open file", path, errno);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) throw FileError("Cannot open file", path, errno);
  // The type is checked on the open descriptor, so it belongs to the very file that gets read;
  // folders, FIFOs and devices are refused.
  if (!S_ISREG(st.st_mode)) throw FileError("Cannot open file", path, "not a regular file");
  // RefuseLargerThan gets the reported size before any read, then the count actually read.
  RefuseLargerThan(path, static_cast<std::uint64_t>(st.st_size), largest);
  std::string content;
  // The size may change under the reader, or be 0 for a file that the kernel makes up.
  ReadPieces(file.fd, path, largest, [&](std::string_view piece) { content += piece; });
  // ReadPieces stops one byte past largest, so a file that grew beyond it is caught here.
  RefuseLargerThan(path, content.size(), largest);
  return content;
}

void ReadFileInPieces(const std::string& path, const FilePiece& piece) {
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) throw FileError("Cannot open file", path, errno);
  ReadPieces(file.fd, path, kNoLimit, piece);
}

void ReadStandardInputInPieces(const FilePiece& piece) {
  // "-" names standard input in errors; this descriptor is never closed.
  ReadPieces(STDIN_FILENO, "-", kNoLimit, piece);
}

namespace {

// The folder that holds path, for flushing the rename to disk.
std::string FolderOf(const std::string& path) {
  // Examples: "a/b" gives "a", "/b" gives "/", and "b" gives ".".
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

void ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  std::string partial;
  int fd = -1;
  // SiblingName is asked for a new name on each pass; EEXIST at attempt 100 is also thrown, so at
  // most 101 names are tried.
  for (unsigned attempt = 0; fd < 0; ++attempt) {
    partial = SiblingName(path);
    fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 100)) throw FileError("Cannot create file", path, errno);
  }
  try {
    // Closed at the end of this block, after the rename and before any unlink in the handler.
    const Descriptor file{fd};
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw FileError("Cannot create file", path, errno);
      done += static_cast<std::size_t>(n);
    }
    // The data reaches the disk before the rename makes it visible under path.
    if (::fsync(fd) != 0) throw FileError("Cannot create file", path, errno);
    if (::rename(partial.c_str(), path.c_str()) != 0) throw FileError("Cannot create file", path, errno);
  } catch (const FileError&) {
    (void)::unlink(partial.c_str());
    throw;
  }
  // The rename itself reaches the disk with the folder; a folder that cannot be flushed
  // still holds the complete file.
  const Descriptor folder{::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (folder.fd >= 0) (void)::fsync(folder.fd);
}

bool IsProgramFile(const std::string& path) {
  struct stat candidate {}, program {};
  // An empty override means the running program, through /proc/self/exe.
  const std::string overridden = ProgramFileOverride();
  const std::string programFile = overridden.empty() ? "/proc/self/exe" : overridden;
  // lstat on path, so a symbolic link to the program is not itself the program; equal device and
  // inode mean the same file, so hard links match.
  return ::lstat(path.c_str(), &candidate) == 0 && ::stat(programFile.c_str(), &program) == 0 &&
         candidate.st_dev == program.st_dev && candidate.st_ino == program.st_ino;
}

AttributeFile::AttributeFile(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw FileError("Cannot open file", path, errno);
}

AttributeFile::~AttributeFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The moved-from object holds -1, so its destructor closes nothing.
AttributeFile::AttributeFile(AttributeFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

AttributeFile& AttributeFile::operator=(AttributeFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

std::optional<std::string_view> AttributeFile::Read(std::span<char> buffer) const {
  for (;;) {
    // Always from offset 0, so each call reads the content from its start; the view points into
    // buffer and holds at most buffer.size() bytes.
    const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), 0);
    if (n >= 0) return std::string_view(buffer.data(), static_cast<std::size_t>(n));
    // nullopt for any error but EINTR, which retries.
    if (errno != EINTR) return std::nullopt;
  }
}

bool CopyFileA(const std::string& from, const std::string& to, bool failIfExists) {
  try {
    // The whole source is held in memory; the copy gets mode 0644, not the source's mode.
    const std::string content = ReadWholeFile(from);
    if (failIfExists) {
      struct stat st {};
      // lstat, so even a dangling symbolic link at to counts as existing; the exclusive create
      // still refuses a file made in between.
      if (::lstat(to.c_str(), &st) == 0) return false;
      CreateFileExclusive(to, content, 0644);
    } else {
      // Deletes whatever is at to first, so a symbolic link there is replaced, not followed.
      ReplaceFileExclusive(to, content, 0644);
    }
    return true;
  } catch (const std::exception&) {
    // Any failure, a FileError included, becomes false.
    return false;
  }
}

bool FolderWritable(const std::string& folder) {
  // Write and search permission are both needed to create entries; access checks them with the
  // real user and group IDs.
  return DirectoryExists(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool SystemFolder(const std::string& folder) {
  for (const std::string_view system : {"/usr", "/opt"})
    if (folder.starts_with(system) && (folder.size() == system.size() || folder[system.size()] == '/')) return true;
  struct stat st {};
  // Otherwise a folder counts as system when stat fails or another user than the effective one
  // owns it.
  return ::stat(folder.c_str(), &st) != 0 || st.st_uid != ::geteuid();
}

void CreateFolders(const std::string& folder) {
  std::string path;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    // Starting the search at pos + 1 skips a leading slash: "/a/b" creates "/a", then "/a/b".
    pos = folder.find('/', pos + 1);
    path = folder.substr(0, pos);
    if (path.empty()) continue;
    // EEXIST is accepted for each prefix, so existing folders are kept; new ones get 0700 less the
    // umask.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
      throw FileError("Cannot create folder", path, errno);
  }
  // Catches a prefix that exists as a file, which mkdir also reports as EEXIST, and an empty
  // folder.
  if (!DirectoryExists(folder)) throw FileError("Cannot create folder", folder, ENOTDIR);
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  // readlink adds no terminator; the string is built from the length it returns and is empty on
  // failure.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::string common::TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return WithSeparator(folder && *folder ? folder : "/tmp");
}

std::string HomeFolder() {
  // HOME is used only when it is absolute.
  if (const char* home = std::getenv("HOME"); home && *home == '/') return WithSeparator(home);
  // getpwuid_r: the password database may be read from any thread.
  passwd entry {};
  passwd* found = nullptr;
  // An entry that does not fit 16384 bytes makes getpwuid_r fail, and the result is then empty.
  std::string buffer(16384, '\0');
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir == '/')
    return WithSeparator(found->pw_dir);
  return std::string();
}

namespace {
// The program's folder under an XDG base folder; without a home, under the temporary folder.
std::string KelvaraUserFolder(const char* variable, const char* belowHome) {
  const std::string base = XdgFolder(variable, belowHome);
  // An empty base falls back to belowHome under the temporary folder; the program's own subfolder
  // is appended either way.
  return (base.empty() ? WithSeparator(common::TemporaryFolder() + belowHome) : base) + "kelvara/";
}
}  // namespace

std::string CacheFolder() { return KelvaraUserFolder("XDG_CACHE_HOME", ".cache"); }
std::string StateFolder() { return KelvaraUserFolder("XDG_STATE_HOME", ".local/state"); }

void RenameFile(const std::string& from, const std::string& to) {
  // Only from is named in the error.
  if (::rename(from.c_str(), to.c_str()) != 0) throw FileError("Cannot rename file", from, errno);
}

DurableAppendFile::DurableAppendFile(const std::string& path)
    : path_(path), fd_(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600)) {
  if (fd_ < 0) throw FileError("Cannot open file", path, errno);
}

DurableAppendFile::~DurableAppendFile() { (void)::close(fd_); }

namespace {
// The write and the flush of an append, each counted as it is made.
ssize_t CountedWrite(int fd, std::string_view bytes) {
  CountDurableWrite();
  return ::write(fd, bytes.data(), bytes.size());
}
int CountedDataSync(int fd) {
  CountDurableSync();
  return ::fdatasync(fd);
}
}  // namespace

void DurableAppendFile::Append(std::string_view bytes) {
  ssize_t n;
  // Each EINTR retry is counted as another write.
  do n = CountedWrite(fd_, bytes);
  while (n < 0 && errno == EINTR);
  if (n < 0) throw FileError("Cannot write file", path_, errno);
  // A short write is reported as ENOSPC; the bytes it did write stay in the file.
  if (static_cast<std::size_t>(n) != bytes.size()) throw FileError("Cannot write file", path_, ENOSPC);
  // fdatasync flushes the data, and the size when it changed, before Append returns.
  if (CountedDataSync(fd_) != 0) throw FileError("Cannot flush file", path_, errno);
}

std::uint64_t DurableAppendFile::Size() const {
  struct stat st {};
  // 0 also when fstat fails.
  return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

char DurableAppendFile::LastByte() const {
  const std::uint64_t size = Size();
  // An empty file or a failed read gives '\n', the same as a file whose last line is complete.
  char last = '\n';
  if (size > 0 && ::pread(fd_, &last, 1, static_cast<off_t>(size - 1)) != 1) last = '\n';
  return last;
}

}  // namespace platform
