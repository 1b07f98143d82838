// Kernels that move data: the C library's memcpy and memmove at odd alignments and at sizes
// around cache lines and pages, checked byte by byte against the pattern they copied; a zlib
// round trip; and two pinned threads on different cores counting on shared cache lines.

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "core/platform/Topology.h"
#include "core/sweep/Kernels.h"

namespace sweep {

namespace {

// ---- memcpy and memmove

constexpr std::size_t PatternBytes = 1 << 14;
constexpr std::size_t Boundaries[] = {64, 128, 4096, 8192};

std::vector<std::uint8_t> Pattern(Seeded& random) {
  std::vector<std::uint8_t> pattern(PatternBytes);
  for (std::size_t i = 0; i < PatternBytes; i += 8) {
    const std::uint64_t word = random.Next();
    std::memcpy(&pattern[i], &word, 8);
  }
  return pattern;
}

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

Check MemoryMoves(std::uint64_t seed, const PassContext&) {
  Tally tally;
  Seeded random(seed);
  const std::vector<std::uint8_t> pattern = Pattern(random);
  std::vector<std::uint8_t> buffer(PatternBytes);
  constexpr std::uint8_t Guard = 0xA5;
  for (int i = 0; i < 128; ++i) {
    // memcpy from the pattern to an odd place of a guarded buffer.
    const std::size_t size = SizeNearBoundary(random), from = random.Next() % 64, to = 64 + random.Next() % 64;
    std::memset(buffer.data(), Guard, to + size + 64);
    std::memcpy(buffer.data() + to, pattern.data() + from, size);
    CompareBytes(tally, buffer.data(), to - 64, to + size + 64, [&](std::size_t at) -> std::uint8_t {
      return at < to || at >= to + size ? Guard : pattern[from + at - to];
    });
    // memmove inside a copy of the pattern, the two ranges often overlapping.
    const std::size_t moved = SizeNearBoundary(random), source = random.Next() % 4096;
    const std::size_t target = random.Next() & 1 ? source + random.Next() % 128 + 1 : random.Next() % 4096;
    std::memcpy(buffer.data(), pattern.data(), PatternBytes);
    std::memmove(buffer.data() + target, buffer.data() + source, moved);
    const std::size_t low = std::min(source, target), high = std::max(source, target) + moved;
    CompareBytes(tally, buffer.data(), low > 64 ? low - 64 : 0, std::min(high + 64, PatternBytes), [&](std::size_t at) {
      return at >= target && at < target + moved ? pattern[source + at - target] : pattern[at];
    });
  }
  return tally.Result();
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

std::vector<std::uint8_t> Deflated(const std::vector<std::uint8_t>& text) {
  uLongf size = compressBound(uLong(text.size()));
  std::vector<std::uint8_t> deflated(size);
  if (compress2(deflated.data(), &size, text.data(), uLong(text.size()), 6) != Z_OK) size = 0;
  deflated.resize(size);
  return deflated;
}

Check CompressionRoundTrip(std::uint64_t seed, const PassContext&) {
  Tally tally;
  tally.Compare(KnownDeflatedSize, Deflated(Text(0)).size());
  const std::vector<std::uint8_t> text = Text(seed);
  const std::vector<std::uint8_t> deflated = Deflated(text);
  std::vector<std::uint8_t> inflated(text.size());
  uLongf size = uLongf(inflated.size());
  const int status = uncompress(inflated.data(), &size, deflated.data(), uLong(deflated.size()));
  tally.Compare(Z_OK, std::uint64_t(status));
  tally.Compare(text.size(), size);
  CompareBytes(tally, inflated.data(), 0, std::min<std::size_t>(size, text.size()),
               [&](std::size_t at) { return text[at]; });
  return tally.Result();
}

// ---- Across cores

constexpr int Lines = 4;
constexpr std::uint64_t Increments = 1 << 14;  // by each thread, of each kind

struct alignas(64) SharedLine {
  std::atomic<std::uint64_t> added{0};
  std::atomic<std::uint64_t> exchanged{0};
};

void Hammer(SharedLine* lines, std::uint64_t seed) {
  for (std::uint64_t i = 0; i < Increments; ++i) {
    lines[(i + seed) % Lines].added.fetch_add(1, std::memory_order_relaxed);
    std::atomic<std::uint64_t>& target = lines[(i * 3 + seed) % Lines].exchanged;
    std::uint64_t value = target.load(std::memory_order_relaxed);
    while (!target.compare_exchange_weak(value, value + 1, std::memory_order_acq_rel)) {
    }
  }
}

// The calling thread and one pinned to the partner CPU increment the same four lines, with a
// locked add and with compare-exchange loops: each kind must end at twice the increments.
Check CrossCore(std::uint64_t seed, const PassContext& context) {
  Tally tally;
  SharedLine lines[Lines];
  std::atomic<bool> go{false};
  std::thread partner([&] {
    (void)platform::SetThreadAffinity(context.partnerCpu);  // unpinned, it still shares the lines
    while (!go.load(std::memory_order_acquire)) {
    }
    Hammer(lines, seed >> 1);
  });
  go.store(true, std::memory_order_release);
  Hammer(lines, seed);
  partner.join();
  std::uint64_t added = 0, exchanged = 0;
  for (const SharedLine& line : lines) {
    added += line.added.load();
    exchanged += line.exchanged.load();
  }
  tally.Compare(2 * Increments, added);
  tally.Compare(2 * Increments, exchanged);
  return tally.Result();
}

bool Always() { return true; }

const Kernel kernels[] = {
    // memcpy and memmove at odd alignments and sizes around lines and pages against the bytes
    {"memcpy", &Always, &MemoryMoves},
    // a zlib round trip against its input, and a known compressed size
    {"zlib", &Always, &CompressionRoundTrip},
    // atomic adds and compare-exchange from two cores on shared lines against the known count
    {"atomics", &Always, &CrossCore},
};

}  // namespace

std::span<const Kernel> MemoryKernels() { return kernels; }

}  // namespace sweep
