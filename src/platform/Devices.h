#pragma once
// The multimedia interface of the peripherals test: mciSendStringA and waveOutGetNumDevs.

#include <cstdint>
#include <string>

namespace platform {

constexpr std::uint32_t MCIERR_INVALID_DEVICE_ID = 257;       // no optical drive
constexpr std::uint32_t MCIERR_UNRECOGNIZED_COMMAND = 261;    // any other command
constexpr std::uint32_t MCIERR_HARDWARE = 262;                // the drive refused
constexpr std::uint32_t MCIERR_DEVICE_NOT_READY = 276;        // the drive could not be opened

// "SET CDAUDIO DOOR CLOSED WAIT" (letter case ignored, blanks collapsed) closes the tray of the
// first optical drive (ioctl CDROMCLOSETRAY on /dev/sr0..sr7 or /dev/cdrom, opened
// non-blocking) and answers 0, or an error code; any other command answers
// MCIERR_UNRECOGNIZED_COMMAND. returnText, when given, is emptied; callback is unused.
std::uint32_t mciSendStringA(const std::string& command, std::string* returnText = nullptr,
                             std::uintptr_t callback = 0);

// Playback devices listed in /proc/asound/pcm (0 when the file is absent).
unsigned waveOutGetNumDevs();
// The same count from another listing (for tests).
unsigned CountPlaybackDevices(const std::string& pcmListing);

}  // namespace platform
