// The machine's facts against the kernel's own figures in /proc.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "core/sysinfo/SystemInfo.h"

namespace {

// MemTotal of /proc/meminfo in bytes.
std::int64_t KernelMemTotal() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key, unit;
  std::int64_t kibibytes = 0;
  while (meminfo >> key >> kibibytes >> unit)
    if (key == "MemTotal:") return kibibytes * 1024;
  return 0;
}

TEST(TSystemFacts, AreReadFromTheMachine) {
  const TSystem system;
  // Beyond 2 GB the byte count must not wrap.
  EXPECT_NEAR(static_cast<double>(system.totalPhysmemory()), static_cast<double>(KernelMemTotal()), 1024.0 * 1024);
  EXPECT_GT(system.AvailPhysmemory(), 0);
  EXPECT_LE(system.AvailPhysmemory(), system.totalPhysmemory());
  EXPECT_LE(system.AvailPageFile(), system.totalPageFile());
  EXPECT_FALSE(system.Username().empty());
  EXPECT_FALSE(system.Computername().empty());
  EXPECT_GE(system.Processorcount(), 1);
  EXPECT_EQ(system.system(), bsWinNT);
  EXPECT_EQ(system.windowsdirectory(), "");
}

}  // namespace
