#include "core/platform/SystemFacts.h"

#include <windows.h>
#include <lmcons.h>

#include <optional>

#include "core/platform/common/SystemFactsText.h"
#include "core/platform/windows/WideText.h"

// The version Windows really is: GetVersionExW answers what the program's manifest declares.
extern "C" NTSYSAPI LONG NTAPI RtlGetVersion(PRTL_OSVERSIONINFOW version);

namespace platform {

using namespace common;

using windows::Utf8;

namespace {

unsigned ProcessorTypeOf(const SYSTEM_INFO& info) {
  switch (info.wProcessorArchitecture) {
    case PROCESSOR_ARCHITECTURE_AMD64: return 8664;
    case PROCESSOR_ARCHITECTURE_INTEL:
      if (info.wProcessorLevel == 3) return 386;
      if (info.wProcessorLevel == 4) return 486;
      return 586;
    default: return 0;
  }
}

// A text value under HKEY_LOCAL_MACHINE; nothing when it is not there.
std::optional<std::string> MachineText(const wchar_t* key, const wchar_t* name) {
  DWORD bytes = 0;
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (::RegGetValueW(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  text.resize(wcsnlen(text.c_str(), text.size()));
  return Utf8(text);
}

}  // namespace

MemoryStatus GlobalMemoryStatus() {
  MemoryStatus status;
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (!::GlobalMemoryStatusEx(&memory)) return status;
  status.totalPhys = memory.ullTotalPhys;
  status.availPhys = memory.ullAvailPhys;
  status.totalPageFile = memory.ullTotalPageFile;
  status.availPageFile = memory.ullAvailPageFile;
  return status;
}

std::string GetUserNameA() {
  wchar_t name[UNLEN + 1];
  DWORD size = UNLEN + 1;
  return ::GetUserNameW(name, &size) ? Utf8(name) : std::string();
}

std::string GetComputerNameA() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  return ::GetComputerNameW(name, &size) ? Utf8(std::wstring_view(name, size)) : std::string();
}

SystemInfo GetSystemInfo() {
  SYSTEM_INFO native{};
  ::GetNativeSystemInfo(&native);
  SystemInfo info;
  info.processorType = ProcessorTypeOf(native);
  // Every processor group: dwNumberOfProcessors counts the caller's group alone (at most 64).
  info.numberOfProcessors = unsigned(::GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  return info;
}

unsigned GetVersionPlatformId() { return VER_PLATFORM_WIN32_NT; }

std::string OperatingSystemName() {
  RTL_OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (RtlGetVersion(&version) != 0) return "Windows";
  return WindowsVersionName(version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber,
                            Utf8(version.szCSDVersion));
}

// The firmware's board facts, as Windows copies them from the SMBIOS tables at start.
std::string MotherboardName() {
  constexpr const wchar_t* bios = L"HARDWARE\\DESCRIPTION\\System\\BIOS";
  return BoardName(FirmwareFact(MachineText(bios, L"BaseBoardManufacturer").value_or("")),
                   FirmwareFact(MachineText(bios, L"BaseBoardProduct").value_or("")));
}

// Nothing in this program shuts down, restarts, logs off or renames the machine on Windows.
bool ExitWindowsEx(unsigned /*flags*/) { return false; }

bool SetComputerNameA(const std::string& /*name*/) { return false; }

}  // namespace platform
