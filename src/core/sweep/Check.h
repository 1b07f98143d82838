#pragma once
// What every sweep kernel shares: the seeded inputs and the comparison of its two answers.
//
// A kernel computes each value twice, once with the instructions under test and once by another
// path (scalar code, a table, other instructions), and hands each pair to a Tally. The first
// pair that differs is kept whole, so that a report names the expected and the actual value and
// the bits between them. A pass works in blocks (BlockPass): the tested path runs over a whole
// block of inputs at once, the instructions under test back to back at the rate a bare loop of
// them runs, and the other path checks the block after it.

#include <cstdint>

#include "core/workers/ResultCheck.h"

namespace sweep {

// A counter-based generator (splitmix64): the n-th value of a seed, without state to share.
constexpr std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

class Seeded {
 public:
  explicit Seeded(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() { return Mix(state_ += 0x9E3779B97F4A7C15ull); }

 private:
  std::uint64_t state_;
};

// The outcome of one pass: how many values differed, and the first of them.
struct Check {
  std::uint64_t compared = 0;
  std::uint64_t wrong = 0;
  std::uint64_t expected = 0, actual = 0;  // the first wrong value (0, 0 when none)
  bool Wrong() const { return wrong != 0; }
  std::uint64_t DifferingBits() const { return expected ^ actual; }
};

// Counts the pairs of a pass. A wrong result injected into the calling thread (the self-test's
// seam) flips bit 0 of the first actual value, once per pass.
class Tally {
 public:
  Tally() : flip_(workers::TakeInjectedFlip()) {}

  void Compare(std::uint64_t expected, std::uint64_t actual) {
    actual ^= flip_;
    flip_ = 0;
    ++check_.compared;
    if (expected == actual) [[likely]]
      return;
    if (check_.wrong++ == 0) check_.expected = expected, check_.actual = actual;
  }
  const Check& Result() const { return check_; }

 private:
  std::uint64_t flip_;
  Check check_;
};

// A pass of work's blocks: each block's inputs drawn from the seed, the tested path over them,
// then the other path's answers compared with the tested path's. Work has Blocks (per pass),
// Draw(random, block) (block 0 draws what the whole pass shares as well), Tested() (never
// inlined here, so that no value of one path is folded into the other) and Compare(tally).
template <class Work>
Check BlockPass(std::uint64_t seed, Work& work) {
  Tally tally;
  Seeded random(seed);
  for (int block = 0; block < Work::Blocks; ++block) {
    work.Draw(random, block);
    work.Tested();
    work.Compare(tally);
  }
  return tally.Result();
}

}  // namespace sweep
