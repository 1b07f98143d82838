// What the platform layer does on Windows alone: the drive table of GetDriveTypeW, Windows
// folders in KELVARA_DRIVES, the program's folders under %LOCALAPPDATA%, Windows errors as errno
// values, names matched by the shell's rules, programs started with CreateProcessW, GBK through
// code page 936, the facts that are not read on Windows, and what is no console.

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "core/platform/Console.h"
#include "core/platform/Devices.h"
#include "core/platform/Drives.h"
#include "core/platform/Faults.h"
#include "core/platform/Files.h"
#include "core/platform/Gbk.h"
#include "core/platform/KernelLog.h"
#include "core/platform/PhysicalMemory.h"
#include "core/platform/Process.h"
#include "core/sensors/SensorSource.h"
#include "core/sensors/Summary.h"

// After the platform's headers, whose drive types Windows' headers would turn into macros.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// An environment variable set for as long as it lives; then unset or given back.
class Variable {
 public:
  Variable(const char* name, const std::string& value) : name_(name) {
    if (const char* former = std::getenv(name)) former_ = former;
    (void)_putenv_s(name, value.c_str());
  }
  ~Variable() { (void)_putenv_s(name_, former_ ? former_->c_str() : ""); }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> former_;
};

// A new folder under the temporary folder, removed with all it holds.
class Folder {
 public:
  Folder() {
    std::random_device entropy;
    do path_ = fs::temp_directory_path() / ("kelvara-windows-test-" + std::to_string(entropy()));
    while (!fs::create_directory(path_));
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  // The folder (or one below it, made) as the core writes it: UTF-8, with '\'.
  std::string Path(const std::string& below = "") const {
    fs::path path = path_;
    if (!below.empty()) fs::create_directories(path /= below);
    return path.string();
  }

 private:
  fs::path path_;
};

FileError ErrorOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const FileError& error) {
    return error;
  }
  ADD_FAILURE() << "no FileError";
  return FileError("none", "", 0);
}

}  // namespace

TEST(WindowsDrives, TableIsWhatGetDriveTypeWSays) {
  (void)_putenv_s("KELVARA_DRIVES", "");
  ReloadDriveTable();
  const auto table = DriveTable();
  const DWORD letters = ::GetLogicalDrives();
  bool any = false;
  for (int i = 0; i < 26; ++i) {
    const std::string root = std::string(1, char('A' + i)) + ":\\";
    const DriveEntry& e = table[i];
    if (!(letters & (1u << i))) {
      EXPECT_EQ(e.type, DRIVE_NO_ROOT_DIR) << root;
      continue;
    }
    if (e.type == DRIVE_NO_ROOT_DIR) continue;  // a read-only volume is left out
    any = true;
    EXPECT_EQ(e.type, ::GetDriveTypeW(std::wstring(root.begin(), root.end()).c_str())) << root;
    EXPECT_EQ(e.mountPoint, root);
    // A fixed drive whose root cannot be written has a writable folder on it.
    EXPECT_EQ(e.root.substr(0, 3), root);
    EXPECT_EQ(e.root.back(), '\\');
    EXPECT_EQ(GetDriveTypeA(char('a' + i)), e.type);
    EXPECT_EQ(GetDriveTypeA(root), e.type);
  }
  EXPECT_TRUE(any);
  EXPECT_GT(DiskTotalBytes(0), 0);
}

TEST(WindowsDrives, VariableTakesWindowsFolders) {
  const Folder dir;
  const std::string c = dir.Path("c"), d = dir.Path("d");
  {
    const Variable drives("KELVARA_DRIVES", "c=" + c + ":fixed;d=" + d + "\\:cdrom");
    EXPECT_EQ(GetDriveTypeA('c'), DRIVE_FIXED);
    EXPECT_EQ(DriveRoot('c'), c + "\\");
    EXPECT_EQ(DriveRoot('d'), d + "\\");
    EXPECT_EQ(GetDriveTypeA('e'), DRIVE_NO_ROOT_DIR);
    EXPECT_GT(DiskTotalBytes(3), 0);
    EXPECT_EQ(ProbeDriveRoot('c'), 18);
    WriteWholeFile(DriveRoot('c') + "x.tmp", "x");
    EXPECT_EQ(ProbeDriveRoot('c'), 0);
    VolumeInformation volume;
    EXPECT_TRUE(GetVolumeInformationA('c', &volume));
    EXPECT_FALSE(volume.fileSystemName.empty());
  }
  for (const std::string bad : {"c=relative:fixed", "c=C:\\no-type", "c=/x:fixed"}) {
    const Variable drives("KELVARA_DRIVES", bad);
    ::testing::internal::CaptureStderr();
    (void)DriveRoot('c');
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("KELVARA_DRIVES is malformed"), std::string::npos) << bad;
    EXPECT_NE(err.find(bad), std::string::npos) << err;
  }
  (void)_putenv_s("KELVARA_DRIVES", "");
  ReloadDriveTable();
}

