/*
 * Checks the audio device calls. An unrecognised command string is refused and leaves an empty
 * reply. Playback devices are counted from lines of a sound card listing.
 */
#include "platform/Devices.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(Devices, UnknownCommandsAreRefused) {
  std::string text = "x";
  EXPECT_EQ(mciSendStringA("baebn7h fda4ba gfb4a4 777n7 few4 4a61234", &text, 0),
            MCIERR_UNRECOGNIZED_COMMAND);
  EXPECT_EQ(text, "");
  EXPECT_EQ(mciSendStringA(""), MCIERR_UNRECOGNIZED_COMMAND);
}

TEST(Devices, PlaybackDevicesAreCounted) {
  EXPECT_EQ(CountPlaybackDevices(""), 0u);
  // Only lines naming playback count, so two of these three.
  EXPECT_EQ(CountPlaybackDevices("00-00: ALC892 Analog : ALC892 Analog : playback 1 : capture 1\n"
                                 "00-01: ALC892 Digital : ALC892 Digital : playback 1\n"
                                 "00-02: ALC892 Alt Analog : ALC892 Alt Analog : capture 1\n"),
            2u);
  (void)waveOutGetNumDevs();  // any count; must not fail without /proc/asound
}
