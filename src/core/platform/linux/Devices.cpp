/*
 * Closes optical drive trays and reads the ALSA PCM listing under DeviceRoot. Setting
 * KELVARA_DEVICE_ROOT lets another folder tree stand in for "/".
 */
#include "core/platform/Devices.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/platform/common/PathText.h"

namespace platform {

using namespace common;

namespace {

// The first optical drive is opened non-blocking, so that a drive without a disc opens at all.
class LinuxDevices final : public DeviceSet {
 public:
  // The first listed device that exists and opens decides the result: 0, or MCIERR_HARDWARE if the
  // ioctl fails. If devices exist but none opens, the result is MCIERR_DEVICE_NOT_READY. If none
  // exists, it is MCIERR_INVALID_DEVICE_ID.
  std::uint32_t CloseFirstTray() override {
    const std::string root = DeviceRoot();
    const char* const devices[] = {"dev/cdrom", "dev/sr0", "dev/sr1", "dev/sr2", "dev/sr3",
                                   "dev/sr4",   "dev/sr5", "dev/sr6", "dev/sr7"};
    bool any = false;
    for (const char* device : devices) {
      const std::string path = root + device;
      if (::access(path.c_str(), F_OK) != 0) continue;
      any = true;
      const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) continue;
      const int result = ::ioctl(fd, CDROMCLOSETRAY, 0);
      ::close(fd);
      return result == 0 ? 0 : MCIERR_HARDWARE;
    }
    return any ? MCIERR_DEVICE_NOT_READY : MCIERR_INVALID_DEVICE_ID;
  }

  std::string PcmListing() override {
    std::ifstream in(DeviceRoot() + "proc/asound/pcm");
    if (!in) return {};
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

}  // namespace

DeviceSet& MachineDevices() {
  static LinuxDevices devices;
  return devices;
}

std::string DeviceRoot() {
  const char* root = std::getenv("KELVARA_DEVICE_ROOT");
  // Ends in a separator, so relative names such as "dev/sr0" and "proc/asound/pcm" append
  // directly.
  return root && *root ? WithSeparator(root) : "/";
}

std::string SysfsRoot() {
  const char* root = std::getenv("KELVARA_SYSFS");
  // Unlike DeviceRoot, no separator is added.
  return root && *root ? root : "/sys";
}

// An empty Sentence, which renders as empty text.
Sentence HardwareFactsNotRead() { return {}; }

}  // namespace platform
