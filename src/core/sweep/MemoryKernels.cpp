// Kernels that move data: the C library's memcpy and memmove at odd alignments and at sizes
// around cache lines and pages, checked byte by byte against the pattern they copied; a zlib
// round trip; and two pinned threads on different cores counting on shared cache lines.

#include "core/sweep/MemoryKernels.h"

#include <zlib.h>

#include <cstring>
#include <thread>

#include "core/platform/Topology.h"
#include "core/sweep/Kernels.h"

namespace sweep {

namespace {

// ---- memcpy and memmove

constexpr std::size_t Boundaries[] = {64, 128, 4096, 8192};
constexpr std::uint8_t Guard = 0xA5;

// A size a few bytes either side of a cache line or page boundary.
std::size_t SizeNearBoundary(Seeded& random) {
  const std::uint64_t r = random.Next();
  return Boundaries[r % 4] + (r >> 8) % 7 - 3;
}

// Each byte of buffer[from, to) against what it should hold: want(i).
template <class Want>
void CompareBytes(Tally& tally, const std::uint8_t* buffer, std::size_t from, std::size_t to, Want want) {
  for (std::size_t i = from; i < to; ++i) tally.Compare(want(i), buffer[i]);
}

// ---- zlib

constexpr std::size_t TextBytes = 1 << 15;
// The deflated size of the text of seed 0 at level 6: fixed by the format and the library's
// algorithm, so a different size is a wrong result of the compressor's own code.
constexpr std::uint64_t KnownDeflatedSize = 4842;

// Compressible text: words of a small vocabulary in a seeded order.
std::vector<std::uint8_t> Text(std::uint64_t seed) {
  static const char* const words[] = {"core ",  "cache ", "vector ", "shuffle ", "round ", "carry ",
                                      "fused ", "lane ",  "page ",   "line ",    "seed ",  "sweep "};
  Seeded random(seed);
  std::vector<std::uint8_t> text;
  text.reserve(TextBytes + 16);
  while (text.size() < TextBytes) {
    const char* word = words[random.Next() % std::size(words)];
    text.insert(text.end(), word, word + std::strlen(word));
  }
  text.resize(TextBytes);
  return text;
}

// text deflated at level 6 into deflated (room for compressBound); its size, 0 when it fails.
std::size_t Deflate(const std::vector<std::uint8_t>& text, std::vector<std::uint8_t>& deflated) {
  uLongf size = uLongf(deflated.size());
  return compress2(deflated.data(), &size, text.data(), uLong(text.size()), 6) == Z_OK ? size : 0;
}

// ---- Across cores

void Hammer(CrossCoreWork::SharedLine* lines, std::uint64_t offset) {
  constexpr int Lines = CrossCoreWork::Lines;
  for (std::uint64_t i = 0; i < CrossCoreWork::Increments; ++i) {
    lines[(i + offset) % Lines].added.fetch_add(1, std::memory_order_relaxed);
    std::atomic<std::uint64_t>& target = lines[(i * 3 + offset) % Lines].exchanged;
    std::uint64_t value = target.load(std::memory_order_relaxed);
    while (!target.compare_exchange_weak(value, value + 1, std::memory_order_acq_rel)) {
    }
  }
}

Check CrossCore(std::uint64_t seed, const PassContext& context) {
  CrossCoreWork work;
  work.partnerCpu = context.partnerCpu;
  return BlockPass(seed, work);
}

bool Always() { return true; }

const Kernel kernels[] = {
    // memcpy and memmove at odd alignments and sizes around lines and pages against the bytes
    {"memcpy", &Always, &PassOf<MemoryMoveWork>},
    // a zlib round trip against its input, and a known compressed size
    {"zlib", &Always, &PassOf<CompressionWork>},
    // atomic adds and compare-exchange from two cores on shared lines against the known count
    {"atomics", &Always, &CrossCore},
};

}  // namespace

std::span<const Kernel> MemoryKernels() { return kernels; }

// ---- memcpy and memmove

void MemoryMoveWork::Draw(Seeded& random, int block) {
  if (block == 0) {
    pattern.resize(PatternBytes);
    for (std::size_t i = 0; i < PatternBytes; i += 8) {
      const std::uint64_t word = random.Next();
      std::memcpy(&pattern[i], &word, 8);
    }
    copied.resize(PatternBytes);
  }
  copySize = SizeNearBoundary(random), copyFrom = random.Next() % 64, copyTo = 64 + random.Next() % 64;
  std::memset(copied.data(), Guard, copyTo + copySize + 64);
  moveSize = SizeNearBoundary(random), moveFrom = random.Next() % 4096;
  moveTo = random.Next() & 1 ? moveFrom + random.Next() % 128 + 1 : random.Next() % 4096;
  moved = pattern;
}

__attribute__((noinline)) void MemoryMoveWork::Tested() {
  std::memcpy(copied.data() + copyTo, pattern.data() + copyFrom, copySize);
  std::memmove(moved.data() + moveTo, moved.data() + moveFrom, moveSize);
}

void MemoryMoveWork::Compare(Tally& tally) const {
  CompareBytes(tally, copied.data(), copyTo - 64, copyTo + copySize + 64, [&](std::size_t at) -> std::uint8_t {
    return at < copyTo || at >= copyTo + copySize ? Guard : pattern[copyFrom + at - copyTo];
  });
  const std::size_t low = std::min(moveFrom, moveTo), high = std::max(moveFrom, moveTo) + moveSize;
  CompareBytes(tally, moved.data(), low > 64 ? low - 64 : 0, std::min(high + 64, PatternBytes), [&](std::size_t at) {
    return at >= moveTo && at < moveTo + moveSize ? pattern[moveFrom + at - moveTo] : pattern[at];
  });
}

// ---- zlib

void CompressionWork::Draw(Seeded& random, int) {
  known = Text(0);
  text = Text(random.Next());
  knownDeflated.resize(compressBound(uLong(known.size())));
  deflated.resize(compressBound(uLong(text.size())));
  inflated.resize(text.size());
}

__attribute__((noinline)) void CompressionWork::Tested() {
  knownSize = Deflate(known, knownDeflated);
  deflatedSize = Deflate(text, deflated);
  uLongf size = uLongf(inflated.size());
  inflateStatus = uncompress(inflated.data(), &size, deflated.data(), uLong(deflatedSize));
  inflatedSize = size;
}

void CompressionWork::Compare(Tally& tally) const {
  tally.Compare(KnownDeflatedSize, knownSize);
  tally.Compare(Z_OK, std::uint64_t(inflateStatus));
  tally.Compare(text.size(), inflatedSize);
  CompareBytes(tally, inflated.data(), 0, std::min(inflatedSize, text.size()),
               [&](std::size_t at) { return text[at]; });
}

// ---- Across cores: each kind must end at twice the increments.

void CrossCoreWork::Draw(Seeded& random, int) {
  for (SharedLine& line : lines) line.added = 0, line.exchanged = 0;
  offsets[0] = random.Next(), offsets[1] = random.Next();
}

__attribute__((noinline)) void CrossCoreWork::Tested() {
  std::atomic<bool> go{false};
  std::thread partner([&] {
    (void)platform::SetThreadAffinity(partnerCpu);  // unpinned, it still shares the lines
    while (!go.load(std::memory_order_acquire)) {
    }
    Hammer(lines, offsets[1]);
  });
  go.store(true, std::memory_order_release);
  Hammer(lines, offsets[0]);
  partner.join();
}

void CrossCoreWork::Compare(Tally& tally) const {
  std::uint64_t added = 0, exchanged = 0;
  for (const SharedLine& line : lines) {
    added += line.added.load();
    exchanged += line.exchanged.load();
  }
  tally.Compare(2 * Increments, added);
  tally.Compare(2 * Increments, exchanged);
}

}  // namespace sweep
