#include "core/platform/Files.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <shlobj.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cwctype>

#include "core/platform/common/Files.h"
#include "core/platform/common/PathText.h"
#include "core/platform/windows/WideText.h"

namespace platform {

using namespace common;

const std::string_view common::kFolderSeparators = "\\/";

using windows::Handle;
using windows::LastErrno;
using windows::Utf8;
using windows::Wide;

namespace {

// Opened files may be read, written and deleted by others meanwhile, as on Linux.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The most one ReadFile or WriteFile call is given.
constexpr std::size_t kLargestCall = std::size_t{1} << 30;

Handle OpenFile(const std::string& path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return Handle(::CreateFileW(Wide(path).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr));
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = DWORD(offset);
  at.OffsetHigh = DWORD(offset >> 32);
  return at;
}

// Writes all of bytes at the handle's position (or from offset on, when given); throws FileError.
void WriteBytes(HANDLE file, std::string_view bytes, const std::string& path,
                std::optional<std::uint64_t> offset = std::nullopt) {
  for (std::size_t done = 0; done < bytes.size();) {
    const DWORD size = DWORD(std::min(bytes.size() - done, kLargestCall));
    DWORD written = 0;
    OVERLAPPED at = At(offset.value_or(0) + done);
    if (!::WriteFile(file, bytes.data() + done, size, &written, offset ? &at : nullptr))
      throw FileError("Cannot write file", path, LastErrno());
    done += written;
  }
}

// Writes all of bytes and closes the file; a failed close (the data not stored) is an error too.
void WriteAll(Handle file, std::string_view bytes, const std::string& path) {
  WriteBytes(file.Get(), bytes, path);
  if (!::CloseHandle(file.Release())) throw FileError("Cannot write file", path, LastErrno());
}

// Reads up to size bytes at offset, fewer only at the end of the file; the bytes read.
std::size_t ReadAt(HANDLE file, char* buffer, std::size_t size, std::uint64_t offset, const std::string& path) {
  std::size_t done = 0;
  while (done < size) {
    DWORD got = 0;
    OVERLAPPED at = At(offset + done);
    if (!::ReadFile(file, buffer + done, DWORD(std::min(size - done, kLargestCall)), &got, &at)) {
      if (::GetLastError() == ERROR_HANDLE_EOF) break;
      throw FileError("Cannot read file", path, LastErrno());
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

constexpr std::size_t kPieceSize = 65536;
constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1) - 1;

// Reads the handle to its end, at most limit + 1 bytes in all, handing each piece on; name is
// the file's name in errors. The closed write end of a pipe is its end.
void ReadPieces(HANDLE file, const std::string& name, std::size_t limit, const FilePiece& piece) {
  std::string buffer(kPieceSize, '\0');
  std::size_t total = 0;
  while (total <= limit) {
    const DWORD wanted = DWORD(std::min(buffer.size(), limit + 1 - total));
    DWORD got = 0;
    if (!::ReadFile(file, buffer.data(), wanted, &got, nullptr)) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return;
      throw FileError("Cannot read file", name, windows::ErrnoOf(error));
    }
    if (got == 0) return;
    total += got;
    piece(std::string_view(buffer.data(), got));
  }
}

std::optional<DWORD> Attributes(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

// Windows refuses to open a folder as a file with "access denied": said as what it is.
Handle OpenForReading(const std::string& path) {
  Handle file = OpenFile(path, GENERIC_READ, OPEN_EXISTING);
  if (file.Valid()) return file;
  const int error = LastErrno();
  const auto attributes = Attributes(path);
  throw FileError("Cannot open file", path,
                  error == EACCES && attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) ? EISDIR : error);
}

// Shell wild cards as fnmatch reads them without flags: '*', '?', "[...]" with ranges and
// '!' or '^' for the complement, '\' quoting the next character; letter case counts.
bool Matches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = ++p;
      starN = n;
      continue;
    }
    bool step = false;
    std::size_t next = p + 1;
    if (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '?') {
        step = true;
      } else if (c == '[') {
        std::size_t q = p + 1;
        const bool negate = q < pattern.size() && (pattern[q] == '!' || pattern[q] == '^');
        if (negate) ++q;
        bool found = false;
        const std::size_t first = q;
        while (q < pattern.size() && (pattern[q] != ']' || q == first)) {
          const char low = pattern[q];
          char high = low;
          if (q + 2 < pattern.size() && pattern[q + 1] == '-' && pattern[q + 2] != ']') {
            high = pattern[q + 2];
            q += 2;
          }
          if (name[n] >= low && name[n] <= high) found = true;
          ++q;
        }
        if (q < pattern.size()) {  // a closed set; an open '[' is an ordinary character
          step = found != negate;
          next = q + 1;
        } else {
          step = name[n] == '[';
        }
      } else if (c == '\\' && p + 1 < pattern.size()) {
        step = name[n] == pattern[p + 1];
        next = p + 2;
      } else {
        step = name[n] == c;
      }
    }
    if (step) {
      p = next;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool FileExists(const std::string& path) {
  const auto attributes = Attributes(path);
  return attributes && !(*attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
  const auto attributes = Attributes(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFileA(const std::string& path) { return ::DeleteFileW(Wide(path).c_str()) != 0; }

std::vector<std::string> FindFiles(const std::string& folder, const std::string& pattern) {
  // Every name is listed and matched here: Windows' own matching ignores letter case and also
  // matches the short 8.3 names ("*.tmp" would find "a.tmpx" through "A~1.TMP").
  const std::string all = WithSeparator(folder.empty() ? "." : folder) + "*";
  WIN32_FIND_DATAW entry;
  const HANDLE search = ::FindFirstFileExW(Wide(all).c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                           nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<std::string> names;
  if (search == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return names;  // an empty drive root
    throw FileError("Cannot search folder", folder, LastErrno());
  }
  do {
    const std::string name = Utf8(entry.cFileName);
    if (name != "." && name != ".." && Matches(pattern, name)) names.push_back(name);
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  return names;
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  Handle file = OpenFile(path, GENERIC_WRITE, CREATE_ALWAYS);
  if (!file.Valid()) throw FileError("Cannot create file", path, LastErrno());
  WriteAll(std::move(file), bytes, path);
}

// CREATE_NEW fails on any entry under the name, a link (even a dangling one) included: nothing
// planted there is followed. The mode has no Windows counterpart: the folder's ACL is inherited.
void CreateFileExclusive(const std::string& path, std::string_view bytes, unsigned /*mode*/) {
  Handle file = OpenFile(path, GENERIC_WRITE, CREATE_NEW);
  if (!file.Valid()) throw FileError("Cannot create file", path, LastErrno());
  WriteAll(std::move(file), bytes, path);
}

void ReplaceFileExclusive(const std::string& path, std::string_view bytes, unsigned mode) {
  (void)::DeleteFileW(Wide(path).c_str());
  CreateFileExclusive(path, bytes, mode);
}

std::optional<std::size_t> ReplaceFileExclusiveComparing(const std::string& path, std::string_view bytes,
                                                         unsigned /*mode*/) {
  // A piece and the file's pages just written from it both fit the processor's second-level
  // cache, so the comparison reads neither from memory again.
  constexpr std::size_t PieceSize = 256 * 1024;
  (void)::DeleteFileW(Wide(path).c_str());
  Handle file = OpenFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  if (!file.Valid()) throw FileError("Cannot create file", path, LastErrno());
  std::optional<std::size_t> difference;
  std::string back(std::min(PieceSize, bytes.size()) + 1, '\0');
  for (std::size_t offset = 0; offset < bytes.size(); offset += PieceSize) {
    const std::string_view piece = bytes.substr(offset, PieceSize);
    WriteBytes(file.Get(), piece, path, offset);
    const std::string_view read(back.data(), ReadAt(file.Get(), back.data(), piece.size(), offset, path));
    if (!difference && read != piece)
      difference = offset + std::size_t(std::mismatch(read.begin(), read.end(), piece.begin()).first - read.begin());
  }
  // Nothing beyond what was written.
  if (!difference && ReadAt(file.Get(), back.data(), 1, bytes.size(), path) > 0) difference = bytes.size();
  if (!::CloseHandle(file.Release())) throw FileError("Cannot write file", path, LastErrno());
  return difference;
}

std::string ReadWholeFile(const std::string& path) {
  const Handle file = OpenForReading(path);
  std::string content;
  ReadPieces(file.Get(), path, kNoLimit, [&](std::string_view piece) { content += piece; });
  return content;
}

std::string ReadRegularFile(const std::string& path, std::size_t largest) {
  // A folder opens only with backup semantics, so it is refused below as not a regular file.
  const Handle file = OpenFile(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!file.Valid()) throw FileError("Cannot open file", path, LastErrno());
  // A pipe or a device would hold the reader up: only a file on a disk is read.
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file.Get()) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file.Get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    throw FileError("Cannot open file", path, "not a regular file");
  RefuseLargerThan(path, (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow, largest);
  std::string content;
  ReadPieces(file.Get(), path, largest, [&](std::string_view piece) { content += piece; });
  RefuseLargerThan(path, content.size(), largest);
  return content;
}

void ReadFileInPieces(const std::string& path, const FilePiece& piece) {
  const Handle file = OpenForReading(path);
  ReadPieces(file.Get(), path, kNoLimit, piece);
}

// The handle itself is read: its bytes as they are, never the C library's text mode.
void ReadStandardInputInPieces(const FilePiece& piece) {
  const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) throw FileError("Cannot read file", "-", EBADF);
  ReadPieces(input, "-", kNoLimit, piece);
}

void ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  std::string partial;
  Handle file;
  for (unsigned attempt = 0; !file.Valid(); ++attempt) {
    partial = SiblingName(path);
    file = OpenFile(partial, GENERIC_WRITE, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN);
    const DWORD error = ::GetLastError();
    if (!file.Valid() && (error != ERROR_FILE_EXISTS || attempt == 100))
      throw FileError("Cannot create file", path, windows::ErrnoOf(error));
  }
  try {
    try {
      WriteBytes(file.Get(), bytes, path);
    } catch (const FileError& error) {
      throw FileError("Cannot create file", path, error.error());
    }
    if (!::FlushFileBuffers(file.Get())) throw FileError("Cannot create file", path, LastErrno());
    (void)::CloseHandle(file.Release());
    // The hidden mark was for the partial file alone.
    (void)::SetFileAttributesW(Wide(partial).c_str(), FILE_ATTRIBUTE_NORMAL);
    // MOVEFILE_WRITE_THROUGH returns once the rename is on the disk.
    if (!::MoveFileExW(Wide(partial).c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw FileError("Cannot create file", path, LastErrno());
  } catch (const FileError&) {
    file = Handle();
    (void)::DeleteFileW(Wide(partial).c_str());
    throw;
  }
}

namespace {
// The volume and file index that name a file whatever its path; followLink false looks at a
// link itself.
std::optional<std::pair<DWORD, std::uint64_t>> FileIdentity(const std::string& path, bool followLink) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  const Handle file = OpenFile(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, flags);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!file.Valid() || !::GetFileInformationByHandle(file.Get(), &info)) return std::nullopt;
  return std::make_pair(info.dwVolumeSerialNumber, (std::uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}
}  // namespace

bool IsProgramFile(const std::string& path) {
  std::string program = ProgramFileOverride();
  if (program.empty()) program = ProgramPath();
  const auto candidate = FileIdentity(path, false);
  return candidate && candidate == FileIdentity(program, true);
}

// Kernel attributes are a sysfs notion: Windows has none to open.
AttributeFile::AttributeFile(const std::string& path) : fd_(-1) {
  throw FileError("Cannot open file", path, "no kernel attribute files on Windows");
}

AttributeFile::~AttributeFile() = default;

AttributeFile::AttributeFile(AttributeFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

AttributeFile& AttributeFile::operator=(AttributeFile&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

std::optional<std::string_view> AttributeFile::Read(std::span<char> /*buffer*/) const { return std::nullopt; }

// CopyFileW with bFailIfExists set never writes through an entry that is already there; to
// replace one its name is deleted first.
bool CopyFileA(const std::string& from, const std::string& to, bool failIfExists) {
  if (!failIfExists) (void)::DeleteFileW(Wide(to).c_str());
  return ::CopyFileW(Wide(from).c_str(), Wide(to).c_str(), TRUE) != 0;
}

// Access control lists, attributes and the volume all decide whether a file can be created:
// a file that is created and deleted at once asks all of them.
bool FolderWritable(const std::string& folder) {
  if (!DirectoryExists(folder)) return false;
  const std::string probe = WithSeparator(folder) + ".kelvara-probe-" + UniqueName();
  const Handle file = OpenFile(probe, GENERIC_WRITE, CREATE_NEW,
                               FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE);
  return file.Valid();
}

namespace {
// Letter case does not count in Windows paths, nor which separator is used.
std::wstring Comparable(const std::string& path) {
  std::wstring wide = Wide(path);
  for (wchar_t& c : wide) c = c == L'/' ? L'\\' : wchar_t(std::towlower(c));
  return wide;
}
}  // namespace

bool SystemFolder(const std::string& folder) {
  if (!DirectoryExists(folder)) return true;
  const std::wstring path = Comparable(folder);
  for (const char* variable : {"SystemRoot", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "ProgramData"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    std::wstring top = Comparable(value);
    while (!top.empty() && top.back() == L'\\') top.pop_back();
    if (!top.empty() && path.starts_with(top) && (path.size() == top.size() || path[top.size()] == L'\\'))
      return true;
  }
  return false;
}

void CreateFolders(const std::string& folder) {
  // A UNC path's server and share, and a drive, are there or not: no folder is made of them.
  std::size_t start = 0;
  if (folder.size() >= 2 && IsSeparator(folder[0]) && IsSeparator(folder[1])) {
    start = folder.find_first_of("\\/", 2);
    if (start != std::string::npos) start = folder.find_first_of("\\/", start + 1);
  } else if (folder.size() >= 2 && folder[1] == ':') {
    start = 2;
  }
  for (std::size_t pos = start; pos != std::string::npos && pos < folder.size();) {
    pos = folder.find_first_of("\\/", pos + 1);
    const std::string path = folder.substr(0, pos);
    if (path.empty() || IsSeparator(path.back()) || DirectoryExists(path)) continue;
    if (!::CreateDirectoryW(Wide(path).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
      throw FileError("Cannot create folder", path, LastErrno());
  }
  if (!DirectoryExists(folder)) throw FileError("Cannot create folder", folder, ENOTDIR);
}

std::string ProgramPath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (n == 0) return std::string();
    if (n < buffer.size()) return Utf8(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// An absolute Windows path: "X:\..." or "\\server\...".
bool Absolute(const std::string& path) {
  return (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2])) ||
         (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]));
}

// The variable's value with a trailing separator when it is an absolute path, else empty.
std::string FolderOfVariable(const char* variable) {
  const char* value = std::getenv(variable);
  return value && Absolute(value) ? WithSeparator(value) : std::string();
}

// The user's known folder, with a trailing separator; empty when Windows does not say.
std::string KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string folder;
  if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) folder = WithSeparator(Utf8(path));
  ::CoTaskMemFree(path);
  return folder;
}

// %LOCALAPPDATA%\Kelvara\: the program's cache, journal and other files of this machine alone.
std::string KelvaraLocalFolder() {
  std::string local = FolderOfVariable("LOCALAPPDATA");
  if (local.empty()) local = KnownFolder(FOLDERID_LocalAppData);
  if (local.empty()) {
    wchar_t temp[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
    local = n ? WithSeparator(Utf8(std::wstring_view(temp, n))) : std::string(".\\");
  }
  return local + "Kelvara\\";
}

}  // namespace

std::string HomeFolder() {
  const std::string profile = FolderOfVariable("USERPROFILE");
  return profile.empty() ? KnownFolder(FOLDERID_Profile) : profile;
}

std::string CacheFolder() { return KelvaraLocalFolder(); }
std::string StateFolder() { return KelvaraLocalFolder(); }

std::string common::TemporaryFolder() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp);
  if (n == 0) throw FileError("Cannot find folder", "%TEMP%", LastErrno());
  return WithSeparator(Utf8(std::wstring_view(temp, n)));
}

void RenameFile(const std::string& from, const std::string& to) {
  if (!::MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING))
    throw FileError("Cannot rename file", from, LastErrno());
}

namespace {

// The file opened for reading and appending, as a C runtime descriptor (the fault path writes
// its last words through one); -1 with errno set when it cannot be opened.
int OpenForAppending(const std::string& path) {
  Handle file = OpenFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS);
  if (!file.Valid()) {
    errno = LastErrno();
    return -1;
  }
  // _O_APPEND: the runtime's own writes go to the end as well.
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), _O_APPEND | _O_BINARY);
  if (fd >= 0) (void)file.Release();
  else errno = EMFILE;
  return fd;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

// The write at the end of the file, as under FILE_APPEND_DATA, counted as it is made.
bool CountedAppend(HANDLE file, std::string_view bytes, DWORD& written) {
  CountDurableWrite();
  OVERLAPPED end{};
  end.Offset = end.OffsetHigh = 0xFFFFFFFF;
  return ::WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, &end) != 0;
}

bool CountedFlush(HANDLE file) {
  CountDurableSync();
  return ::FlushFileBuffers(file) != 0;
}

}  // namespace

DurableAppendFile::DurableAppendFile(const std::string& path) : path_(path), fd_(OpenForAppending(path)) {
  if (fd_ < 0) throw FileError("Cannot open file", path, errno);
}

DurableAppendFile::~DurableAppendFile() { (void)::_close(fd_); }

void DurableAppendFile::Append(std::string_view bytes) {
  if (bytes.size() > kLargestCall) throw FileError("Cannot write file", path_, EFBIG);
  DWORD written = 0;
  if (!CountedAppend(HandleOf(fd_), bytes, written)) throw FileError("Cannot write file", path_, LastErrno());
  if (written != bytes.size()) throw FileError("Cannot write file", path_, ENOSPC);
  if (!CountedFlush(HandleOf(fd_))) throw FileError("Cannot flush file", path_, LastErrno());
}


std::uint64_t DurableAppendFile::Size() const {
  LARGE_INTEGER size{};
  return ::GetFileSizeEx(HandleOf(fd_), &size) ? std::uint64_t(size.QuadPart) : 0;
}

char DurableAppendFile::LastByte() const {
  const std::uint64_t size = Size();
  char last = '\n';
  try {
    if (size > 0 && ReadAt(HandleOf(fd_), &last, 1, size - 1, path_) != 1) last = '\n';
  } catch (const FileError&) {
    last = '\n';
  }
  return last;
}

}  // namespace platform
