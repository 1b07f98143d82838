/*
 * Answers system questions under Windows-style names from Linux sources: memory from sysinfo and
 * /proc/meminfo, user and host names, processor count and machine type from uname and sysconf, the
 * OS name from /etc/os-release, and board facts from the sysfs DMI folder. Power and host-name
 * changes run systemctl, loginctl or hostnamectl through RunIfInstalled. Each query gives an empty
 * or zero result when its source fails rather than throwing.
 */
#include "core/platform/SystemFacts.h"

#include <pwd.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

#include "core/platform/Devices.h"
#include "core/platform/Process.h"
#include "core/platform/common/SystemFactsText.h"

namespace platform {

using namespace common;

namespace {

// MemAvailable of /proc/meminfo in bytes, 0 when the kernel does not report it.
std::uint64_t MemAvailableBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kibibytes = 0;
  std::string unit;
  // Each line is read as key, number and unit, and the number is in kibibytes, so 2048 kB gives
  // 2097152 bytes.
  while (meminfo >> key >> kibibytes >> unit)
    if (key == "MemAvailable:") return kibibytes * 1024;
  return 0;
}

// Maps uname's machine string to a fixed code; any other machine string gives 0.
unsigned ProcessorTypeOfMachine(std::string_view machine) {
  if (machine == "x86_64") return 8664;
  if (machine == "i386") return 386;
  if (machine == "i486") return 486;
  if (machine == "i586" || machine == "i686") return 586;
  return 0;
}

// The first line of a firmware fact under class/dmi/id.
std::string DmiFact(const std::string& name) {
  std::ifstream file(SysfsRoot() + "/class/dmi/id/" + name);
  std::string text;
  std::getline(file, text);
  return FirmwareFact(text);
}

}  // namespace

MemoryStatus GlobalMemoryStatus() {
  MemoryStatus status;
  struct sysinfo info {};
  if (sysinfo(&info) != 0) return status;
  // A mem_unit of 0 is taken as 1 so the sizes are not zeroed; every sysinfo count is multiplied
  // by it.
  const std::uint64_t unit = info.mem_unit ? info.mem_unit : 1;
  status.totalPhys = std::uint64_t(info.totalram) * unit;
  const std::uint64_t available = MemAvailableBytes();
  // MemAvailable also counts memory the kernel can reclaim; bare freeram is used only when the
  // kernel does not report MemAvailable.
  status.availPhys = available ? available : std::uint64_t(info.freeram) * unit;
  status.totalPageFile = std::uint64_t(info.totalswap) * unit;
  status.availPageFile = std::uint64_t(info.freeswap) * unit;
  return status;
}

std::string GetUserNameA() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return {};
  return found->pw_name;
}

std::string GetComputerNameA() {
  char name[HOST_NAME_MAX + 1] = {};
  // The zeroed buffer and the length one short of its size keep a terminating zero even if the
  // name is cut.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

SystemInfo GetSystemInfo() {
  SystemInfo info;
  utsname machine{};
  if (uname(&machine) == 0) info.processorType = ProcessorTypeOfMachine(machine.machine);
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  info.numberOfProcessors = online > 0 ? unsigned(online) : 0;
  return info;
}

unsigned GetVersionPlatformId() { return VER_PLATFORM_WIN32_NT; }

std::string OperatingSystemName() {
  utsname names{};
  const std::string kernel =
      ::uname(&names) == 0 ? std::string(names.sysname) + " " + names.release : std::string("Linux");
  std::ifstream osRelease("/etc/os-release");
  for (std::string line; std::getline(osRelease, line);) {
    if (!line.starts_with("PRETTY_NAME=")) continue;
    std::string name = line.substr(std::string_view("PRETTY_NAME=").size());
    // The first and last characters are dropped as the quote pair, so PRETTY_NAME="Name" yields
    // Name; an unquoted value is kept whole.
    if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'')) name = name.substr(1, name.size() - 2);
    if (!name.empty()) return name + ", " + kernel;
  }
  return kernel;
}

std::string MotherboardName() { return BoardName(DmiFact("board_vendor"), DmiFact("board_name")); }

bool ExitWindowsEx(unsigned flags) {
  switch (flags) {
    case EWX_SHUTDOWN:
      return RunIfInstalled("systemctl", {"poweroff"});
    case EWX_REBOOT:
      return RunIfInstalled("systemctl", {"reboot"});
    case EWX_LOGOFF: {
      // The session of the desktop the program runs in; an id that looks like an option is none.
      const char* session = std::getenv("XDG_SESSION_ID");
      // With no session id, an empty one, or one starting with '-', nothing is run and the result
      // is false.
      return session && *session && *session != '-' && RunIfInstalled("loginctl", {"terminate-session", session});
    }
    default:
      return false;
  }
}

bool SetComputerNameA(const std::string& name) {
  // The name is checked first, so a rejected name never reaches hostnamectl.
  return IsValidComputerName(name) && RunIfInstalled("hostnamectl", {"set-hostname", name});
}

}  // namespace platform