TEST(WindowsFiles, ProgramFoldersAreUnderLocalAppData) {
  const Folder dir;
  const Variable local("LOCALAPPDATA", dir.Path());
  EXPECT_EQ(StateFolder(), dir.Path() + "\\Kelvara\\");
  EXPECT_EQ(CacheFolder(), dir.Path() + "\\Kelvara\\");
  // The journal's folder, made with its parents.
  CreateFolders(StateFolder());
  EXPECT_TRUE(DirectoryExists(StateFolder()));
  DurableAppendFile journal(StateFolder() + "journal.jsonl");
  journal.Append("{\"a\":1}\n");
  // The descriptor of the fault path's last words appends too.
  ASSERT_EQ(_write(journal.Descriptor(), "{\"b\"", 4), 4);
  journal.Append("x");
  EXPECT_EQ(ReadWholeFile(StateFolder() + "journal.jsonl"), "{\"a\":1}\n{\"b\"x");
  EXPECT_EQ(journal.Size(), 13u);
  EXPECT_EQ(journal.LastByte(), 'x');
  const Variable profile("USERPROFILE", dir.Path());
  EXPECT_EQ(HomeFolder(), dir.Path() + "\\");
  EXPECT_EQ(ProgramFolder().back(), '\\');
  EXPECT_TRUE(IsProgramFile(ProgramPath()));
}

TEST(WindowsFiles, WindowsErrorsAreErrnoValuesWithReadableReasons) {
  const Folder dir;
  const std::string missing = dir.Path() + "\\missing";
  const FileError notFound = ErrorOf([&] { (void)ReadWholeFile(missing + "\\file"); });
  EXPECT_EQ(notFound.error(), ENOENT);
  EXPECT_EQ(notFound.path(), missing + "\\file");
  EXPECT_EQ(notFound.reason(), std::strerror(ENOENT));
  WriteWholeFile(dir.Path() + "\\taken", "1");
  EXPECT_EQ(ErrorOf([&] { CreateFileExclusive(dir.Path() + "\\taken", "2"); }).error(), EEXIST);
  EXPECT_EQ(ReadWholeFile(dir.Path() + "\\taken"), "1");
  EXPECT_EQ(ErrorOf([&] { (void)ReadWholeFile(dir.Path()); }).error(), EISDIR);  // as Linux says it
  EXPECT_EQ(ErrorOf([&] { (void)FindFiles(missing, "*"); }).error(), ENOENT);
  EXPECT_EQ(ErrorOf([&] { (void)ReadRegularFile(dir.Path(), 10); }).reason(), "not a regular file");
  EXPECT_EQ(ErrorOf([&] { AttributeFile attribute(dir.Path() + "\\taken"); }).path(), dir.Path() + "\\taken");
}

TEST(WindowsFiles, FindFilesMatchesLongNamesWithLetterCase) {
  const Folder dir;
  // Windows' own matching would also find "a.tmpx" (by its short name) and "C.TMP".
  for (const char* name : {"b.tmp", "a.tmpx", "C.TMP", "long name with blanks.tmp"})
    WriteWholeFile(dir.Path() + "\\" + name, "");
  std::vector<std::string> names = FindFiles(dir.Path(), "*.tmp");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"b.tmp", "long name with blanks.tmp"}));
  EXPECT_EQ(FindFiles(dir.Path(), "[a-b].tmp?"), std::vector<std::string>{"a.tmpx"});
}

TEST(WindowsFiles, ReplaceFileAtomicallyLeavesOnlyTheNewFile) {
  const Folder dir;
  const std::string target = dir.Path() + "\\settings.json";
  ReplaceFileAtomically(target, "former");
  ReplaceFileAtomically(target, "latter");
  EXPECT_EQ(ReadWholeFile(target), "latter");
  EXPECT_EQ(FindFiles(dir.Path(), "*"), std::vector<std::string>{"settings.json"});
  EXPECT_EQ(ErrorOf([&] { ReplaceFileAtomically(dir.Path() + "\\none\\x", "y"); }).error(), ENOENT);
}

