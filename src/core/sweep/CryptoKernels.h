#pragma once
// The crypto and checksum kernels' work in blocks (CryptoKernels.cpp): each block's inputs, the
// tested path over them and what it leaves, the other path and the comparison. The passes are
// made of these (BlockPass); the benchmarks run the tested paths alone.

#include <array>
#include <cstddef>

#include "core/sweep/Check.h"

namespace sweep {

using AesBlock = std::array<std::uint8_t, 16>;

// Ten AESENC rounds on each block with the pass's round keys (against a table-driven round).
struct AesWork {
  static constexpr int Blocks = 64, Items = 64, Rounds = 10;
  AesBlock keys[Rounds];  // the pass's
  AesBlock in[Items], out[Items];
  void Draw(Seeded& random, int block);
  __attribute__((target("aes,sse4.1"))) void Tested();
  void Compare(Tally& tally) const;
};

// The SHA-256 block function with the SHA extensions: block hashed into the state from, the
// result in to.
__attribute__((target("sha,sse4.1,ssse3"))) void HardwareSha256Block(const std::uint32_t from[8], std::uint32_t to[8],
                                                                     const std::uint8_t block[64]);

// The pass's SHA-256 state through its message blocks (against a plain block function).
struct ShaWork {
  static constexpr int Blocks = 64, Messages = 64;
  std::uint32_t software[8];  // the other path's state, carried from block to block
  std::uint64_t messages[Messages][8];
  std::uint32_t states[Messages][8];  // the hardware state after each message
  void Draw(Seeded& random, int block);
  void Tested();
  void Compare(Tally& tally);
};

// CRC32C of a buffer's ranges with the SSE4.2 instruction, eight bytes at a time, then bytes.
__attribute__((target("sse4.2"))) std::uint32_t HardwareCrc(std::uint32_t crc, const std::uint8_t* data,
                                                            std::size_t size);

// CRC32C of odd ranges of a buffer from seeded initial values (against a table CRC).
struct CrcWork {
  static constexpr int Blocks = 1, Ranges = 129, Together = 3;  // ranges taken at once
  std::uint64_t buffer[512];
  std::size_t starts[Ranges], sizes[Ranges];
  std::uint32_t initial[Ranges], crcs[Ranges];
  void Draw(Seeded& random, int block);
  __attribute__((target("sse4.2"))) void Tested();
  void Compare(Tally& tally) const;
};

// The carry-less 64 x 64-bit product (against a bitwise one).
struct CarrylessWork {
  static constexpr int Blocks = 16, Items = 256;
  std::uint64_t a[Items], b[Items], low[Items], high[Items];
  void Draw(Seeded& random, int block);
  __attribute__((target("pclmul,sse4.1"))) void Tested();
  void Compare(Tally& tally) const;
};

}  // namespace sweep
