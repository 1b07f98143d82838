#pragma once
// The integer kernels' work in blocks (IntegerKernels.cpp): each block's inputs, the tested path
// over them and the actual values it leaves, the other path and the comparison. The kernels'
// passes are made of these (BlockPass); the benchmarks run the tested paths alone.

#include "core/sweep/Check.h"

namespace sweep {

// x = x * m + c along a chain of links, then back with (x - c) * m⁻¹ (the start again); the
// divisions a / b and a % b, unsigned and signed (a = q * b + r).
struct IntegerWork {
  static constexpr int Blocks = 64, Links = 64, Starts = 64, Divisions = 512;
  std::uint64_t factors[Links], addends[Links], inverses[Links];  // the pass's chain
  std::uint64_t starts[Starts], ends[Starts];
  std::uint64_t dividends[Divisions], divisors[Divisions], quotients[Divisions], remainders[Divisions];
  std::int64_t signedDivisors[Divisions], signedQuotients[Divisions], signedRemainders[Divisions];
  void Draw(Seeded& random, int block);
  void Tested();
  void Compare(Tally& tally) const;
};

// The 128-bit product of the multiply instruction (against one from 32-bit halves).
struct WideMultiplyWork {
  static constexpr int Blocks = 1024, Items = 256;
  std::uint64_t a[Items], b[Items], low[Items], high[Items];
  void Draw(Seeded& random, int block);
  void Tested();
  void Compare(Tally& tally) const;
};

// popcount, leading and trailing zeros (against shifts and sums).
struct BitCountWork {
  static constexpr int Blocks = 128, Items = 256;
  std::uint64_t words[Items], ones[Items], leading[Items], trailing[Items];
  void Draw(Seeded& random, int block);
  __attribute__((target("popcnt,lzcnt,bmi"))) void Tested();
  void Compare(Tally& tally) const;
};

// BMI2 bit deposit and extract (against bit loops).
struct DepositExtractWork {
  static constexpr int Blocks = 128, Items = 256;
  std::uint64_t sources[Items], masks[Items], deposited[Items], extracted[Items];
  void Draw(Seeded& random, int block);
  __attribute__((target("bmi2"))) void Tested();
  void Compare(Tally& tally) const;
};

}  // namespace sweep
