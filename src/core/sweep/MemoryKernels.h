#pragma once
// The memory kernels' work in blocks (MemoryKernels.cpp): each block's inputs, the tested path
// over them and what it leaves, and the check. The passes are made of these (BlockPass); the
// benchmarks run the tested paths alone.

#include <atomic>
#include <cstddef>
#include <vector>

#include "core/sweep/Check.h"

namespace sweep {

// memcpy from the pattern to an odd place of a guarded buffer, and memmove inside a copy of the
// pattern, the two ranges often overlapping; each at a size around a cache line or a page
// (against the pattern, byte by byte).
struct MemoryMoveWork {
  static constexpr int Blocks = 128;
  static constexpr std::size_t PatternBytes = 1 << 14;
  std::vector<std::uint8_t> pattern;                  // the pass's
  std::vector<std::uint8_t> copied, moved;            // the copy's and the move's buffers
  std::size_t copySize = 0, copyFrom = 0, copyTo = 0;  // pattern[from, from + size) to copied + to
  std::size_t moveSize = 0, moveFrom = 0, moveTo = 0;  // within moved
  void Draw(Seeded& random, int block);
  void Tested();
  void Compare(Tally& tally) const;
};

// A zlib round trip of a seeded text, and the deflated size of a known text (against the text
// and the size known for it).
struct CompressionWork {
  static constexpr int Blocks = 1;
  std::vector<std::uint8_t> known, text;             // the known text and the pass's
  std::vector<std::uint8_t> knownDeflated, deflated, inflated;
  std::size_t knownSize = 0, deflatedSize = 0, inflatedSize = 0;
  int inflateStatus = 0;
  void Draw(Seeded& random, int block);
  void Tested();
  void Compare(Tally& tally) const;
};

// Two threads, this one and one pinned to the partner CPU, incrementing four shared cache lines
// with a locked add and with compare-exchange loops (against the known count).
struct CrossCoreWork {
  static constexpr int Blocks = 1, Lines = 4;
  static constexpr std::uint64_t Increments = 1 << 14;  // by each thread, of each kind
  struct alignas(64) SharedLine {
    std::atomic<std::uint64_t> added{0};
    std::atomic<std::uint64_t> exchanged{0};
  };
  int partnerCpu = 0;
  SharedLine lines[Lines];
  std::uint64_t offsets[2] = {0, 0};  // where each thread starts in the lines
  void Draw(Seeded& random, int block);
  void Tested();
  void Compare(Tally& tally) const;
};

}  // namespace sweep
