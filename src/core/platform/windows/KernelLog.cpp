#include "core/platform/KernelLog.h"

#include <cerrno>
#include <cstdlib>

namespace platform {

// Windows keeps no kernel log of records to read as it grows: the log never opens, with the
// reason ENOSYS (its hardware errors are events of the event log, not read here).
std::string KernelLogPath() {
  const char* path = std::getenv("KELVARA_KMSG");
  return path && *path ? path : std::string();
}

KernelLog::KernelLog(const std::string& /*path*/, From /*from*/) : openError_(ENOSYS) {}

KernelLog::~KernelLog() = default;

KernelLog::Records KernelLog::ReadNew() { return {}; }

}  // namespace platform
