// Floating-point kernels. Their operands are built so that every result is exact: products of
// short mantissas, quotients of such products, square roots of squares, denormals scaled by
// powers of two. The other path is then plain: separate multiply and add (this file is compiled
// without contraction), the operand itself, or the bits built with integer instructions.

#include "core/sweep/FloatKernels.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/sweep/Kernels.h"

namespace sweep {

namespace {

template <class To, class From>
To BitCast(From from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

// A double in [1, 2) with bits stored mantissa bits (one more significant bit, the leading 1),
// negative when the seed says so.
double ShortDouble(Seeded& random, int bits) {
  const std::uint64_t word = random.Next();
  const std::uint64_t mantissa = (word >> (64 - bits)) << (52 - bits);
  return BitCast<double>(0x3FF0000000000000ull | mantissa | (word & 1) << 63);
}

float ShortFloat(Seeded& random, int bits) {
  const std::uint64_t word = random.Next();
  const std::uint32_t mantissa = std::uint32_t(word >> (64 - bits)) << (23 - bits);
  return BitCast<float>(0x3F800000u | mantissa | std::uint32_t(word & 1) << 31);
}

// The 64-bit significand of an x87 value.
std::uint64_t Significand(long double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// An integer below 2^52 as the mantissa of 2^52 + n, less 2^52.
double ByHand(std::int64_t n) {
  return BitCast<double>(0x4330000000000000ull | std::uint64_t(n)) - 4503599627370496.0;
}

bool Always() { return true; }
bool HasFma() { return __builtin_cpu_supports("fma"); }

const Kernel kernels[] = {
    // fused multiply-add chains (double) against separate multiply and add
    {"fma-double", &HasFma, &PassOf<FusedWork<double>>},
    // fused multiply-add chains (float) against separate multiply and add
    {"fma-float", &HasFma, &PassOf<FusedWork<float>>},
    // division and square root of exact products against their operands
    {"divide-sqrt", &Always, &PassOf<DivideRootWork>},
    // x87 long double products, quotients and roots against their operands
    {"x87", &Always, &PassOf<ExtendedWork>},
    // denormal scaling and sums against shifts and sums of their bits
    {"denormals", &Always, &PassOf<DenormalWork>},
    // integer and float conversions against bits built by hand
    {"conversions", &Always, &PassOf<ConversionWork>},
};

}  // namespace

std::span<const Kernel> FloatKernels() { return kernels; }

// ---- fused multiply-add: the product of 26-bit (12-bit) significands is exact, so fused and
// separate round the same sum once. The tested path takes the block's chains link by link, all
// together: each fused multiply-add waits for the last of its chain, so one chain alone would
// leave the unit idle most of the time.

// A value of Real in [1, 2) with bits stored mantissa bits.
template <class Real>
Real Short(Seeded& random, int bits) {
  if constexpr (sizeof(Real) == 8)
    return ShortDouble(random, bits);
  else
    return ShortFloat(random, bits);
}

// Starts of every mantissa bit; operands of half as many, so that their products are exact.
template <class Real>
void FusedWork<Real>::Draw(Seeded& random, int) {
  constexpr int Digits = std::numeric_limits<Real>::digits;  // 53 or 24, the leading 1 among them
  for (int c = 0; c < Chains; ++c) {
    starts[c] = Short<Real>(random, Digits - 1);
    for (int i = 0; i < Links; ++i)
      a[c][i] = Short<Real>(random, Digits / 2 - 1), b[c][i] = Short<Real>(random, Digits / 2 - 1);
  }
}

template <class Real>
__attribute__((noinline)) void FusedWork<Real>::Tested() {
  Real sums[Chains];
  std::memcpy(sums, starts, sizeof sums);
  for (int i = 0; i < Links; ++i)
#pragma GCC unroll 8
    for (int c = 0; c < Chains; ++c) sums[c] = std::fma(a[c][i], b[c][i], sums[c]);
  std::memcpy(fused, sums, sizeof sums);
}

template <class Real>
void FusedWork<Real>::Compare(Tally& tally) const {
  for (int c = 0; c < Chains; ++c) {
    Real sum = starts[c];
    for (int i = 0; i < Links; ++i) {
      const Real product = a[c][i] * b[c][i];
      sum = product + sum;
    }
    tally.Compare(BitCast<Bits>(sum), fused[c]);
  }
}

template struct FusedWork<double>;
template struct FusedWork<float>;

// ---- division and square root: (p * q) / q and sqrt(p * p) give p back exactly when p * q and
// p * p are exact.

void DivideRootWork::Draw(Seeded& random, int) {
  for (int i = 0; i < Items; ++i) {
    p[i] = ShortDouble(random, 25), q[i] = ShortDouble(random, 25);
    pf[i] = ShortFloat(random, 11), qf[i] = ShortFloat(random, 11);
  }
}

__attribute__((noinline)) void DivideRootWork::Tested() {
  for (int i = 0; i < Items; ++i) {
    quotients[i] = BitCast<std::uint64_t>((p[i] * q[i]) / q[i]);
    roots[i] = BitCast<std::uint64_t>(std::sqrt(p[i] * p[i]));
    quotientsF[i] = BitCast<std::uint32_t>((pf[i] * qf[i]) / qf[i]);
    rootsF[i] = BitCast<std::uint32_t>(std::sqrt(pf[i] * pf[i]));
  }
}

void DivideRootWork::Compare(Tally& tally) const {
  for (int i = 0; i < Items; ++i) {
    tally.Compare(BitCast<std::uint64_t>(p[i]), quotients[i]);
    tally.Compare(BitCast<std::uint64_t>(std::fabs(p[i])), roots[i]);
    tally.Compare(BitCast<std::uint32_t>(pf[i]), quotientsF[i]);
    tally.Compare(BitCast<std::uint32_t>(std::fabs(pf[i])), rootsF[i]);
  }
}

// ---- x87 at the run's control word: a 38-bit by 26-bit product is exact, and so is a 32-bit
// square.

void ExtendedWork::Draw(Seeded& random, int) {
  for (int i = 0; i < Items; ++i) {
    p[i] = (long double)(random.Next() >> 26) + 1, q[i] = (long double)(random.Next() >> 38) + 1;
    r[i] = (long double)(random.Next() >> 32) + 1;
  }
}

__attribute__((noinline)) void ExtendedWork::Tested() {
  for (int i = 0; i < Items; ++i) {
    quotients[i] = (p[i] * q[i]) / q[i];
    roots[i] = std::sqrt(r[i] * r[i]);
  }
}

void ExtendedWork::Compare(Tally& tally) const {
  for (int i = 0; i < Items; ++i) {
    tally.Compare(Significand(p[i]), Significand(quotients[i]));
    tally.Compare(Significand(r[i]), Significand(roots[i]));
  }
}

// ---- denormals: a denormal's bits are its mantissa, so scaling by 2^±k is a shift of them and
// the sum of two is the sum of their mantissas.

void DenormalWork::Draw(Seeded& random, int) {
  for (int i = 0; i < Items; ++i) {
    k[i] = int(random.Next() % 20) + 1;
    m[i] = (random.Next() >> 13) & ~((std::uint64_t{1} << k[i]) - 1);  // below 2^51
    small[i] = m[i] >> k[i];
    n[i] = random.Next() >> 13;
    mf[i] = std::uint32_t(m[i] >> 29) & ~((1u << k[i]) - 1);
    down[i] = BitCast<double>(std::uint64_t(1023 - k[i]) << 52);
    up[i] = BitCast<double>(std::uint64_t(1023 + k[i]) << 52);
    downF[i] = BitCast<float>(std::uint32_t(127 - k[i]) << 23);
  }
}

__attribute__((noinline)) void DenormalWork::Tested() {
  for (int i = 0; i < Items; ++i) {
    scaledDown[i] = BitCast<std::uint64_t>(BitCast<double>(m[i]) * down[i]);
    scaledUp[i] = BitCast<std::uint64_t>(BitCast<double>(small[i]) * up[i]);
    sums[i] = BitCast<std::uint64_t>(BitCast<double>(m[i]) + BitCast<double>(n[i]));
    scaledDownF[i] = BitCast<std::uint32_t>(BitCast<float>(mf[i]) * downF[i]);
  }
}

void DenormalWork::Compare(Tally& tally) const {
  for (int i = 0; i < Items; ++i) {
    tally.Compare(m[i] >> k[i], scaledDown[i]);
    tally.Compare(small[i] << k[i], scaledUp[i]);
    tally.Compare(m[i] + n[i], sums[i]);
    tally.Compare(mf[i] >> k[i], scaledDownF[i]);
  }
}

// ---- conversions against the bits built by hand: an integer below 2^52 is the mantissa of
// 2^52 + n, a float widened is its exponent rebased and its mantissa shifted.

void ConversionWork::Draw(Seeded& random, int) {
  for (int i = 0; i < Items; ++i) {
    n[i] = std::int64_t(random.Next() >> 12);
    withFraction[i] = ByHand(n[i]) + 0.5 * double(random.Next() & 1);
    floatBits[i] = std::uint32_t(random.Next() % (0x7F000000u - 0x00800000u)) + 0x00800000u;
  }
}

__attribute__((noinline)) void ConversionWork::Tested() {
  for (int i = 0; i < Items; ++i) {
    converted[i] = BitCast<std::uint64_t>(double(n[i]));
    truncated[i] = std::uint64_t(std::int64_t(withFraction[i]));
    negated[i] = BitCast<std::uint64_t>(double(-n[i]));
    const double wide = double(BitCast<float>(floatBits[i]));
    widened[i] = BitCast<std::uint64_t>(wide);
    narrowed[i] = BitCast<std::uint32_t>(float(wide));
  }
}

void ConversionWork::Compare(Tally& tally) const {
  for (int i = 0; i < Items; ++i) {
    const double byHand = ByHand(n[i]);
    tally.Compare(BitCast<std::uint64_t>(byHand), converted[i]);
    tally.Compare(std::uint64_t(n[i]), truncated[i]);
    tally.Compare(BitCast<std::uint64_t>(-byHand), negated[i]);
    const std::uint32_t bits = floatBits[i];
    tally.Compare(std::uint64_t(bits >> 31) << 63 | std::uint64_t(((bits >> 23) & 0xFF) + 896) << 52 |
                      std::uint64_t(bits & 0x7FFFFF) << 29,
                  widened[i]);
    tally.Compare(bits, narrowed[i]);
  }
}

}  // namespace sweep
