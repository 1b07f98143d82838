#include "core/platform/Process.h"

#include "core/platform/common/ChildBodies.h"
#include "core/platform/Files.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/platform/windows/ProcessText.h"
#include "core/platform/windows/WideText.h"

namespace platform {

using namespace common;

using windows::Handle;
using windows::CommandLine;
using windows::Wide;

int CurrentProcessId() { return int(::GetCurrentProcessId()); }

bool ProcessRunning(int pid) {
  if (pid <= 0) return false;
  const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, DWORD(pid)));
  // A process of another user exists all the same.
  if (!process.Valid()) return ::GetLastError() == ERROR_ACCESS_DENIED;
  return ::WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
}

std::string ProcessStartMark(int pid) {
  if (pid <= 0) return {};
  const Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, DWORD(pid)));
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!process.Valid() || ::WaitForSingleObject(process.Get(), 0) != WAIT_TIMEOUT ||
      !::GetProcessTimes(process.Get(), &created, &exited, &kernel, &user))
    return {};
  return std::to_string(std::uint64_t(created.dwHighDateTime) << 32 | created.dwLowDateTime);
}

namespace {

// The null device, as a handle that a started program inherits.
Handle NullDevice(DWORD access) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return Handle(::CreateFileW(L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));
}

// The three standard handles of a started program. Only they are inherited (the attribute
// list names them), so that a pipe of another program started meanwhile never leaks into it
// and holds that pipe open.
class StandardHandles {
 public:
  StandardHandles(HANDLE input, HANDLE output, HANDLE error) : handles_{input, output, error} {
    SIZE_T size = 0;
    (void)::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    list_ = std::make_unique<char[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_.get());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &size))
      throw std::system_error(windows::LastErrno(), std::generic_category(), "attribute list");
    // The same handle named twice is refused: the null device is opened once per direction.
    const std::size_t count = output == error ? 2 : 3;
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_, count * sizeof(HANDLE),
                                     nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(list);
      throw std::system_error(windows::LastErrno(), std::generic_category(), "attribute list");
    }
    info_.StartupInfo.cb = sizeof info_;
    info_.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info_.StartupInfo.hStdInput = input;
    info_.StartupInfo.hStdOutput = output;
    info_.StartupInfo.hStdError = error;
    info_.lpAttributeList = list;
  }
  ~StandardHandles() { ::DeleteProcThreadAttributeList(info_.lpAttributeList); }
  StandardHandles(const StandardHandles&) = delete;
  StandardHandles& operator=(const StandardHandles&) = delete;
  STARTUPINFOEXW* Info() { return &info_; }

 private:
  HANDLE handles_[3];
  std::unique_ptr<char[]> list_;
  STARTUPINFOEXW info_{};
};

// Starts the command line (the program looked up on PATH when application is null); the
// process's handle, or the Windows error code of the failure.
// environment: a block for the program, or null for this process's own.
std::optional<Handle> Start(const wchar_t* application, std::wstring commandLine, StandardHandles& standard,
                            DWORD& error, wchar_t* environment = nullptr) {
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(application, commandLine.data(), nullptr, nullptr, TRUE,
                        EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT, environment, nullptr,
                        &standard.Info()->StartupInfo, &process)) {
    error = ::GetLastError();
    return std::nullopt;
  }
  (void)::CloseHandle(process.hThread);
  return Handle(process.hProcess);
}

// The signal that stands for the exception that ended a process, 0 for an ordinary exit.
int SignalOfExitCode(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR: return SIGSEGV;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW: return SIGFPE;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION: return SIGILL;
    case STATUS_CONTROL_C_EXIT: return SIGINT;
    case 0xC0000409: return SIGABRT;  // STATUS_STACK_BUFFER_OVERRUN: the runtime's fail-fast abort
    default: return 0;
  }
}

void RecordEnd(HANDLE process, ChildEnd& end) {
  (void)::WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  if (!::GetExitCodeProcess(process, &code)) return;
  end.signal = SignalOfExitCode(code);
  if (end.signal == 0) end.exitCode = int(code);
}

