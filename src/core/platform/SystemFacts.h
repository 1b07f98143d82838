#pragma once
// System facts and the session's power actions: memory, user and computer names, processor
// type and count, the operating system's family, shutdown, restart, log-off and renaming.

#include <cstdint>
#include <string>

namespace platform {

// GlobalMemoryStatus: sizes in bytes, 64-bit. The paging file is the swap space.
struct MemoryStatus {
  std::uint64_t totalPhys = 0;
  std::uint64_t availPhys = 0;  // MemAvailable of /proc/meminfo, else the free memory
  std::uint64_t totalPageFile = 0;
  std::uint64_t availPageFile = 0;
};
MemoryStatus GlobalMemoryStatus();

// The name of the user the process runs as; empty when it cannot be read.
std::string GetUserNameA();
// The host name; empty when it cannot be read.
std::string GetComputerNameA();

// GetSystemInfo: the processor type in the Windows numbering (386, 486, 586 for the 32-bit x86
// machines, 8664 for x86-64, 0 for any other machine) and the processors online.
struct SystemInfo {
  unsigned processorType = 0;
  unsigned numberOfProcessors = 0;
};
SystemInfo GetSystemInfo();

// GetVersionExA's platform identifier. Linux answers 2, the family of protected, multi-user
// systems (VER_PLATFORM_WIN32_NT); 0 and 1 are the Win32s and Windows 95 families.
constexpr unsigned VER_PLATFORM_WIN32s = 0;
constexpr unsigned VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr unsigned VER_PLATFORM_WIN32_NT = 2;
unsigned GetVersionPlatformId();

// The operating system as a person reads it: the distribution's PRETTY_NAME from
// /etc/os-release and the kernel ("Debian GNU/Linux 12 (bookworm), Linux 6.1.0-13-amd64"); the
// kernel alone when os-release cannot be read. On Windows the WindowsVersionName of RtlGetVersion's
// numbers.
std::string OperatingSystemName();

// The name of a version of Windows: "Windows 11 build 22631", "Windows 10 build 19045". Windows 11
// still numbers itself 10.0 and is told apart by its build, 22000 and later; other versions are
// named by their numbers ("Windows 6.1 build 7601"). A service pack follows the build.
std::string WindowsVersionName(unsigned major, unsigned minor, unsigned build, const std::string& servicePack);

// The motherboard as the firmware names it: board_vendor and board_name of class/dmi/id under
// SysfsRoot() ("ASUSTeK COMPUTER INC. PRIME B450M-A"), each trimmed, a firmware's placeholder
// ("To be filled by O.E.M.", "Default string", ...) left out; empty when neither is known. On
// Windows BaseBoardManufacturer and BaseBoardProduct under HARDWARE\DESCRIPTION\System\BIOS.
std::string MotherboardName();

// ExitWindowsEx: asks the session manager (systemctl, loginctl) to log off, shut down or
// restart. False when it refuses or cannot be asked; always false on Windows, where nothing
// in the program asks for it.
constexpr unsigned EWX_LOGOFF = 0;
constexpr unsigned EWX_SHUTDOWN = 1;
constexpr unsigned EWX_REBOOT = 2;
bool ExitWindowsEx(unsigned flags);

// SetComputerNameA: asks hostnamectl to set the host name. A name that is not a valid host
// name (letters, digits, '-' and '.', 1 to 63 characters, not starting with '-' or '.') is
// refused without asking. False on any refusal, and always on Windows.
bool SetComputerNameA(const std::string& name);
bool IsValidComputerName(const std::string& name);

}  // namespace platform
