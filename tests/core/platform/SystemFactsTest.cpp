// The system facts that are a rule rather than a reading: the name of a version of Windows.

#include "core/platform/SystemFacts.h"

#include <gtest/gtest.h>

namespace {

// Windows 11 numbers itself 10.0 as Windows 10 does: its build tells them apart.
TEST(WindowsVersionName, ElevenFromItsBuildOthersByTheirNumbers) {
  const struct {
    unsigned major, minor, build;
    const char* servicePack;
    const char* name;
  } cases[] = {
      {10, 0, 19045, "", "Windows 10 build 19045"},
      {10, 0, 21999, "", "Windows 10 build 21999"},
      {10, 0, 22000, "", "Windows 11 build 22000"},
      {10, 0, 26100, "", "Windows 11 build 26100"},
      {6, 1, 7601, "Service Pack 1", "Windows 6.1 build 7601 Service Pack 1"},
      {6, 3, 9600, "", "Windows 6.3 build 9600"},
      {10, 1, 30000, "", "Windows 10.1 build 30000"},  // a later version is not guessed at
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::WindowsVersionName(c.major, c.minor, c.build, c.servicePack), c.name);
  }
}

}  // namespace