// Text with its "\r\n" line ends (a program's standard error in the C library's text mode) as
// "\n", as the callers read lines on every system.
std::string WithNewlineEnds(std::string text) {
  std::string::size_type kept = 0;
  for (std::string::size_type i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) text[kept++] = text[i];
  text.resize(kept);
  return text;
}

// Collects what the process writes to the pipe's read end until every writer has closed it,
// or ends the process once timeoutMs have passed; then waits for it and records its end.
// Anonymous pipes cannot wait with a time-out: the pipe is looked at between short waits for
// the process.
ChildEnd CollectUntilEnd(HANDLE process, HANDLE readEnd, int timeoutMs) {
  ChildEnd end;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    DWORD available = 0;
    if (!::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) break;  // closed: it has ended
    if (available > 0) {
      char buffer[4096];
      DWORD got = 0;
      if (!::ReadFile(readEnd, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr)) break;
      end.errorOutput.append(buffer, got);
      continue;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      (void)::TerminateProcess(process, 1);
      end.timedOut = true;
      break;
    }
    (void)::WaitForSingleObject(process, 10);
  }
  RecordEnd(process, end);
  end.errorOutput = WithNewlineEnds(std::move(end.errorOutput));
  return end;
}

}  // namespace

bool RunIfInstalled(const std::string& program, const std::vector<std::string>& args) {
  try {
    // Without the redirections the helper merely writes on the program's own console.
    const Handle input = NullDevice(GENERIC_READ), output = NullDevice(GENERIC_WRITE);
    if (!input.Valid() || !output.Valid()) return false;
    StandardHandles standard(input.Get(), output.Get(), output.Get());
    DWORD error = 0;
    const auto process = Start(nullptr, CommandLine(program, args), standard, error);
    if (!process) return false;
    ChildEnd end;
    RecordEnd(process->Get(), end);
    return end.signal == 0 && end.exitCode == 0;
  } catch (const std::system_error&) {
    return false;
  }
}

// A program file is one Windows recognises as such (an .exe of any bitness, a .com); a
// script needs its interpreter.
bool ProgramFileRunnable(const std::string& path) {
  DWORD kind = 0;
  const std::wstring wide = Wide(path);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         ::GetBinaryTypeW(wide.c_str(), &kind);
}

namespace {

// The environment of a child that runs a body: the name and the argument of the body.
constexpr char kChildBodyVariable[] = "KELVARA_CHILD_BODY";
constexpr char kChildArgumentVariable[] = "KELVARA_CHILD_ARGUMENT";

// Starts the program at path with the command line (and the environment block, when given), its
// standard input and output on the null device and its standard error on a pipe, and collects
// what it writes there until it ends or timeoutMs have passed.
ChildEnd RunCollectingErrors(const std::string& path, const std::wstring& commandLine, wchar_t* environment,
                             int timeoutMs) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readPipe = nullptr, writePipe = nullptr;
  if (!::CreatePipe(&readPipe, &writePipe, &inherit, 0))
    throw std::system_error(windows::LastErrno(), std::generic_category(), "pipe");
  const Handle readEnd(readPipe);
  Handle writeEnd(writePipe);
  (void)::SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
  const Handle input = NullDevice(GENERIC_READ), output = NullDevice(GENERIC_WRITE);
  if (!input.Valid() || !output.Valid()) throw std::system_error(windows::LastErrno(), std::generic_category(), "NUL");
  StandardHandles standard(input.Get(), output.Get(), writeEnd.Get());
  DWORD error = 0;
  const auto process = Start(Wide(path).c_str(), commandLine, standard, error, environment);
  writeEnd = Handle();  // the program's copy alone keeps the pipe open
  if (!process) throw std::system_error(windows::ErrnoOf(error), std::generic_category(), path);
  return CollectUntilEnd(process->Get(), readEnd.Get(), timeoutMs);
}

}  // namespace

ChildEnd RunProgram(const std::string& path, const std::vector<std::string>& args, int timeoutMs) {
  return RunCollectingErrors(path, CommandLine(path, args), nullptr, timeoutMs);
}

