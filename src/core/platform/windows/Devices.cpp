#include "core/platform/Devices.h"

#include <cstdlib>

namespace platform {

namespace {

// The optical drive's tray and the playback devices are not asked on Windows: winmm, which
// answers them there, loads its sound and CD drivers into the worker thread that asks, and
// under wine a worker that did so ended the run with an access violation. The tray command is
// not known here, and no playback device is counted.
class WindowsDevices final : public DeviceSet {
 public:
  std::uint32_t CloseFirstTray() override { return MCIERR_UNRECOGNIZED_COMMAND; }
  std::string PcmListing() override { return std::string(); }
};

}  // namespace

DeviceSet& MachineDevices() {
  static WindowsDevices devices;
  return devices;
}

// Windows names its devices otherwise: there is no device folder, except the one that
// KELVARA_DEVICE_ROOT names (the test programs set it; nothing is looked up in it here).
std::string DeviceRoot() {
  const char* root = std::getenv("KELVARA_DEVICE_ROOT");
  if (!root || !*root) return std::string();
  std::string folder = root;
  if (folder.back() != '/' && folder.back() != '\\') folder += '\\';
  return folder;
}

std::string SysfsRoot() { return std::string(); }

std::string HardwareFactsNotRead() { return "not read on Windows"; }

}  // namespace platform
