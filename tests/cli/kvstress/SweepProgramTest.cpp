// kvstress --sweep as a user runs it: a clean round, a pass whose result comes back with a bit
// flipped (the faulting kvstress's seam, on the pass's own thread) confirmed by its replays and
// then replayed from its seed, and a hardware fault inside a pass.

#include <gtest/gtest.h>

#include "cli/kvstress/ProgramFixture.h"

namespace {

using SweepProgram = Kvstress;

TEST_F(SweepProgram, ARoundRunsEachKernelOnEachCpuAndPasses) {
  Start({"--sweep", "--cpus", "0", "--sweep-kernels", "integer,zlib,atomics", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_NE(errors.find("kvstress: sweep: 3 kernels on each of 1 CPU, one CPU at a time, one round"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find("Suspect cores: none"), std::string::npos) << errors;
  EXPECT_FALSE(LinesFrom("PASSED: no fault in ").empty()) << errors;
  const json sweep = Summary()["sweep"];
  EXPECT_EQ(sweep["kernels"], json({"integer", "zlib", "atomics"}));
  EXPECT_EQ(sweep["rounds"], 1);
  EXPECT_EQ(sweep["passes"], 3);
  EXPECT_EQ(sweep["cpus"][0]["cpu"], 0);
  EXPECT_TRUE(sweep["findings"].empty());
  EXPECT_EQ(Summary()["result"], "stable");
}

TEST_F(SweepProgram, AWrongResultIsConfirmedBeforeTheVerdictAndItsSeedReplaysThePass) {
  command.SetVariable("KELVARA_TEST_FAULT", "pass:flip:TSweep");
  Start({"--sweep", "--cpus", "0", "--sweep-kernels", "crc32c", "--json", SummaryPath()}, FAULTING_KVSTRESS_PROGRAM);
  ASSERT_EQ(Finish(), 1) << errors;
  const json summary = Summary();
  ASSERT_EQ(summary["sweep"]["findings"].size(), 1u) << summary["sweep"];
  const json& finding = summary["sweep"]["findings"][0];
  EXPECT_EQ(finding["kernel"], "crc32c");
  EXPECT_EQ(finding["cpu"], 0);
  EXPECT_EQ(finding["kind"], "wrong-result");
  EXPECT_EQ(finding["differing_bits"], "0x0000000000000001");
  // The flip came once: the replays on CPU 0 are right, so the core is intermittent (or, on a
  // machine of one CPU, not confirmed elsewhere).
  EXPECT_EQ(finding["triage"]["failing_cpu"]["runs"], 3);
  EXPECT_EQ(finding["triage"]["failing_cpu"]["wrong"], 0);
  const std::string line = finding["triage"]["text"];
  EXPECT_NE(errors.find("kvstress: sweep: crc32c on CPU 0, seed " + finding["seed"].get<std::string>() + ": expected "),
            std::string::npos)
      << errors;
  EXPECT_NE(errors.find("kvstress: sweep: " + line), std::string::npos) << errors;
  EXPECT_NE(LinesFrom("FAILED: TSweep: crc32c on CPU 0").at(0).find(line), std::string::npos) << errors;
  EXPECT_EQ(summary["faults"][0]["kind"], "wrong-result");
  EXPECT_EQ(JournalRecords().back()["result"], "fault");
  EXPECT_EQ(JournalRecords().end()[-2]["type"], "fault");

  errors.clear();
  Start({"--replay", finding["seed"], "--sweep-kernels", "crc32c", "--cpus", "0", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_EQ(Summary()["sweep"]["replay_seed"], finding["seed"]);
  EXPECT_EQ(Summary()["sweep"]["passes"], 1);
}

TEST_F(SweepProgram, AHardwareFaultInAPassIsAFindingWithItsText) {
  command.SetVariable("KELVARA_TEST_FAULT", "pass:null:TSweep");
  Start({"--sweep", "--cpus", "0", "--sweep-kernels", "mul128", "--json", SummaryPath()}, FAULTING_KVSTRESS_PROGRAM);
  ASSERT_EQ(Finish(), 1) << errors;
  const json summary = Summary();
  const json& finding = summary["sweep"]["findings"][0];
  EXPECT_EQ(finding["kind"], "fault");
  EXPECT_NE(finding["text"].get<std::string>().find("Access violation"), std::string::npos) << finding;
}

TEST_F(SweepProgram, RefusesAnUnknownKernelAndTheOptionsOfOtherRuns) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--sweep", "--sweep-kernels", "nope"},
                                                    {"--sweep", "--per-core"},
                                                    {"--sweep-kernels", "aes"},
                                                    {"--replay", "0xfoo"}}) {
    errors.clear();
    Start(arguments);
    EXPECT_EQ(Finish(), 2) << arguments[0];
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  }
}

}  // namespace
