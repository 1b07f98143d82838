// The multimedia operations of Devices.h, alike on every system: each system's Devices.cpp
// gives the machine's own DeviceSet.
#include "core/platform/Devices.h"

#include <atomic>
#include <cctype>
#include <sstream>

namespace platform {

namespace {

// Collapses runs of whitespace into single spaces, trims both ends and upper-cases ASCII. "  set
// cdaudio  door closed wait" becomes "SET CDAUDIO DOOR CLOSED WAIT".
std::string Normalised(const std::string& command) {
  std::string out;
  std::istringstream words(command);
  for (std::string word; words >> word;) {
    if (!out.empty()) out += ' ';
    for (char c : word) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// The set installed by UseDevices. While it is null, Devices falls back to MachineDevices().
std::atomic<DeviceSet*> devicesInUse{nullptr};

DeviceSet& Devices() {
  DeviceSet* devices = devicesInUse.load();
  return devices ? *devices : MachineDevices();
}

}  // namespace

unsigned DeviceSet::PlaybackDevices() { return CountPlaybackDevices(PcmListing()); }

void UseDevices(DeviceSet* devices) { devicesInUse.store(devices); }

std::uint32_t mciSendStringA(const std::string& command, std::string* returnText,
                             std::uintptr_t /*callback*/) {
  // The return text is emptied even when the command is not recognised.
  if (returnText) returnText->clear();
  // This one command is the only one recognised. Every other command gives
  // MCIERR_UNRECOGNIZED_COMMAND.
  if (Normalised(command) == "SET CDAUDIO DOOR CLOSED WAIT") return Devices().CloseFirstTray();
  return MCIERR_UNRECOGNIZED_COMMAND;
}

unsigned CountPlaybackDevices(const std::string& pcmListing) {
  unsigned count = 0;
  std::istringstream lines(pcmListing);
  for (std::string line; std::getline(lines, line);)
    if (line.find(": playback ") != std::string::npos) ++count;
  return count;
}

unsigned waveOutGetNumDevs() { return Devices().PlaybackDevices(); }

}  // namespace platform
