#pragma once
// The floating-point kernels' work in blocks (FloatKernels.cpp): each block's inputs, the tested
// path over them and the bits it leaves, the other path and the comparison. The operands are
// built so that every result is exact; the passes are made of these (BlockPass), and the
// benchmarks run the tested paths alone.

#include <type_traits>

#include "core/sweep/Check.h"

namespace sweep {

// Chains of acc = a * b + acc, fused (against separate multiply and add), in double or float.
template <class Real>
struct FusedWork {
  using Bits = std::conditional_t<sizeof(Real) == 8, std::uint64_t, std::uint32_t>;
  static constexpr int Blocks = 2048, Chains = 8, Links = 64;
  Real starts[Chains], a[Chains][Links], b[Chains][Links];
  Bits fused[Chains];
  void Draw(Seeded& random, int block);
  __attribute__((target("fma"))) void Tested();
  void Compare(Tally& tally) const;
};
extern template struct FusedWork<double>;
extern template struct FusedWork<float>;

// (p * q) / q and sqrt(p * p), double and float (against p).
struct DivideRootWork {
  static constexpr int Blocks = 256, Items = 256;
  double p[Items], q[Items];
  float pf[Items], qf[Items];
  std::uint64_t quotients[Items], roots[Items];
  std::uint32_t quotientsF[Items], rootsF[Items];
  void Draw(Seeded& random, int block);
  void Tested();
  void Compare(Tally& tally) const;
};

// The x87 unit at its full 64-bit significand: (p * q) / q and sqrt(r * r) (against p and r).
struct ExtendedWork {
  static constexpr int Blocks = 256, Items = 256;
  long double p[Items], q[Items], r[Items];
  long double quotients[Items], roots[Items];
  void Draw(Seeded& random, int block);
  void Tested();
  void Compare(Tally& tally) const;
};

// Denormals scaled by powers of two and summed (against shifts and sums of their bits).
struct DenormalWork {
  static constexpr int Blocks = 32, Items = 256;
  std::uint64_t m[Items], small[Items], n[Items];  // the bits of denormal doubles
  std::uint32_t mf[Items];                         // and of denormal floats
  int k[Items];
  double down[Items], up[Items];  // 2^-k and 2^k
  float downF[Items];
  std::uint64_t scaledDown[Items], scaledUp[Items], sums[Items];
  std::uint32_t scaledDownF[Items];
  void Draw(Seeded& random, int block);
  void Tested();
  void Compare(Tally& tally) const;
};

// Integer to double and back, negated, float widened and narrowed (against bits built by hand).
struct ConversionWork {
  static constexpr int Blocks = 256, Items = 256;
  std::int64_t n[Items];          // below 2^52
  double withFraction[Items];     // n, or n + 0.5
  std::uint32_t floatBits[Items];  // normal floats
  std::uint64_t converted[Items], truncated[Items], negated[Items], widened[Items];
  std::uint32_t narrowed[Items];
  void Draw(Seeded& random, int block);
  void Tested();
  void Compare(Tally& tally) const;
};

}  // namespace sweep
