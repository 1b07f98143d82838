/*
 * Tests memory in a working set of pages, split into one block per CPU. Each pass claims a free
 * block and first checks what that block's previous pass left there. It then fills and checks the
 * block with walking-ones, walking-zeros and own-address patterns, and ends with random-pattern
 * moving inversions that leave the random pattern in place for the next pass. Every word is
 * recomputed from its index and a seed, so any chunk can be written or checked alone. Mismatches
 * are counted, the first ones are kept with their writing and reading CPUs, and unless keepGoing
 * is set they are reported as a fault.
 */
#include "workers/Memory.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/Topology.h"
#include "platform/WorkingMemory.h"
#include "workers/Protected.h"
#include "workers/ResultCheck.h"
#include "workers/TestState.h"
#include "workers/TestTable.h"

namespace memtest {

namespace {

constexpr std::uint64_t PageBytes = 4096;
constexpr std::uint64_t Reserve = 256 * MiB;  // left to the system and the rest of the run
constexpr std::uint64_t Golden = 0x9E3779B97F4A7C15ull;

// A counter-based generator (the SplitMix64 finaliser): any word can be recomputed from its
// index alone, so blocks are written and checked in any order and by any CPU.
inline std::uint64_t Mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::string Hex(std::uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llx", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string Mebibytes(std::uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f MiB", double(bytes) / double(MiB));
  return text;
}

}  // namespace

std::uint64_t Word(Pattern pattern, std::uint64_t index, std::uint64_t seed) {
  switch (pattern) {
    // Only the low six bits of index + seed choose the bit: index 5 with seed 0 gives 0x20, and
    // index 64 wraps back to bit 0.
    case Pattern::WalkingOnes: return std::uint64_t{1} << ((index + seed) & 63);
    case Pattern::WalkingZeros: return ~(std::uint64_t{1} << ((index + seed) & 63));
    // The word's own byte offset from the start of the set; the seed plays no part.
    case Pattern::OwnAddress: return index * sizeof(std::uint64_t);
    case Pattern::Random: return Mix(seed + (index + 1) * Golden);
  }
  return 0;
}

std::vector<int> FlippedBits(const Mismatch& mismatch) {
  std::vector<int> bits;
  // Each round clears the lowest set bit, so bits come out in ascending order: expected 0x10
  // against found 0x14 gives [2].
  for (std::uint64_t flipped = mismatch.expected ^ mismatch.found; flipped; flipped &= flipped - 1)
    bits.push_back(std::countr_zero(flipped));
  return bits;
}

std::string Describe(const Mismatch& mismatch) {
  std::string bits;
  for (const int bit : FlippedBits(mismatch)) bits += (bits.empty() ? "" : ", ") + std::to_string(bit);
  return "offset " + Hex(mismatch.offset, 1) + ", expected " + Hex(mismatch.expected, 16) +
         ", found " + Hex(mismatch.found, 16) + ", flipped bits " + bits;
}

void Fill(std::uint64_t* words, std::size_t count, std::uint64_t firstIndex, Pattern pattern,
          std::uint64_t seed) {
  for (std::size_t i = 0; i < count; ++i) words[i] = Word(pattern, firstIndex + i, seed);
}

namespace {

inline void Report(const MismatchSink& sink, std::uint64_t index, std::uint64_t expected,
                   std::uint64_t found) {
  sink(Mismatch{index * sizeof(std::uint64_t), expected, found});
}

}  // namespace

std::size_t Check(const std::uint64_t* words, std::size_t count, std::uint64_t firstIndex,
                  Pattern pattern, std::uint64_t seed, const MismatchSink& sink) {
  // Runs of eight words are compared without a branch (so the loop stays a stream of loads and
  // ALU work); only a run that differs is walked again word by word.
  constexpr std::size_t Run = 8;
  std::size_t mismatches = 0;
  for (std::size_t begin = 0; begin < count; begin += Run) {
    const std::size_t end = std::min(count, begin + Run);
    std::uint64_t differs = 0;
    for (std::size_t i = begin; i < end; ++i) differs |= words[i] ^ Word(pattern, firstIndex + i, seed);
    if (differs == 0) [[likely]] continue;
    for (std::size_t i = begin; i < end; ++i) {
      const std::uint64_t expected = Word(pattern, firstIndex + i, seed);
      if (words[i] == expected) continue;
      ++mismatches;
      Report(sink, firstIndex + i, expected, words[i]);
    }
  }
  return mismatches;
}

