#pragma once
// TVector: the vector test. Chains of fused multiply-adds on the widest vector unit the
// processor has (chosen at run time, or forced narrower), built so that their result is known
// exactly: each lane starts from x in [1, 2) with a full random mantissa, and every round is
// y = 2x - 1 then x = y/2 + 1/2, both exact in binary floating point, so after any number of
// rounds every lane holds its start value bit for bit. A lane that differs is a wrong result.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/workers/Contract.h"

namespace vectest {

// The instruction sets the kernel is built for, widest first. Auto: the widest this CPU has.
enum class Isa { Auto, Avx512, Avx2, Sse4, Ssse3, Scalar };

// "auto", "avx512", "avx2", "sse4", "ssse3", "scalar"; nothing for another name.
std::optional<Isa> ParseIsa(const std::string& name);
const char* IsaName(Isa isa);
// The instruction sets this CPU runs and this build holds, widest first (never Auto).
std::vector<Isa> AvailableIsas();
// The set a run uses: the widest available for Auto, the asked one when available, otherwise
// nothing (the CPU lacks it).
std::optional<Isa> ResolveIsa(Isa asked);
// Doubles in one vector of an instruction set.
std::size_t Lanes(Isa isa);

// The result of one run of the chains.
struct ChainResult {
  std::uint64_t wrongLanes = 0;       // lanes that did not come back to their start value
  double expected = 0, found = 0;     // the first wrong lane
  std::uint64_t fusedMultiplyAdds = 0;  // per lane and chain, times lanes and chains
};

// The lanes of all chains of an instruction set, the chain's lanes one after the other.
std::size_t ChainLanes(Isa isa);
inline constexpr std::size_t NoLane = ~std::size_t{0};

// Runs rounds rounds of the chains on isa (resolved, not Auto), starting from seed's values,
// and checks every lane against its start. flipLane: for the wrong-result seams, the sign bit
// of that lane (chain x Lanes + lane) is flipped before the check; NoLane flips none.
ChainResult RunChains(Isa isa, std::uint64_t rounds, std::uint64_t seed, std::size_t flipLane = NoLane);

// "expected 1.5 (0x3ff8000000000000), found 1.25 (0x3ff4000000000000), 3 lanes wrong": the first
// wrong lane, its bits, and how many lanes were wrong (the line under "Error: Wrong result").
std::string Describe(const ChainResult& result);

}  // namespace vectest

// One pass of the vector test: RunChains for a fixed number of rounds, or until TestHalted
// for the heat load; a wrong lane is a fault. Created running like every worker; a pass ends
// with ReportScore of the vector step (GFLOP/s), the heat load with RunningThreads - 1.
class TVector : public TThread {
 public:
  static constexpr std::uint64_t PassRounds = 1u << 22;  // about 0.1 s on one core

  TVector(vectest::Isa isa, bool heat) : isa_(isa), heat_(heat) {}
  const char* ClassName() const override { return "TVector"; }
  workers::Progress Watched() const override { return heat_ ? workers::Progress::Loop : workers::Progress::Pass; }

  // The wrong-result seam of the tests: the next pass flips a bit of a lane. (A wrong result
  // injected into the pass's own thread, the self-test's seam, does the same.)
  static void InjectWrongLane();
  // Fused multiply-adds done by all passes so far (for the score).
  static std::uint64_t FusedMultiplyAdds();

  // One pass's chains on isa from seed (the replay seed its wrong result's report carried) on
  // the calling thread, for the confirmation of a wrong result: true when a lane is wrong again.
  static bool ReplayPass(vectest::Isa isa, std::uint64_t seed);

 protected:
  void Execute() override;

 private:
  void Run();
  vectest::Isa isa_;
  bool heat_;
};
