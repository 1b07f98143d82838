#include "core/platform/Devices.h"

#include <fcntl.h>
#include <linux/cdrom.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::string Normalised(const std::string& command) {
  std::string out;
  std::istringstream words(command);
  for (std::string word; words >> word;) {
    if (!out.empty()) out += ' ';
    for (char c : word) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// The first optical drive is opened non-blocking, so that a drive without a disc opens at all.
class MachineDevices final : public DeviceSet {
 public:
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

MachineDevices machineDevices;
std::atomic<DeviceSet*> devicesInUse{&machineDevices};

}  // namespace

void UseDevices(DeviceSet* devices) { devicesInUse.store(devices ? devices : &machineDevices); }

std::string DeviceRoot() {
  const char* root = std::getenv("KELVARA_DEVICE_ROOT");
  if (!root || !*root) return "/";
  std::string folder = root;
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::string SysfsRoot() {
  const char* root = std::getenv("KELVARA_SYSFS");
  return root && *root ? root : "/sys";
}

std::uint32_t mciSendStringA(const std::string& command, std::string* returnText,
                             std::uintptr_t /*callback*/) {
  if (returnText) returnText->clear();
  if (Normalised(command) == "SET CDAUDIO DOOR CLOSED WAIT") return devicesInUse.load()->CloseFirstTray();
  return MCIERR_UNRECOGNIZED_COMMAND;
}

unsigned CountPlaybackDevices(const std::string& pcmListing) {
  unsigned count = 0;
  std::istringstream lines(pcmListing);
  for (std::string line; std::getline(lines, line);)
    if (line.find(": playback ") != std::string::npos) ++count;
  return count;
}

unsigned waveOutGetNumDevs() { return CountPlaybackDevices(devicesInUse.load()->PcmListing()); }

}  // namespace platform
