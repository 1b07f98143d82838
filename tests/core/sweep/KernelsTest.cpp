// The kernels: each agrees with its other path on this machine, repeats its pass from its seed,
// and catches a flipped bit and every fault kind the self-test injects into its pass.

#include <gtest/gtest.h>

#include <cstring>

#include "core/platform/Topology.h"
#include "core/run/SelfTest.h"
#include "core/sweep/CryptoKernels.h"
#include "core/sweep/Passes.h"
#include "core/sweep/Sweep.h"
#include "core/sweep/VectorSteps.h"

namespace sweep {
namespace {

PassContext HereAndHere() {
  const int cpu = std::max(0, platform::GetCurrentProcessorNumber());
  return {cpu, cpu};
}

TEST(SweepKernels, EachAgreesWithItsOtherPathAndRepeatsFromItsSeed) {
  ASSERT_FALSE(AvailableKernels().empty());
  for (const Kernel* kernel : AvailableKernels())
    for (std::uint64_t seed : {1ull, 0x9E3779B97F4A7C15ull, ~0ull}) {
      SCOPED_TRACE(std::string(kernel->name) + ", seed " + Hex(seed));
      const Check first = kernel->run(seed, HereAndHere()), again = kernel->run(seed, HereAndHere());
      EXPECT_FALSE(first.Wrong()) << "expected " << Hex(first.expected) << ", actual " << Hex(first.actual);
      EXPECT_GT(first.compared, 0u);
      EXPECT_EQ(first.compared, again.compared);
    }
}

TEST(SweepKernels, AFlippedBitInEachKernelsResultIsCaughtWithTheBitThatDiffers) {
  for (const Kernel* kernel : AvailableKernels()) {
    SCOPED_TRACE(kernel->name);
    workers::InjectWrongResult();
    const Check check = kernel->run(7, HereAndHere());
    EXPECT_EQ(check.wrong, 1u);
    EXPECT_EQ(check.DifferingBits(), 1u);
    EXPECT_EQ(BitList(check.DifferingBits()), "0");
    EXPECT_FALSE(kernel->run(7, HereAndHere()).Wrong());  // the flip was taken once
  }
}

// The self-test's sweep rows: each kernel's pass through the real runner, pinned to the CPU the
// test runs on, with every kind a pass can meet injected; the process runs on after each.
TEST(SweepKernels, TheSelfTestCatchesEveryKindInEveryKernelsPass) {
  const SelfTestMatrix matrix = RunSweepSelfTest();
  ASSERT_EQ(matrix.tests.size(), AvailableKernels().size());
  EXPECT_EQ(matrix.kinds.size(), 7u);
  for (std::size_t row = 0; row < matrix.tests.size(); ++row)
    for (std::size_t kind = 0; kind < matrix.kinds.size(); ++kind)
      EXPECT_TRUE(matrix.caught[row][kind]) << matrix.tests[row] << ", " << KindName(matrix.kinds[kind]);
  EXPECT_EQ(matrix.Lines().back(), "Every injected fault was caught.");
}

// The vector kernels' scalar path against answers recorded once; every width this CPU has
// agrees with it (the first test), so the widest unit and the baseline give these answers.
TEST(SweepKernels, TheVectorStepsGiveTheirKnownAnswers) {
  const struct {
    std::uint64_t seed, checksum, kept;
  } answers[] = {{1, 0x252bbf8db5242183, 134}, {2, 0xa9f4a4e9ae7b98d4, 135}, {0xfeedface, 0x04194dc0e15c770e, 113}};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.seed);
    Seeded random(answer.seed);
    VectorInput in;
    FillVectorInput(in, random);
    VectorOutput out;
    ScalarVectorSteps(in, out);
    std::uint64_t sum = workers::ChecksumStart;
    for (std::size_t i = 0; i < VectorWords; ++i) sum = workers::ChecksumAdd(sum, out.out[i]);
    for (std::size_t i = 0; i < out.kept; ++i) sum = workers::ChecksumAdd(sum, out.compressed[i]);
    EXPECT_EQ(Hex(sum), Hex(answer.checksum));
    EXPECT_EQ(out.kept, answer.kept);
  }
}

// The CRC32C kernel takes three ranges at a time over the words they all have, then the rest of
// each alone: ranges of every length from empty to a few words, side by side with longer ones,
// agree with the table CRC (a wrong join would be a wrong result on a sound core).
TEST(SweepKernels, CrcRangesTakenTogetherAgreeWithTheTableCrcAtEveryLength) {
  if (!KernelNamed("crc32c")->available()) GTEST_SKIP() << "this CPU has no SSE4.2";
  CrcWork work;
  Seeded random(3);
  work.Draw(random, 0);
  for (int i = 0; i < CrcWork::Ranges; ++i)
    work.sizes[i] = i < 66 ? std::size_t(i) : sizeof work.buffer - 64 - std::size_t(7 * (i % 5));
  work.sizes[66] = 0;  // an empty range beside two long ones
  work.Tested();
  Tally tally;
  work.Compare(tally);
  EXPECT_EQ(tally.Result().compared, std::uint64_t(CrcWork::Ranges));
  EXPECT_FALSE(tally.Result().Wrong()) << "expected " << Hex(tally.Result().expected) << ", actual "
                                       << Hex(tally.Result().actual);
}

TEST(SweepKernels, AListNamesKernelsInItsOrderAndRefusesUnknownOrRepeatedOnes) {
  EXPECT_EQ(KernelsOf("").size(), AvailableKernels().size());
  const std::vector<const Kernel*> two = KernelsOf("mul128,integer");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_STREQ(two[0]->name, "mul128");
  EXPECT_STREQ(two[1]->name, "integer");
  for (const char* bad : {"integer,nonsense", "integer,integer",
                          ""
                          ",integer"})
    EXPECT_THROW(KernelsOf(bad), KernelListError) << bad;
}

}  // namespace
}  // namespace sweep
