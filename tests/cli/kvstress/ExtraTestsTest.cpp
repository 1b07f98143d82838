// The memory and vector tests of a kvstress run: their setup from the options, and what the
// summary says of them, read back with a JSON parser.

#include "cli/kvstress/ExtraTests.h"

#include <algorithm>
#include <fstream>

#include <gtest/gtest.h>

#include "cli/kvstress/Report.h"
#include "core/platform/PhysicalMemory.h"
#include "core/platform/WorkingMemory.h"
#include "core/workers/BadPages.h"
#include "core/workers/Contract.h"
#include "core/workers/TestState.h"
#include "core/workers/TestTable.h"
#include "support/TempDir.h"
#include "CommandLine.h"

namespace {

using nlohmann::json;

TEST(KvstressExtraTests, SetupHoldsWhatTheOptionsRun) {
  const ExtraTestSetup none = ExtraTestsFor(Options({"--tests", "prime"}), {0});
  EXPECT_FALSE(none.memory);
  EXPECT_FALSE(none.vectorHeat);

  const ExtraTestSetup both = ExtraTestsFor(Options({"--tests", "memory,vector", "--memory", "8M", "--isa", "scalar"}), {0, 0});
  ASSERT_TRUE(both.memory);
  EXPECT_EQ(both.memory->Bytes(), 8u << 20);
  EXPECT_EQ(both.memory->BlockCount(), 2u);
  EXPECT_EQ(both.isa, vectest::Isa::Scalar);

  const ExtraTestSetup heat = ExtraTestsFor(Options({"--mode", "heat", "--isa", "auto"}), {});
  EXPECT_TRUE(heat.vectorHeat);
  EXPECT_EQ(heat.isa, vectest::AvailableIsas().front()) << "auto is resolved to the widest";
  EXPECT_FALSE(ExtraTestsFor(Options({"--mode", "heat"}), {}).vectorHeat) << "the described heat load";
}

TEST(KvstressExtraTests, WhatCannotBeHadIsAnEnvironmentErrorSayingWhy) {
  const auto available = platform::AvailableMemoryBytes();
  ASSERT_TRUE(available);
  const std::string tooMuch = std::to_string(*available);
  try {
    (void)ExtraTestsFor(Options({"--tests", "memory", "--memory", tooMuch.c_str()}), {0});
    FAIL() << "a working set of all the available memory was taken";
  } catch (const EnvironmentError& error) {
    const std::string text = error.what();
    EXPECT_NE(text.find("asked"), std::string::npos) << text;
    EXPECT_NE(text.find("available"), std::string::npos) << text;
  }
  const std::vector<vectest::Isa> isas = vectest::AvailableIsas();
  for (const char* name : {"avx512", "avx2", "sse4", "ssse3"}) {
    if (std::find(isas.begin(), isas.end(), *vectest::ParseIsa(name)) != isas.end()) continue;
    EXPECT_THROW((void)ExtraTestsFor(Options({"--tests", "vector", "--isa", name}), {}), EnvironmentError) << name;
  }
}

class KvstressMemoryErrors : public testing::Test {
 protected:
  void SetUp() override { TestHalted = false; }
  void TearDown() override { TestHalted = false; }
};

TEST_F(KvstressMemoryErrors, KeptGoingErrorsAreListedWithOffsetWordsAndBitsAndMakeAFault) {
  MemoryWorkingSet set(4u << 20, {-1}, true);
  set.InjectFlip(0x1008, 0x11);
  (void)TMemory::RunPass(set, 0, 0);
  const json memory = json::parse(MemoryJson(set).dump());
  EXPECT_EQ(memory["bytes"], 4u << 20);
  EXPECT_EQ(memory["error_count"], 1);
  ASSERT_EQ(memory["errors"].size(), 1u);
  const json& error = memory["errors"][0];
  EXPECT_EQ(error["offset"], 0x1008);
  EXPECT_EQ(error["flipped_bits"], json({0, 4}));
  const std::uint64_t expected = std::stoull(error["expected"].get<std::string>(), nullptr, 16);
  const std::uint64_t found = std::stoull(error["found"].get<std::string>(), nullptr, 16);
  EXPECT_EQ(expected ^ found, 0x11u);
  EXPECT_NE(KeptGoingFaultText(set).find("1 memory words differed"), std::string::npos) << KeptGoingFaultText(set);

  MemoryWorkingSet clean(4u << 20, {-1}, true);
  (void)TMemory::RunPass(clean, 0, 0);
  EXPECT_EQ(KeptGoingFaultText(clean), "");
  EXPECT_TRUE(json::parse(MemoryJson(clean).dump())["errors"].empty());
}

TEST(KvstressExtraTests, TheSummaryNamesTheVectorUnit) {
  StressReport report({"vector"});
  report.vector = VectorJson(vectest::Isa::Scalar);
  const json summary = json::parse(SummaryJson(report, "6").dump());
  EXPECT_EQ(summary["vector"]["isa"], "scalar");
  EXPECT_EQ(summary["vector"]["lanes"], 1);
  EXPECT_FALSE(summary.contains("memory"));
  EXPECT_FALSE(summary.contains("per_core"));
}

}  // namespace