std::size_t MovingInversions(std::uint64_t* words, std::size_t count, std::uint64_t firstIndex,
                             std::uint64_t seed, const MismatchSink& sink) {
  std::size_t mismatches = 0;
  // Expects the words already filled with the Random pattern for seed. The ascending sweep checks
  // each word and writes its complement.
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t expected = Word(Pattern::Random, firstIndex + i, seed);
    if (words[i] != expected) [[unlikely]] {
      ++mismatches;
      Report(sink, firstIndex + i, expected, words[i]);
    }
    words[i] = ~expected;
  }
  // The descending sweep checks the complements and writes the originals back, so the block ends
  // holding the Random pattern again. The test i-- > 0 ends cleanly at zero with an unsigned
  // index.
  for (std::size_t i = count; i-- > 0;) {
    const std::uint64_t expected = Word(Pattern::Random, firstIndex + i, seed);
    if (words[i] != ~expected) [[unlikely]] {
      ++mismatches;
      Report(sink, firstIndex + i, ~expected, words[i]);
    }
    words[i] = expected;
  }
  return mismatches;
}

std::uint64_t ChooseSize(std::uint64_t asked, std::optional<std::uint64_t> available) {
  if (!available)
    throw EnvironmentError(ENOMEM, "memory test: the available memory cannot be read");
  // room is what may be used once the 256 MiB reserve is set aside; it never goes below zero.
  const std::uint64_t room = *available > Reserve ? *available - Reserve : 0;
  // A zero request means an automatic size: 70 % of available, capped by room. With 8 GiB
  // available this is 8589934592 / 10 * 7 = 6012954213 bytes, under room, which rounds down to
  // 6012952576, a multiple of the page size.
  const std::uint64_t size = asked ? asked : std::min(*available / 10 * 7, room);
  // A size larger than room or smaller than one page is refused. With 200 MiB available, room is
  // 0, so even the automatic size fails.
  if (size > room || size < PageBytes)
    throw EnvironmentError(ENOMEM, "memory test: asked " + Mebibytes(size) + ", available " +
                                       Mebibytes(*available) + " (256 MiB of it left to the system)");
  return size / PageBytes * PageBytes;
}

std::optional<std::uint64_t> ParseSize(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  // Rejects text with no number, an out-of-range value, and zero, negative or NaN values through
  // !(value > 0).
  if (end == text.c_str() || errno || !(value > 0)) return std::nullopt;
  const std::string unit(end);
  static const std::string units = "KMGT";
  double bytes = value;
  // Accepts a bare K, M, G or T, or a three-letter form such as MiB; only the first letter may be
  // in either case, and "MB" or a bare "B" is refused.
  if (unit.size() == 1 || (unit.size() >= 2 && unit.substr(1) == "iB")) {
    const auto power = units.find(char(std::toupper(unsigned(unit[0]))));
    if (power == std::string::npos) return std::nullopt;
    // Scales by 2 to the power 10 * (position + 1), so K is 2^10 and T is 2^40; "1.5G" gives
    // 1610612736 bytes.
    bytes = std::ldexp(value, 10 * int(power + 1));
  } else if (!unit.empty()) {
    return std::nullopt;
  }
  // The literal rounds to 2^64, the first value uint64_t cannot hold. The conversion below drops
  // any fraction of a byte.
  if (bytes >= 18446744073709551615.0) return std::nullopt;
  return std::uint64_t(bytes);
}

}  // namespace memtest

// ---- the working set ----------------------------------------------------------------------------

MemoryWorkingSet::MemoryWorkingSet(std::uint64_t bytes, std::vector<int> cpus, bool keepGoing)
    : bytes_(bytes), cpus_(std::move(cpus)), keepGoing_(keepGoing) {
  if (cpus_.empty()) cpus_.push_back(-1);  // no pinning
  pages_ = platform::AllocatePages(bytes_);
  if (!pages_) throw EnvironmentError(errno, "memory test working set of " + std::to_string(bytes_) + " bytes");
  if (const int error = platform::LockPages(pages_, bytes_))
    lockNote_ = std::string("not locked in RAM: ") + std::strerror(error);
  const std::size_t words = bytes_ / sizeof(std::uint64_t);
  // Each block gets words / CPUs words, and the last also takes the remainder: 1 GiB over 3 CPUs
  // gives 44739242, 44739242 and 44739244 words.
  const std::size_t perBlock = words / cpus_.size();
  for (std::size_t b = 0; b < cpus_.size(); ++b) {
    auto block = std::make_unique<Block>();
    block->firstIndex = b * perBlock;
    block->words = static_cast<std::uint64_t*>(pages_) + block->firstIndex;
    block->count = b + 1 == cpus_.size() ? words - block->firstIndex : perBlock;
    blocks_.push_back(std::move(block));
  }
}

