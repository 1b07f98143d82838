// Floating-point kernels. Their operands are built so that every result is exact: products of
// short mantissas, quotients of such products, square roots of squares, denormals scaled by
// powers of two. The other path is then plain: separate multiply and add (this file is compiled
// without contraction), the operand itself, or the bits built with integer instructions.

#include <cmath>
#include <cstring>

#include "core/sweep/Kernels.h"

namespace sweep {

namespace {

constexpr int Steps = 1 << 16;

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

// acc = a * b + acc, fused and unfused: the product of 26-bit (12-bit) significands is exact, so
// both round the same sum once.
__attribute__((target("fma"))) Check FusedDouble(std::uint64_t seed, const PassContext&) {
  Tally tally;
  Seeded random(seed);
  for (int chain = 0; chain < Steps / 4; ++chain) {
    double fused = ShortDouble(random, 52), separate = fused;
    for (int i = 0; i < 64; ++i) {
      const double a = ShortDouble(random, 25), b = ShortDouble(random, 25);
      fused = __builtin_fma(a, b, fused);
      const double product = a * b;
      separate = product + separate;
    }
    tally.Compare(BitCast<std::uint64_t>(separate), BitCast<std::uint64_t>(fused));
  }
  return tally.Result();
}

__attribute__((target("fma"))) Check FusedFloat(std::uint64_t seed, const PassContext&) {
  Tally tally;
  Seeded random(seed);
  for (int chain = 0; chain < Steps / 4; ++chain) {
    float fused = ShortFloat(random, 23), separate = fused;
    for (int i = 0; i < 64; ++i) {
      const float a = ShortFloat(random, 11), b = ShortFloat(random, 11);
      fused = __builtin_fmaf(a, b, fused);
      const float product = a * b;
      separate = product + separate;
    }
    tally.Compare(BitCast<std::uint32_t>(separate), BitCast<std::uint32_t>(fused));
  }
  return tally.Result();
}

// (p * q) / q and sqrt(p * p) give p back exactly when p * q and p * p are exact.
Check DivideRoot(std::uint64_t seed, const PassContext&) {
  Tally tally;
  Seeded random(seed);
  for (int i = 0; i < Steps; ++i) {
    const double p = ShortDouble(random, 25), q = ShortDouble(random, 25);
    tally.Compare(BitCast<std::uint64_t>(p), BitCast<std::uint64_t>((p * q) / q));
    tally.Compare(BitCast<std::uint64_t>(std::fabs(p)), BitCast<std::uint64_t>(std::sqrt(p * p)));
    const float pf = ShortFloat(random, 11), qf = ShortFloat(random, 11);
    tally.Compare(BitCast<std::uint32_t>(pf), BitCast<std::uint32_t>((pf * qf) / qf));
    tally.Compare(BitCast<std::uint32_t>(std::fabs(pf)), BitCast<std::uint32_t>(std::sqrt(pf * pf)));
  }
  return tally.Result();
}

// The 64-bit significand of an x87 value.
std::uint64_t Significand(long double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The x87 unit at its full 64-bit significand (the run's control word): a 38-bit by 26-bit
// product is exact, and so is a 32-bit square.
Check ExtendedPrecision(std::uint64_t seed, const PassContext&) {
  Tally tally;
  Seeded random(seed);
  for (int i = 0; i < Steps; ++i) {
    const long double p = (long double)(random.Next() >> 26) + 1, q = (long double)(random.Next() >> 38) + 1;
    tally.Compare(Significand(p), Significand((p * q) / q));
    const long double r = (long double)(random.Next() >> 32) + 1;
    tally.Compare(Significand(r), Significand(std::sqrt(r * r)));
  }
  return tally.Result();
}

// Denormals: a denormal's bits are its mantissa, so scaling by 2^±k is a shift of them and the
// sum of two is the sum of their mantissas.
Check Denormals(std::uint64_t seed, const PassContext&) {
  Tally tally;
  Seeded random(seed);
  for (int i = 0; i < Steps / 8; ++i) {
    const int k = int(random.Next() % 20) + 1;
    const std::uint64_t m = (random.Next() >> 13) & ~((std::uint64_t{1} << k) - 1);  // below 2^51
    const double scaleDown = BitCast<double>(std::uint64_t(1023 - k) << 52);
    const double scaleUp = BitCast<double>(std::uint64_t(1023 + k) << 52);
    tally.Compare(m >> k, BitCast<std::uint64_t>(BitCast<double>(m) * scaleDown));
    const std::uint64_t small = m >> k;
    tally.Compare(small << k, BitCast<std::uint64_t>(BitCast<double>(small) * scaleUp));
    const std::uint64_t n = random.Next() >> 13;
    tally.Compare(m + n, BitCast<std::uint64_t>(BitCast<double>(m) + BitCast<double>(n)));
    const std::uint32_t mf = std::uint32_t(m >> 29) & ~((1u << k) - 1);
    tally.Compare(mf >> k, BitCast<std::uint32_t>(BitCast<float>(mf) * BitCast<float>(std::uint32_t(127 - k) << 23)));
  }
  return tally.Result();
}

// Conversions against the bits built by hand: an integer below 2^52 is the mantissa of
// 2^52 + n, a float widened is its exponent rebased and its mantissa shifted.
Check Conversions(std::uint64_t seed, const PassContext&) {
  Tally tally;
  Seeded random(seed);
  const double twoTo52 = 4503599627370496.0;
  for (int i = 0; i < Steps; ++i) {
    const std::int64_t n = std::int64_t(random.Next() >> 12);  // below 2^52
    const double byHand = BitCast<double>(0x4330000000000000ull | std::uint64_t(n)) - twoTo52;
    const double converted = double(Opaque(std::uint64_t(n)));
    tally.Compare(BitCast<std::uint64_t>(byHand), BitCast<std::uint64_t>(converted));
    const double withFraction = byHand + 0.5 * double(random.Next() & 1);
    tally.Compare(std::uint64_t(n), std::uint64_t(std::int64_t(withFraction)));
    tally.Compare(BitCast<std::uint64_t>(-byHand),
                  BitCast<std::uint64_t>(double(-std::int64_t(Opaque(std::uint64_t(n))))));
    const std::uint32_t floatBits = std::uint32_t(random.Next() % (0x7F000000u - 0x00800000u)) + 0x00800000u;  // normal
    const std::uint64_t widened = std::uint64_t(floatBits >> 31) << 63 |
                                  std::uint64_t(((floatBits >> 23) & 0xFF) + 896) << 52 |
                                  std::uint64_t(floatBits & 0x7FFFFF) << 29;
    const double wide = double(BitCast<float>(floatBits));
    tally.Compare(widened, BitCast<std::uint64_t>(wide));
    tally.Compare(floatBits, BitCast<std::uint32_t>(float(wide)));
  }
  return tally.Result();
}

bool Always() { return true; }
bool HasFma() { return __builtin_cpu_supports("fma"); }

const Kernel kernels[] = {
    // fused multiply-add chains (double) against separate multiply and add
    {"fma-double", &HasFma, &FusedDouble},
    // fused multiply-add chains (float) against separate multiply and add
    {"fma-float", &HasFma, &FusedFloat},
    // division and square root of exact products against their operands
    {"divide-sqrt", &Always, &DivideRoot},
    // x87 long double products, quotients and roots against their operands
    {"x87", &Always, &ExtendedPrecision},
    // denormal scaling and sums against shifts and sums of their bits
    {"denormals", &Always, &Denormals},
    // integer and float conversions against bits built by hand
    {"conversions", &Always, &Conversions},
};

}  // namespace

std::span<const Kernel> FloatKernels() { return kernels; }

}  // namespace sweep
