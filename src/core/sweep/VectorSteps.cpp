/*
 * Builds the vector kernels' input from a seeded stream, computes the expected output in scalar
 * code, and compares it with what a width's steps produced. VectorWork wires these into the draw,
 * test and compare calls of each block.
 */
#include "core/sweep/VectorSteps.h"

#include <cstring>

namespace sweep {

void FillVectorInput(VectorInput& in, Seeded& random) {
  for (std::size_t i = 0; i < VectorWords; ++i) {
    const std::uint64_t word = random.Next();
    in.a[i] = std::uint32_t(word);
    in.b[i] = std::uint32_t(word >> 32);
  }
  in.addend = std::uint32_t(random.Next());
  // Masking each byte with 0x0F keeps all 16 indices below 16, so every lookup stays within one
  // 128-bit block.
  const std::uint64_t indices[2] = {random.Next() & 0x0F0F0F0F0F0F0F0Full, random.Next() & 0x0F0F0F0F0F0F0F0Full};
  std::memcpy(in.lookup, indices, sizeof in.lookup);
}

void ScalarVectorSteps(const VectorInput& in, VectorOutput& out) {
  std::uint32_t reversed[VectorWords];
  for (std::size_t i = 0; i < VectorWords; ++i) {
    // Reverses lanes inside each block of four: lane 5 takes lane 6 (4 + 3 - 1).
    const std::size_t from = (i & ~std::size_t{3}) + 3 - (i & 3);
    reversed[i] = in.a[from] * in.b[from] + in.addend;
  }
  std::uint8_t bytes[4 * VectorWords], looked[4 * VectorWords];
  std::memcpy(bytes, reversed, sizeof bytes);
  // Each byte is looked up in its own 16-byte block: byte 20 takes byte 16 + lookup[4].
  for (std::size_t i = 0; i < sizeof bytes; ++i) looked[i] = bytes[(i & ~std::size_t{15}) + in.lookup[i & 15]];
  std::memcpy(out.out, looked, sizeof out.out);
  out.kept = 0;
  for (std::size_t i = 0; i < VectorWords; ++i) {
    if (!(in.a[i] < in.b[i])) out.out[i] = in.a[i] ^ in.b[i];
    if (in.a[i] & 1) out.compressed[out.kept++] = out.out[i];
  }
}

void CompareVectorOutputs(Tally& tally, const VectorOutput& expected, const VectorOutput& actual) {
  // Compares the lanes in pairs packed into 64 bits, then the kept count, then the compressed
  // lanes up to the smaller count, so a count mismatch is never read past.
  for (std::size_t i = 0; i < VectorWords; i += 2)
    tally.Compare(std::uint64_t(expected.out[i + 1]) << 32 | expected.out[i],
                  std::uint64_t(actual.out[i + 1]) << 32 | actual.out[i]);
  tally.Compare(expected.kept, actual.kept);
  for (std::size_t i = 0; i < expected.kept && i < actual.kept; ++i)
    tally.Compare(expected.compressed[i], actual.compressed[i]);
}

void VectorWork::Draw(Seeded& random, int) { FillVectorInput(in, random); }

__attribute__((noinline)) void VectorWork::Tested() { actual.kept = steps(in, actual.out, actual.compressed); }

void VectorWork::Compare(Tally& tally) {
  ScalarVectorSteps(in, expected);
  CompareVectorOutputs(tally, expected, actual);
}

}  // namespace sweep