MemoryWorkingSet::~MemoryWorkingSet() { platform::FreePages(pages_, bytes_); }

std::vector<MemoryWorkingSet::Error> MemoryWorkingSet::FirstErrors() const {
  // Returns a copy made under the lock, so callers can read it while passes are still adding
  // errors.
  std::lock_guard lock(errorMutex_);
  return firstErrors_;
}

std::vector<std::string> MemoryWorkingSet::ErrorLines() const {
  std::vector<std::string> lines;
  for (const Error& error : FirstErrors()) lines.push_back(Describe(error));
  return lines;
}

void MemoryWorkingSet::InjectFlip(std::uint64_t offset, std::uint64_t mask) {
  flipOffset_.store(offset);
  flipMask_.store(mask);
}

MemoryWorkingSet::Block* MemoryWorkingSet::Take(std::size_t preferred) {
  for (std::size_t k = 0; k < blocks_.size(); ++k) {
    Block& block = *blocks_[(preferred + k) % blocks_.size()];
    // Tries each block once, starting at preferred. The acquiring exchange claims a free block and
    // makes its previous pass's seed and CPU visible; the result is null when every block is busy.
    if (!block.busy.exchange(true, std::memory_order_acquire)) return &block;
  }
  return nullptr;
}

void MemoryWorkingSet::Release(Block& block, std::uint64_t seed, int cpu) {
  // Written before the releasing store, so the next Take of this block sees them.
  block.lastSeed = seed;
  block.lastCpu = cpu;
  block.busy.store(false, std::memory_order_release);
}

void MemoryWorkingSet::ApplyInjectedFlip(Block& block) {
  if (const std::uint64_t flip = workers::TakeInjectedFlip()) block.words[0] ^= flip;
  if (flipMask_.load(std::memory_order_relaxed) == 0) return;
  const std::uint64_t index = flipOffset_.load() / sizeof(std::uint64_t);
  if (index < block.firstIndex || index >= block.firstIndex + block.count) return;
  // The exchange clears the mask, so an offset flip is applied once, and only to the block that
  // holds that offset.
  block.words[index - block.firstIndex] ^= flipMask_.exchange(0);
}

void MemoryWorkingSet::CountError(const Error& error) {
  errors_.fetch_add(1);
  std::lock_guard lock(errorMutex_);
  if (firstErrors_.size() < KeptErrors) firstErrors_.push_back(error);
}

namespace {
std::string CpuName(int cpu) { return cpu < 0 ? "any CPU" : "CPU " + std::to_string(cpu); }
}  // namespace

std::string MemoryWorkingSet::Describe(const Error& error) {
  return memtest::Describe(error.mismatch) + " (written on " + CpuName(error.writtenOn) + ", read on " +
         CpuName(error.readOn) + ")";
}

// ---- the pass -----------------------------------------------------------------------------------

namespace {

constexpr std::size_t ChunkWords = 1024 * 1024 / sizeof(std::uint64_t);  // Stop is seen per MiB

// Runs step over the block one chunk at a time (backwards when reverse), until TestHalted.
template <class Step>
void ByChunks(MemoryWorkingSet::Block& block, bool reverse, Step&& step) {
  // Ceiling division, so a partial last chunk is still visited. TestHalted is read before each
  // chunk, that is once per MiB.
  const std::size_t chunks = (block.count + ChunkWords - 1) / ChunkWords;
  for (std::size_t k = 0; k < chunks && !TestHalted.load(std::memory_order_relaxed); ++k) {
    const std::size_t c = reverse ? chunks - 1 - k : k;
    const std::size_t begin = c * ChunkWords;
    step(block.words + begin, std::min(ChunkWords, block.count - begin), block.firstIndex + begin);
  }
}

}  // namespace

