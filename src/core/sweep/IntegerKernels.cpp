// Integer kernels: multiply-add chains undone by their inverses, division against its
// remainder, the full 128-bit product against a schoolbook one, and the bit instructions
// (popcount, leading and trailing zeros, BMI2 deposit and extract) against plain loops.

#include <immintrin.h>

#include "core/sweep/Kernels.h"

namespace sweep {

namespace {

constexpr int Steps = 1 << 18;

// The inverse of an odd number modulo 2^64 by Newton's iteration (each step doubles the bits).
std::uint64_t OddInverse(std::uint64_t odd) {
  std::uint64_t inverse = odd;  // right to 3 bits
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

// x = x * m + c along the chain, then back with (x - c) * m⁻¹: the start value again. The
// divisions: a = q * b + r with r < b.
Check IntegerChain(std::uint64_t seed, const PassContext&) {
  Tally tally;
  constexpr int Links = 64;
  std::uint64_t factors[Links], addends[Links], inverses[Links];
  Seeded random(seed);
  for (int i = 0; i < Links; ++i) {
    factors[i] = random.Next() | 1;
    addends[i] = random.Next();
    inverses[i] = OddInverse(factors[i]);
  }
  for (int round = 0; round < Steps / Links; ++round) {
    const std::uint64_t start = random.Next();
    std::uint64_t x = start;
    for (int i = 0; i < Links; ++i) x = x * factors[i] + addends[i];
    for (int i = Links - 1; i >= 0; --i) x = (x - addends[i]) * inverses[i];
    tally.Compare(start, x);
  }
  for (int i = 0; i < Steps / 8; ++i) {
    const std::uint64_t a = random.Next();
    const std::uint64_t b = (random.Next() >> (a % 63)) | 1;
    const std::uint64_t q = Opaque(a / b), r = Opaque(a % b);
    tally.Compare(a, q * b + r);
    tally.Compare(1, r < b);
    const std::int64_t sa = std::int64_t(a), sb = std::int64_t(b >> 1) + 1;
    const std::int64_t sq = std::int64_t(Opaque(std::uint64_t(sa / sb))),
                       sr = std::int64_t(Opaque(std::uint64_t(sa % sb)));
    tally.Compare(a, std::uint64_t(sq * sb + sr));
  }
  return tally.Result();
}

// The 128-bit product of the multiply instruction against one from 32-bit halves.
Check WideMultiply(std::uint64_t seed, const PassContext&) {
  Tally tally;
  Seeded random(seed);
  for (int i = 0; i < Steps; ++i) {
    const std::uint64_t a = random.Next(), b = random.Next();
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    const std::uint64_t a0 = a & 0xffffffff, a1 = a >> 32, b0 = b & 0xffffffff, b1 = b >> 32;
    const std::uint64_t low = a0 * b0, cross1 = a1 * b0, cross2 = a0 * b1, high = a1 * b1;
    const std::uint64_t middle = (low >> 32) + (cross1 & 0xffffffff) + (cross2 & 0xffffffff);
    const std::uint64_t productLow = (middle << 32) | (low & 0xffffffff);
    const std::uint64_t productHigh = high + (cross1 >> 32) + (cross2 >> 32) + (middle >> 32);
    tally.Compare(productLow, std::uint64_t(product));
    tally.Compare(productHigh, std::uint64_t(product >> 64));
  }
  return tally.Result();
}

// The other paths are never inlined into the kernels, whose target lets the compiler turn a
// recognised loop into the very instruction under test.
__attribute__((noinline)) std::uint64_t PopcountBySums(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0f0f0f0f0f0f0f0full;
  std::uint64_t sum = 0;
  for (int byte = 0; byte < 8; ++byte) sum += (x >> (8 * byte)) & 0xff;
  return sum;
}

__attribute__((noinline)) std::uint64_t LeadingZerosByHalving(std::uint64_t x) {
  if (x == 0) return 64;
  std::uint64_t zeros = 0;
  for (int width = 32; width > 0; width /= 2)
    if ((x >> (64 - width)) == 0) zeros += width, x <<= width;
  return zeros;
}

__attribute__((noinline)) std::uint64_t TrailingZerosByHalving(std::uint64_t x) {
  return x == 0 ? 64 : 63 - LeadingZerosByHalving(x & (~x + 1));
}

// A sparse or dense word now and then, so that the counts cover their whole range.
std::uint64_t BitWord(Seeded& random) {
  const std::uint64_t a = random.Next();
  switch (a & 3) {
    case 0:
      return a & random.Next() & random.Next();
    case 1:
      return a | random.Next() | random.Next();
    case 2:
      return a >> (a % 64);
    default:
      return a;
  }
}

__attribute__((target("popcnt,lzcnt,bmi"))) Check BitCounts(std::uint64_t seed, const PassContext&) {
  Tally tally;
  Seeded random(seed);
  for (int i = 0; i < Steps / 8; ++i) {
    const std::uint64_t x = BitWord(random);
    tally.Compare(PopcountBySums(x), std::uint64_t(_mm_popcnt_u64(x)));
    tally.Compare(LeadingZerosByHalving(x), _lzcnt_u64(x));
    tally.Compare(TrailingZerosByHalving(x), _tzcnt_u64(x));
  }
  return tally.Result();
}

std::uint64_t DepositByLoop(std::uint64_t source, std::uint64_t mask) {
  std::uint64_t result = 0;
  for (std::uint64_t bit = 1; mask; bit <<= 1, mask &= mask - 1)
    if (source & bit) result |= mask & (~mask + 1);
  return result;
}

std::uint64_t ExtractByLoop(std::uint64_t source, std::uint64_t mask) {
  std::uint64_t result = 0;
  for (std::uint64_t bit = 1; mask; bit <<= 1, mask &= mask - 1)
    if (source & mask & (~mask + 1)) result |= bit;
  return result;
}

__attribute__((target("bmi2"))) Check DepositExtract(std::uint64_t seed, const PassContext&) {
  Tally tally;
  Seeded random(seed);
  for (int i = 0; i < Steps / 8; ++i) {
    const std::uint64_t source = random.Next(), mask = BitWord(random);
    tally.Compare(DepositByLoop(source, mask), _pdep_u64(source, mask));
    tally.Compare(ExtractByLoop(source, mask), _pext_u64(source, mask));
  }
  return tally.Result();
}

bool Always() { return true; }
bool HasBitCounts() {
  return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("lzcnt") && __builtin_cpu_supports("bmi");
}
bool HasBmi2() { return __builtin_cpu_supports("bmi2"); }

const Kernel kernels[] = {
    // add/multiply chains undone by their inverses, divisions against their remainders
    {"integer", &Always, &IntegerChain},
    // the 128-bit product against one from 32-bit halves
    {"mul128", &Always, &WideMultiply},
    // popcount, leading and trailing zeros against shifts and sums
    {"bits", &HasBitCounts, &BitCounts},
    // BMI2 bit deposit and extract against bit loops
    {"pdep-pext", &HasBmi2, &DepositExtract},
};

}  // namespace

std::span<const Kernel> IntegerKernels() { return kernels; }

}  // namespace sweep
