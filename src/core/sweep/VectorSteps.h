#pragma once
// The steps of the vector kernels and their scalar path (VectorSteps.cpp), apart from the
// Highway code so that the scalar path is compiled once, for the baseline.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/sweep/Check.h"

namespace sweep {

inline constexpr std::size_t VectorWords = 256;  // a multiple of every width's lanes

struct VectorInput {
  std::uint32_t a[VectorWords], b[VectorWords];
  std::uint32_t addend;
  std::uint8_t lookup[16];  // byte indices into each 128-bit block, each below 16
};

struct VectorOutput {
  std::uint32_t out[VectorWords];
  std::uint32_t compressed[VectorWords + 16];  // room for a whole AVX-512 vector past the kept lanes
  std::size_t kept = 0;
};

void FillVectorInput(VectorInput& in, Seeded& random);
// Per 32-bit lane: m = a * b + addend; within each block of four lanes reversed; the bytes of
// each 128-bit block looked up by lookup; that where a < b, else a ^ b. Then the lanes whose a is
// odd, in order, into compressed.
void ScalarVectorSteps(const VectorInput& in, VectorOutput& out);
void CompareVectorOutputs(Tally& tally, const VectorOutput& expected, const VectorOutput& actual);

// The steps at one width (Highway's code for it): the output lanes into out, the kept ones into
// compressed; the number kept.
using StepsFunction = std::size_t (*)(const VectorInput& in, std::uint32_t* out, std::uint32_t* compressed);
// The steps of a vector kernel by its name ("vector-avx2"); nullptr where this build lacks them.
StepsFunction VectorStepsNamed(std::string_view kernel);

// A vector kernel's work in blocks (BlockPass): the steps at its width, against the scalar path.
struct VectorWork {
  static constexpr int Blocks = 256;
  StepsFunction steps = nullptr;
  VectorInput in;
  VectorOutput expected, actual;
  void Draw(Seeded& random, int block);
  void Tested();
  void Compare(Tally& tally);
};

}  // namespace sweep
