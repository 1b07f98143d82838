/*
 * Wraps POSIX file calls for the program: existence checks, whole-file reads and writes, directory
 * search, folder creation and the program's own and per-user folders. Failures throw FileError,
 * whose message joins the operation, the quoted path and strerror, except in the bool-returning
 * calls, which answer false. Every whole-file write goes through WriteAll, which closes the
 * descriptor on every path. The write variants differ on an existing file: truncate it, refuse it,
 * or write a temporary and rename it over.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

// For example "Cannot open file", "/x" and ENOENT give: Cannot open file "/x": No such file or
// directory.
std::string Describe(const std::string& operation, const std::string& path, int error) {
  return operation + " \"" + path + "\": " + std::strerror(error);
}

// Loops because write may accept fewer bytes than asked; a close error also counts as a write
// failure.
void WriteAll(int fd, std::string_view bytes, const std::string& path) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw FileError("Cannot write file", path, error);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) throw FileError("Cannot write file", path, errno);
}

// An empty folder becomes "/".
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

FileError::FileError(const std::string& operation, const std::string& path, int error)
    : std::runtime_error(Describe(operation, path, error)), path_(path), error_(error) {}

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows symlinks, so a link to a file counts as a file and a dangling link as absent;
  // devices and fifos count as files.
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFileA(const std::string& path) { return ::unlink(path.c_str()) == 0; }

// Names only, in readdir order; an empty folder means the current directory. With fnmatch flags 0
// a leading dot is not special, so * also matches hidden names.
std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) throw FileError("Cannot search folder", folder, errno);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (::fnmatch(pattern.c_str(), entry->d_name, 0) == 0) names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw FileError("Cannot create file", path, errno);
  WriteAll(fd, bytes, path);
}

void CreateFileExclusive(const std::string& path, std::string_view bytes, unsigned mode) {
  // Fails if anything, a symlink included, is at path; mode is still reduced by the umask.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) throw FileError("Cannot create file", path, errno);
  WriteAll(fd, bytes, path);
}

// The unlink result is ignored: an absent file is fine, and any other obstacle shows up as the
// create failing.
void ReplaceFileExclusive(const std::string& path, std::string_view bytes, unsigned mode) {
  ::unlink(path.c_str());
  CreateFileExclusive(path, bytes, mode);
}

// Reads until read returns 0 rather than trusting a size, so files under /proc work too.
std::string ReadWholeFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw FileError("Cannot open file", path, errno);
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      throw FileError("Cannot read file", path, error);
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return content;
}

AttributeFile::AttributeFile(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) throw FileError("Cannot open file", path, errno);
}

AttributeFile::~AttributeFile() {
  if (fd_ >= 0) ::close(fd_);
}

AttributeFile::AttributeFile(AttributeFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

AttributeFile& AttributeFile::operator=(AttributeFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

// pread at offset 0 rereads from the start without moving a file position, so repeated Reads see
// fresh content. Longer content is cut at the buffer's size; nullopt on any error but EINTR.
std::optional<std::string_view> AttributeFile::Read(std::span<char> buffer) const {
  for (;;) {
    const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), 0);
    if (n >= 0) return std::string_view(buffer.data(), static_cast<std::size_t>(n));
    if (errno != EINTR) return std::nullopt;
  }
}

// Any FileError becomes false. With failIfExists, lstat refuses even a dangling link at to, and
// the exclusive create covers a file appearing after the check.
bool CopyFileA(const std::string& from, const std::string& to, bool failIfExists) {
  try {
    const std::string content = ReadWholeFile(from);
    if (failIfExists) {
      struct stat st {};
      if (::lstat(to.c_str(), &st) == 0) return false;
      CreateFileExclusive(to, content, 0644);
    } else {
      ReplaceFileExclusive(to, content, 0644);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// Search permission is needed as well to create entries in a directory.
bool FolderWritable(const std::string& folder) {
  return DirectoryExists(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Creates each prefix in turn, mode 0700: "/a/b" tries "/a" then "/a/b", since the search starts
// at pos + 1 and skips a leading slash. Existing prefixes are accepted; an empty folder creates
// nothing and fails the final check, as does a prefix that is a file.
void CreateFolders(const std::string& folder) {
  std::string path;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = folder.find('/', pos + 1);
    path = folder.substr(0, pos);
    if (path.empty()) continue;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
      throw FileError("Cannot create folder", path, errno);
  }
  if (!DirectoryExists(folder)) throw FileError("Cannot create folder", folder, ENOTDIR);
}

std::string ProgramPath() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return std::string();
  return std::string(buffer, static_cast<std::size_t>(n));
}

namespace {
std::mutex overrideMutex;
std::string programFolderOverride;
}  // namespace

void OverrideProgramFolder(const std::string& folder) {
  std::lock_guard lock(overrideMutex);
  programFolderOverride = folder.empty() ? folder : WithSlash(folder);
}

std::string ProgramFolder() {
  {
    std::lock_guard lock(overrideMutex);
    if (!programFolderOverride.empty()) return programFolderOverride;
  }
  const std::string path = ProgramPath();
  // Keeps the slash: /opt/k/bin/tool gives /opt/k/bin/; an empty path gives ./.
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}

namespace {
// The program's folder under an XDG base folder: the variable's value when it is an absolute
// path (the rule of the XDG base directory specification), otherwise fallback below home.
std::string KelvaraUserFolder(const char* variable, const char* fallbackBelowHome) {
  // A relative or empty value is ignored; HOME, then the password entry, then /tmp give the base.
  const char* base = std::getenv(variable);
  if (base && *base == '/') return WithSlash(base) + "kelvara/";
  std::string home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) {
    home = pw->pw_dir;
  } else {
    home = "/tmp";
  }
  return WithSlash(home) + fallbackBelowHome + "kelvara/";
}
}  // namespace

std::string CacheFolder() { return KelvaraUserFolder("XDG_CACHE_HOME", ".cache/"); }
std::string StateFolder() { return KelvaraUserFolder("XDG_STATE_HOME", ".local/state/"); }

void RenameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw FileError("Cannot rename file", from, errno);
}

// The temporary sits beside path, so rename replaces it in one step and readers see the old or the
// new whole content; any failure removes the temporary and rethrows.
void ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) throw FileError("Cannot create file", temporary, errno);
  try {
    WriteAll(fd, bytes, temporary);
    // mkostemp makes the file private; the result is read by other users' collectors.
    (void)::chmod(temporary.c_str(), 0644);
    RenameFile(temporary, path);
  } catch (...) {
    (void)::unlink(temporary.c_str());
    throw;
  }
}

DurableAppendFile::DurableAppendFile(const std::string& path)
    : path_(path), fd_(::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600)) {
  if (fd_ < 0) throw FileError("Cannot open file", path, errno);
}

DurableAppendFile::~DurableAppendFile() { (void)::close(fd_); }

// One write per call, retried only on EINTR; a short write is reported as ENOSPC, and fdatasync
// makes the data durable before returning.
void DurableAppendFile::Append(std::string_view bytes) {
  ssize_t n;
  do n = ::write(fd_, bytes.data(), bytes.size());
  while (n < 0 && errno == EINTR);
  if (n < 0) throw FileError("Cannot write file", path_, errno);
  if (static_cast<std::size_t>(n) != bytes.size()) throw FileError("Cannot write file", path_, ENOSPC);
  if (::fdatasync(fd_) != 0) throw FileError("Cannot flush file", path_, errno);
}

std::uint64_t DurableAppendFile::Size() const {
  struct stat st {};
  return ::fstat(fd_, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// An empty file or a failed read gives '\n', the same as a file ending in a line break.
char DurableAppendFile::LastByte() const {
  const std::uint64_t size = Size();
  char last = '\n';
  if (size > 0 && ::pread(fd_, &last, 1, static_cast<off_t>(size - 1)) != 1) last = '\n';
  return last;
}

}  // namespace platform
