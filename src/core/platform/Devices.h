#pragma once
// The multimedia interface of the peripherals test: mciSendStringA and waveOutGetNumDevs.

#include <cstdint>
#include <string>

#include "core/platform/Translatable.h"

namespace platform {

constexpr std::uint32_t MCIERR_INVALID_DEVICE_ID = 257;       // no optical drive
constexpr std::uint32_t MCIERR_UNRECOGNIZED_COMMAND = 261;    // any other command
constexpr std::uint32_t MCIERR_HARDWARE = 262;                // the drive refused
constexpr std::uint32_t MCIERR_DEVICE_NOT_READY = 276;        // the drive could not be opened

// "SET CDAUDIO DOOR CLOSED WAIT" (letter case ignored, blanks collapsed) closes the tray of the
// first optical drive (DeviceSet::CloseFirstTray) and answers 0, or an error code; any other
// command answers MCIERR_UNRECOGNIZED_COMMAND. returnText, when given, is emptied; callback is unused.
std::uint32_t mciSendStringA(const std::string& command, std::string* returnText = nullptr,
                             std::uintptr_t callback = 0);

// Playback devices in the listing of DeviceSet::PcmListing (0 when there is none).
unsigned waveOutGetNumDevs();
// The same count from another listing (for tests).
unsigned CountPlaybackDevices(const std::string& pcmListing);

// ---- The devices behind these operations ------------------------------------------------------

// What the operations above ask of the machine's devices.
class DeviceSet {
 public:
  virtual ~DeviceSet() = default;
  // Closes the tray of the first optical drive: 0, or an MCIERR_ code.
  virtual std::uint32_t CloseFirstTray() = 0;
  // The sound cards' PCM listing (the text of /proc/asound/pcm); empty when there is none.
  virtual std::string PcmListing() = 0;
  // The playback devices: those of PcmListing() (Windows asks winmm).
  virtual unsigned PlaybackDevices();
};

// The machine's own devices (on Windows through winmm: mciSendStringW and waveOutGetNumDevs;
// with KELVARA_DEVICE_ROOT set, a machine without devices).
DeviceSet& MachineDevices();

// The devices the operations use from now on; nullptr goes back to the machine's own. Set it
// before workers run: it is read without a lock.
void UseDevices(DeviceSet* devices);

// The machine's own devices are looked up under DeviceRoot(): "/", or the folder that the
// environment variable KELVARA_DEVICE_ROOT names, which then stands in for it (its dev/cdrom,
// dev/sr0..sr7 and proc/asound/pcm are used). The test programs set it to an empty folder, so that
// no test, and no program a test starts, reaches a real drive.
std::string DeviceRoot();

// Where the sensors (hwmon, thermal zones, cpufreq, thermal_throttle) are read: "/sys", or the
// folder that the environment variable KELVARA_SYSFS names, laid out as /sys is. Tests aim it at
// fake trees of real machines' layouts. Empty on Windows, which has no sysfs.
std::string SysfsRoot();

// Why the kernel's hardware facts (the sensors, the memory error counters, the machine checks of
// the kernel log) are not read on this system at all: "not read on Windows"; empty on Linux,
// which reads them.
Sentence HardwareFactsNotRead();

}  // namespace platform
