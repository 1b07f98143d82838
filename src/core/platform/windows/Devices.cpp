#include "core/platform/Devices.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdlib>

namespace platform {

namespace {

// The devices through winmm: the multimedia interface that these operations are named after.
class WindowsDevices final : public DeviceSet {
 public:
  std::uint32_t CloseFirstTray() override {
    if (!DeviceRoot().empty()) return MCIERR_INVALID_DEVICE_ID;
    return std::uint32_t(::mciSendStringW(L"set cdaudio door closed wait", nullptr, 0, nullptr));
  }
  std::string PcmListing() override { return std::string(); }
  unsigned PlaybackDevices() override { return DeviceRoot().empty() ? ::waveOutGetNumDevs() : 0; }
};

}  // namespace

DeviceSet& MachineDevices() {
  static WindowsDevices devices;
  return devices;
}

// Windows names its devices otherwise: there is no device folder, except the one that
// KELVARA_DEVICE_ROOT names, which stands for a machine without devices (no test reaches a
// real drive).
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