std::size_t TMemory::RunPass(MemoryWorkingSet& set, int chain, std::uint64_t pass) {
  // Chains cycle over the CPUs: with CPUs {0, 1}, chain 3 runs on CPU 1.
  const int cpu = set.Cpus()[std::size_t(chain) % set.Cpus().size()];
  if (cpu >= 0) (void)platform::SetThreadAffinity(cpu);  // refused: runs unpinned
  // Starting at chain + pass moves a chain to a different block on each pass, so the leftover it
  // checks may have been written on another CPU.
  MemoryWorkingSet::Block* block = set.Take(std::size_t(chain) + pass);
  if (!block) return 0;  // more chains than blocks: this pass has nothing to do

  std::size_t mismatches = 0;
  // Mismatches in the leftover are blamed on the block's last writer; after that check, the writer
  // is this CPU.
  int writer = block->lastCpu;
  // Every mismatch is counted; without keepGoing the first one is also a fault that halts testing.
  const auto sink = [&](const memtest::Mismatch& mismatch) {
    const MemoryWorkingSet::Error error{mismatch, writer, cpu};
    set.CountError(error);
    if (!set.KeepGoing()) ReportFault("TMemory", MemoryWorkingSet::Describe(error), FaultKind::WrongResult);
  };
  // What the block's last pass left there, written by another CPU.
  const bool leftover = block->lastSeed != 0;
  if (leftover)
    ByChunks(*block, false, [&](std::uint64_t* w, std::size_t n, std::uint64_t first) {
      mismatches += memtest::Check(w, n, first, memtest::Pattern::Random, block->lastSeed, sink);
    });
  writer = cpu;
  // The | 1 keeps the seed odd and so non-zero, because a zero lastSeed marks a block with no
  // known content.
  const std::uint64_t seed = memtest::Word(memtest::Pattern::Random, pass, std::uint64_t(chain)) | 1;
  bool first = true;
  for (auto pattern : {memtest::Pattern::WalkingOnes, memtest::Pattern::WalkingZeros,
                       memtest::Pattern::OwnAddress, memtest::Pattern::Random}) {
    // The fixed patterns take the pass number as their seed, which moves the walking bit from one
    // pass to the next.
    const std::uint64_t patternSeed = pattern == memtest::Pattern::Random ? seed : pass;
    ByChunks(*block, false, [&](std::uint64_t* w, std::size_t n, std::uint64_t firstIndex) {
      memtest::Fill(w, n, firstIndex, pattern, patternSeed);
    });
    // The injected flip goes in after the first fill, so the first check finds it.
    if (first) set.ApplyInjectedFlip(*block), first = false;
    if (pattern == memtest::Pattern::Random) {
      ByChunks(*block, false, [&](std::uint64_t* w, std::size_t n, std::uint64_t firstIndex) {
        mismatches += memtest::MovingInversions(w, n, firstIndex, seed, sink);
      });
    } else {
      ByChunks(*block, false, [&](std::uint64_t* w, std::size_t n, std::uint64_t firstIndex) {
        mismatches += memtest::Check(w, n, firstIndex, pattern, patternSeed, sink);
      });
    }
  }
  // Four fills, three checks, the moving inversions' two sweeps of a read and a write each, and
  // the check of what was left.
  set.AddBytesMoved(block->count * sizeof(std::uint64_t) * (leftover ? 12 : 11));
  set.Release(*block, TestHalted.load() ? 0 : seed, cpu);  // a halted pass leaves no known content
  return mismatches;
}

// The score: MiB per second that the pass wrote and read over its block (four fills, three
// checks and the two read-and-write sweeps of the moving inversions).
void TMemory::Execute() {
  workers::RunGuarded(*this, [this] {
    RequestRandomPriority();
    const auto start = std::chrono::steady_clock::now();
    (void)RunPass(*set_, chain_, pass_);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // One block's bytes times eleven. If Bytes() is 1 GiB and BlockCount() is 4, that is 256 MiB *
    // 11 = 2816 MiB, which scores 1408 over 2 s. The 1e-6 floor keeps a zero duration from
    // dividing by zero.
    const double mebibytes = double(set_->Bytes() / set_->BlockCount() * 11) / double(memtest::MiB);
    ResultCell(MemoryStep).store(mebibytes / std::max(seconds, 1e-6));
    ReportScore(MemoryStep);
  }, [] { ReportScore(MemoryStep); });
}
