// Integer kernels: multiply-add chains undone by their inverses, division against its
// remainder, the full 128-bit product against a schoolbook one, and the bit instructions
// (popcount, leading and trailing zeros, BMI2 deposit and extract) against plain loops.

#include <immintrin.h>

#include <cstring>

#include "core/sweep/IntegerKernels.h"
#include "core/sweep/Kernels.h"

namespace sweep {

namespace {

// The inverse of an odd number modulo 2^64 by Newton's iteration (each step doubles the bits).
std::uint64_t OddInverse(std::uint64_t odd) {
  std::uint64_t inverse = odd;  // right to 3 bits
  for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
  return inverse;
}

// The other paths are never inlined into the tested ones, whose target lets the compiler turn a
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

bool Always() { return true; }
bool HasBitCounts() {
  return __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("lzcnt") && __builtin_cpu_supports("bmi");
}
bool HasBmi2() { return __builtin_cpu_supports("bmi2"); }

const Kernel kernels[] = {
    // add/multiply chains undone by their inverses, divisions against their remainders
    {"integer", &Always, &PassOf<IntegerWork>},
    // the 128-bit product against one from 32-bit halves
    {"mul128", &Always, &PassOf<WideMultiplyWork>},
    // popcount, leading and trailing zeros against shifts and sums
    {"bits", &HasBitCounts, &PassOf<BitCountWork>},
    // BMI2 bit deposit and extract against bit loops
    {"pdep-pext", &HasBmi2, &PassOf<DepositExtractWork>},
};

}  // namespace

std::span<const Kernel> IntegerKernels() { return kernels; }

// ---- integer chains and divisions

void IntegerWork::Draw(Seeded& random, int block) {
  if (block == 0)
    for (int i = 0; i < Links; ++i) {
      factors[i] = random.Next() | 1;
      addends[i] = random.Next();
      inverses[i] = OddInverse(factors[i]);
    }
  for (std::uint64_t& start : starts) start = random.Next();
  for (int i = 0; i < Divisions; ++i) {
    dividends[i] = random.Next();
    divisors[i] = (random.Next() >> (dividends[i] % 63)) | 1;
    signedDivisors[i] = std::int64_t(divisors[i] >> 1) + 1;
  }
}

// The chains eight at a time, link by link: each multiply waits for the last of its chain, so
// one chain alone would leave the multiplier idle most of the time.
__attribute__((noinline)) void IntegerWork::Tested() {
  constexpr int Together = 8;
  static_assert(Starts % Together == 0);
  for (int s = 0; s < Starts; s += Together) {
    std::uint64_t x[Together];
    std::memcpy(x, &starts[s], sizeof x);
    for (int i = 0; i < Links; ++i)
#pragma GCC unroll 8
      for (std::uint64_t& chain : x) chain = chain * factors[i] + addends[i];
    for (int i = Links - 1; i >= 0; --i)
#pragma GCC unroll 8
      for (std::uint64_t& chain : x) chain = (chain - addends[i]) * inverses[i];
    std::memcpy(&ends[s], x, sizeof x);
  }
  for (int i = 0; i < Divisions; ++i) {
    quotients[i] = dividends[i] / divisors[i];
    remainders[i] = dividends[i] % divisors[i];
    signedQuotients[i] = std::int64_t(dividends[i]) / signedDivisors[i];
    signedRemainders[i] = std::int64_t(dividends[i]) % signedDivisors[i];
  }
}

void IntegerWork::Compare(Tally& tally) const {
  for (int s = 0; s < Starts; ++s) tally.Compare(starts[s], ends[s]);
  for (int i = 0; i < Divisions; ++i) {
    tally.Compare(dividends[i], quotients[i] * divisors[i] + remainders[i]);
    tally.Compare(1, remainders[i] < divisors[i]);
    tally.Compare(dividends[i], std::uint64_t(signedQuotients[i] * signedDivisors[i] + signedRemainders[i]));
  }
}

// ---- the 128-bit product

void WideMultiplyWork::Draw(Seeded& random, int) {
  for (int i = 0; i < Items; ++i) a[i] = random.Next(), b[i] = random.Next();
}

__attribute__((noinline)) void WideMultiplyWork::Tested() {
  for (int i = 0; i < Items; ++i) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a[i]) * b[i];
    low[i] = std::uint64_t(product);
    high[i] = std::uint64_t(product >> 64);
  }
}

// The product from 32-bit halves: four 32 x 32-bit products and their carries.
void WideMultiplyWork::Compare(Tally& tally) const {
  for (int i = 0; i < Items; ++i) {
    const std::uint64_t a0 = a[i] & 0xffffffff, a1 = a[i] >> 32, b0 = b[i] & 0xffffffff, b1 = b[i] >> 32;
    const std::uint64_t lowHalves = a0 * b0, cross1 = a1 * b0, cross2 = a0 * b1, highHalves = a1 * b1;
    const std::uint64_t middle = (lowHalves >> 32) + (cross1 & 0xffffffff) + (cross2 & 0xffffffff);
    tally.Compare((middle << 32) | (lowHalves & 0xffffffff), low[i]);
    tally.Compare(highHalves + (cross1 >> 32) + (cross2 >> 32) + (middle >> 32), high[i]);
  }
}

// ---- bit counts

void BitCountWork::Draw(Seeded& random, int) {
  for (std::uint64_t& word : words) word = BitWord(random);
}

__attribute__((noinline)) void BitCountWork::Tested() {
  for (int i = 0; i < Items; ++i) {
    ones[i] = std::uint64_t(_mm_popcnt_u64(words[i]));
    leading[i] = _lzcnt_u64(words[i]);
    trailing[i] = _tzcnt_u64(words[i]);
  }
}

void BitCountWork::Compare(Tally& tally) const {
  for (int i = 0; i < Items; ++i) {
    tally.Compare(PopcountBySums(words[i]), ones[i]);
    tally.Compare(LeadingZerosByHalving(words[i]), leading[i]);
    tally.Compare(TrailingZerosByHalving(words[i]), trailing[i]);
  }
}

// ---- deposit and extract

void DepositExtractWork::Draw(Seeded& random, int) {
  for (int i = 0; i < Items; ++i) {
    sources[i] = random.Next();
    masks[i] = BitWord(random);
  }
}

__attribute__((noinline)) void DepositExtractWork::Tested() {
  for (int i = 0; i < Items; ++i) {
    deposited[i] = _pdep_u64(sources[i], masks[i]);
    extracted[i] = _pext_u64(sources[i], masks[i]);
  }
}

void DepositExtractWork::Compare(Tally& tally) const {
  for (int i = 0; i < Items; ++i) {
    tally.Compare(DepositByLoop(sources[i], masks[i]), deposited[i]);
    tally.Compare(ExtractByLoop(sources[i], masks[i]), extracted[i]);
  }
}

}  // namespace sweep
