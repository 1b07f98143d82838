#include "core/fleet/Findings.h"

#include <algorithm>

#include <gtest/gtest.h>

TEST(Findings, KindOfAFaultFromItsModuleAndText) {
  struct Case {
    const char* module;
    const char* text;
    const char* kind;
  };
  const Case cases[] = {
      {"TPrime", "Exception", "fault"},
      {"TQuickSort", "Access violation at address 0", "fault"},
      {"TPrime", "Wrong result: expected 9592 primes, found 9591", "wrong-result"},
      {"TPrime", "no pass for 62 s (its slowest pass so far took 0.9 s)", "hung"},
      {"TCPUWarmer", "no progress for 61 s", "hung"},
      {"TCache", "no pass in its step of 60 s", "hung"},
      {"Timer", "Timing error", "timing"},
      {"EDAC", "mc0/dimm1 \"DIMM_A2\": corrected errors rose by 2", "memory-errors"},
      {"MCE", "machine check: CPU 2 bank 5 status 0x...", "machine-check"},
      {"TPrime", "wrong result", "fault"},  // only the fault block's own words
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + ": " + c.text);
    EXPECT_EQ(fleet::FindingKind(c.module, c.text), c.kind);
    const auto& kinds = fleet::FindingKinds();
    EXPECT_NE(std::find(kinds.begin(), kinds.end(), c.kind), kinds.end());
  }
}