TEST(WindowsProcess, ArgumentsArriveWholeAndStandardErrorIsCollected) {
  wchar_t system[MAX_PATH];
  ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::string cmd = fs::path(system).string() + "\\cmd.exe";
  ASSERT_TRUE(ProgramFileRunnable(cmd));
  const ChildEnd end = RunProgram(cmd, {"/c", "echo oops 1>&2 & exit 3"}, 30000);
  EXPECT_NE(end.errorOutput.find("oops"), std::string::npos) << end.errorOutput;
  EXPECT_EQ(end.exitCode, 3);
  EXPECT_FALSE(end.timedOut);
  EXPECT_TRUE(ProcessRunning(CurrentProcessId()));
  EXPECT_FALSE(ProcessStartMark(CurrentProcessId()).empty());
  EXPECT_EQ(ProcessStartMark(CurrentProcessId()), ProcessStartMark(CurrentProcessId()));
  EXPECT_EQ(ProcessStartMark(0), "");
  EXPECT_FALSE(ProgramFileRunnable(fs::temp_directory_path().string()));
  EXPECT_THROW((void)RunProgram(cmd + ".missing", {}, 1000), std::system_error);
}

// The test program started again runs the body (TestMain asks first) and nothing else.
void WriteAndAbort(const std::string& argument) {
  InstallFaultHandlers();  // as in the programs, whose abort ends with the run-time's fail-fast status
  std::fputs(("child says " + argument + "\n").c_str(), stderr);
  std::abort();
}
const ChildBody writeAndAbort("write and abort", &WriteAndAbort);

TEST(WindowsProcess, AChildRunsTheRegisteredBodyAndItsAbortIsSeen) {
  const ChildEnd end = RunInChild("write and abort", "hello there", 60000);
  EXPECT_NE(end.errorOutput.find("child says hello there\n"), std::string::npos) << end.errorOutput;
  EXPECT_EQ(end.signal, SIGABRT);
  EXPECT_FALSE(end.timedOut);
  EXPECT_THROW((void)RunInChild("no such body", "", 1000), std::system_error);
}

TEST(WindowsText, GbkIsCodePage936) {
  EXPECT_EQ(Utf8ToGbk("\xE5\xBC\xA0\xE4\xBC\x9F a"), "\xD5\xC5\xCE\xB0 a");  // 张伟
  EXPECT_EQ(GbkToUtf8("\xD5\xC5\xCE\xB0 a"), "\xE5\xBC\xA0\xE4\xBC\x9F a");
  EXPECT_EQ(Utf8ToGbk("\xF0\x9F\x98\x80|\xE4\xB8|\xFF"), "?|?|?");  // beyond the plane, cut off, stray
  EXPECT_EQ(GbkToUtf8("\xD5 \xFF"), "\xEF\xBF\xBD \xEF\xBF\xBD");  // a lead byte without its trail, and 0xFF
}

TEST(WindowsFacts, KernelFactsSayTheyAreNotReadOnWindows) {
  EXPECT_EQ(SysfsRoot(), "");
  const sensors::SensorSource source(SysfsRoot());
  EXPECT_FALSE(source.Available());
  EXPECT_EQ(source.UnavailableReason().English(), "not read on Windows");
  EXPECT_EQ(sensors::StatusText({}, source.UnavailableReason()), "no sensors (not read on Windows)");
  const KernelLog log(KernelLogPath(), KernelLog::From::Boot);
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(log.OpenError(), ENOSYS);
  int x = 0;
  std::string whyNot;
  EXPECT_FALSE(PhysicalAddressOf(&x, &whyNot));
  EXPECT_EQ(whyNot, "not read on Windows");
  EXPECT_NE(SoftOfflinePage(0x1000), 0);
}

// NUL is a character device, as a console is, but no console: no status line is drawn there and
// no escape sequence is asked of it.
TEST(WindowsConsole, TheNulDeviceIsNoTerminal) {
  const int fd = ::_open("NUL", _O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(IsTerminal(fd));
  EXPECT_FALSE(TerminalTakesEscapes(fd));
  (void)::_close(fd);
}
