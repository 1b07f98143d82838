#include "core/platform/Devices.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdlib>

#include "core/platform/common/PathText.h"

namespace platform {

using namespace common;

namespace {

// The devices through winmm, the multimedia interface these operations are named after. With
// KELVARA_DEVICE_ROOT set (the test programs set it) the machine counts as one without devices,
// so that no test reaches a real drive.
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

// Windows names its devices otherwise: there is no device folder but the one KELVARA_DEVICE_ROOT
// names, which stands for a machine without devices.
std::string DeviceRoot() {
  const char* root = std::getenv("KELVARA_DEVICE_ROOT");
  return root && *root ? WithSeparator(root) : std::string();
}

std::string SysfsRoot() { return std::string(); }

Sentence HardwareFactsNotRead() { return Sentence("SensorText", TRANSLATABLE("SensorText", "在 Windows 上不读取")); }

}  // namespace platform