// The program started again, told by its environment which body to run.
ChildEnd RunInChild(const char* name, const std::string& argument, int timeoutMs) {
  (void)common::Named(name);  // an unknown name fails here, not in the child
  const std::string program = ProgramPath();
  std::wstring environment =
      windows::EnvironmentWith({{kChildBodyVariable, name}, {kChildArgumentVariable, argument}});
  return RunCollectingErrors(program, CommandLine(program, {}), environment.data(), timeoutMs);
}

void RunChildBodyIfAsked() {
  const auto variable = [](const char* name) -> std::optional<std::string> {
    const wchar_t* value = ::_wgetenv(Wide(name).c_str());
    if (value == nullptr) return std::nullopt;
    return windows::Utf8(value);
  };
  const std::optional<std::string> name = variable(kChildBodyVariable);
  if (!name) return;
  const std::string argument = variable(kChildArgumentVariable).value_or("");
  // The body's own children, if it starts any, are not children of a body.
  (void)::_wputenv_s(Wide(kChildBodyVariable).c_str(), L"");
  (void)::_wputenv_s(Wide(kChildArgumentVariable).c_str(), L"");
  common::Named(*name)(argument);
  (void)std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace platform

// ---- A supervised copy ------------------------------------------------------------------------

namespace platform {

namespace {

// The copy's mark in its environment: the handle of its signs of life's write end.
constexpr char kSupervisedVariable[] = "KELVARA_SUPERVISED_LIFE";
std::atomic<HANDLE> lifeHandle{nullptr};
// What the copy writes there: a sign of life, and the end guard's last word.
constexpr char kLifeSign = 'L', kEndGuardSign = 'E';
std::atomic<std::int64_t> lastLifeShown{0};
std::atomic<HANDLE> supervisedProcess{nullptr};

std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The console's Ctrl-C and Ctrl-Break reach the copy too, which ends its run on them: the
// supervisor waits for that. When the console closes, the system ends the supervisor as this
// returns: it gives the copy its moment first.
BOOL WINAPI LeaveEndingToCopy(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
    if (const HANDLE copy = supervisedProcess.load()) (void)::WaitForSingleObject(copy, 4500);
  }
  return TRUE;
}

// A standard handle as one the copy inherits; the handle itself when it has none to give.
Handle InheritableStandard(DWORD which) {
  const HANDLE own = ::GetStdHandle(which);
  HANDLE copy = nullptr;
  if (own == nullptr || own == INVALID_HANDLE_VALUE ||
      !::DuplicateHandle(::GetCurrentProcess(), own, ::GetCurrentProcess(), &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return Handle(nullptr);
  return Handle(copy);
}

// Reads what the copy sent; false once its end is closed (the copy is gone).
bool TakeLife(HANDLE readEnd, bool& showedLife, CopyEnd& end) {
  for (;;) {
    DWORD available = 0;
    if (!::PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    char buffer[64];
    DWORD got = 0;
    if (!::ReadFile(readEnd, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr)) return false;
    showedLife = true;
    end.endGuard = end.endGuard || std::memchr(buffer, kEndGuardSign, got) != nullptr;
  }
}

}  // namespace

SupervisedCopy StartSupervisedCopy(const std::vector<std::string>& arguments) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readPipe = nullptr, writePipe = nullptr;
  if (!::CreatePipe(&readPipe, &writePipe, &inherit, 0))
    throw std::system_error(windows::LastErrno(), std::generic_category(), "pipe");
  Handle readEnd(readPipe), writeEnd(writePipe);
  (void)::SetHandleInformation(readEnd.Get(), HANDLE_FLAG_INHERIT, 0);
  const Handle input = InheritableStandard(STD_INPUT_HANDLE), output = InheritableStandard(STD_OUTPUT_HANDLE),
               error = InheritableStandard(STD_ERROR_HANDLE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.Get();
  startup.hStdOutput = output.Get();
  startup.hStdError = error.Get();
  const std::string program = ProgramPath();
  std::vector<std::string> rest(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
  std::wstring commandLine = CommandLine(program, rest);
  std::wstring environment = windows::EnvironmentWith(
      {{kSupervisedVariable, std::to_string(reinterpret_cast<std::uintptr_t>(writeEnd.Get()))}});
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                        environment.data(), nullptr, &startup, &process))
    throw std::system_error(windows::LastErrno(), std::generic_category(), "cannot start the test process");
  (void)::CloseHandle(process.hThread);
  supervisedProcess = process.hProcess;
  (void)::SetConsoleCtrlHandler(LeaveEndingToCopy, TRUE);
  return {int(process.dwProcessId), reinterpret_cast<std::intptr_t>(process.hProcess),
          reinterpret_cast<std::intptr_t>(readEnd.Release())};
}

CopyEnd WaitForSupervisedCopy(const SupervisedCopy& copy, std::chrono::milliseconds silenceLimit) {
  const HANDLE process = reinterpret_cast<HANDLE>(copy.process);
  const Handle readEnd(reinterpret_cast<HANDLE>(copy.lifeEnd));
  bool lifeOpen = true, everAlive = false;
  std::int64_t lastLife = SteadyMilliseconds(), lastLook = lastLife;
  CopyEnd end;
  while (::WaitForSingleObject(process, 500) == WAIT_TIMEOUT) {
    bool showed = false;
    if (lifeOpen) lifeOpen = TakeLife(readEnd.Get(), showed, end);
    const std::int64_t now = SteadyMilliseconds();
    // A look that comes late means this process itself was held: the copy was held too.
    if (showed || now - lastLook > 2000) lastLife = now;
    everAlive = everAlive || showed;
    lastLook = now;
    if (everAlive && now - lastLife > silenceLimit.count()) {
      (void)::TerminateProcess(process, 1);
      (void)::WaitForSingleObject(process, INFINITE);
      end.silent = true;
      break;
    }
  }
  DWORD code = 0;
  if (!end.silent && ::GetExitCodeProcess(process, &code)) end.exitCode = std::int64_t(code);
  return end;
}

bool BecomeSupervisedCopy() {
  const wchar_t* mark = ::_wgetenv(Wide(kSupervisedVariable).c_str());
  if (mark == nullptr || *mark == L'\0') return false;
  const HANDLE handle = reinterpret_cast<HANDLE>(std::uintptr_t(std::wcstoull(mark, nullptr, 10)));
  (void)::_wputenv_s(Wide(kSupervisedVariable).c_str(), L"");
  // The copy's own children (a self-test's child bodies) do not inherit it, and a full pipe
  // never holds the copy up.
  (void)::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  DWORD mode = PIPE_NOWAIT;
  (void)::SetNamedPipeHandleState(handle, &mode, nullptr, nullptr);
  lifeHandle = handle;
  return true;
}

void ShowLifeToSupervisor() {
  const HANDLE handle = lifeHandle.load();
  if (handle == nullptr) return;
  const std::int64_t now = SteadyMilliseconds();
  std::int64_t last = lastLifeShown.load();
  if (now - last < 1000 || !lastLifeShown.compare_exchange_strong(last, now)) return;
  DWORD written = 0;
  (void)::WriteFile(handle, &kLifeSign, 1, &written, nullptr);
}

void TellSupervisorTheEndGuardEnds() {
  const HANDLE handle = lifeHandle.load();
  DWORD written = 0;
  if (handle != nullptr) (void)::WriteFile(handle, &kEndGuardSign, 1, &written, nullptr);
}

std::string CopyEndText(const CopyEnd& end) {
  if (end.exitCode < 0xC0000000LL) return "exit status " + std::to_string(end.exitCode);
  char code[16];
  (void)std::snprintf(code, sizeof code, "0x%08llX", static_cast<unsigned long long>(end.exitCode));
  const char* what = end.exitCode == EXCEPTION_ACCESS_VIOLATION     ? " (access violation)"
                     : end.exitCode == EXCEPTION_STACK_OVERFLOW     ? " (stack overflow)"
                     : end.exitCode == EXCEPTION_ILLEGAL_INSTRUCTION ? " (illegal instruction)"
                     : end.exitCode == 0xC0000409                   ? " (fail-fast abort)"
                     : end.exitCode == STATUS_CONTROL_C_EXIT        ? " (ended by Ctrl-C)"
                                                                    : "";
  return std::string("exception ") + code + what;
}

bool CopyEndedFromOutside(const CopyEnd& end) { return end.exitCode == STATUS_CONTROL_C_EXIT; }

}  // namespace platform
