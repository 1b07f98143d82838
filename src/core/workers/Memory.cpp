// The fill and check loops are compiled once per instruction set by Highway's foreach_target,
// which includes this file again for each; the part after HWY_ONCE is compiled once and calls
// the loops of the widest instruction set the CPU runs.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "core/workers/Memory.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep
#include <hwy/cache_control.h>
#include <hwy/highway.h>

#include <algorithm>
#include <cstdint>

#include "core/workers/Memory.h"

#ifndef KELVARA_MEMORY_GROUPS
#define KELVARA_MEMORY_GROUPS
namespace memtest::detail {

// The loops walk the working set in groups of 64 words (512 bytes, from an index that is a
// multiple of 64), eight rows of eight words: one compare and one branch per group, and the
// random data's generator is set up once per group.
constexpr std::size_t RowWords = 8, GroupRows = 8, GroupWords = RowWords * GroupRows;

constexpr std::uint64_t Golden = 0x9E3779B97F4A7C15ull;

// Walking ones and zeros and own address follow from a counter that grows by a fixed stride per
// word: any word is computed from its index alone, and a vector of them steps on by one addition.
constexpr std::uint64_t Counter(Pattern pattern, std::uint64_t index, std::uint64_t seed) {
  return pattern == Pattern::OwnAddress ? index * sizeof(std::uint64_t) : index + seed;
}
constexpr std::uint64_t Stride(Pattern pattern) { return Counter(pattern, 1, 0) - Counter(pattern, 0, 0); }

// Random data: each of a group's eight columns starts from the SplitMix64 finaliser of its own
// counter (a Weyl sequence over the columns of the whole set, so seeds and groups differ
// everywhere) and steps down the rows by xorshift, which costs six plain operations per word
// where the finaliser's two 64-bit multiplies cost far more on most vector units.
constexpr std::uint64_t ColumnCounter(std::uint64_t index, std::uint64_t seed) {
  return seed + (index / GroupWords * RowWords + index % RowWords + 1) * Golden;
}
constexpr std::uint64_t SplitMix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
constexpr std::uint64_t XorShift(std::uint64_t z) {
  z ^= z << 13;
  z ^= z >> 7;
  return z ^ (z << 17);
}

// The slow paths, word by word: fill with the pattern's words; compare with them XOR flip and
// hand every mismatch to sink; and that compare followed by writing the inverse, walked from
// the last word down when descending.
void FillEach(std::uint64_t* words, std::size_t count, std::uint64_t firstIndex, Pattern pattern,
              std::uint64_t seed);
std::size_t CheckEach(const std::uint64_t* words, std::size_t count, std::uint64_t firstIndex,
                      Pattern pattern, std::uint64_t seed, std::uint64_t flip, const MismatchSink& sink);
std::size_t InvertEach(std::uint64_t* words, std::size_t count, std::uint64_t firstIndex,
                       Pattern pattern, std::uint64_t seed, std::uint64_t flip, bool descending,
                       const MismatchSink& sink);

}  // namespace memtest::detail
#endif

HWY_BEFORE_NAMESPACE();
namespace memtest {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using detail::GroupWords;
using detail::RowWords;

// At most one row per vector, so that a row is a whole number of vectors.
using D = hn::CappedTag<std::uint64_t, RowWords>;
using V = hn::Vec<D>;
constexpr std::size_t Lanes = hn::MaxLanes(D());

// The 64 words of one group of a pattern, one vector at a time in the order of memory.
template <Pattern P>
class Group {
 public:
  explicit Group(std::uint64_t seed) : seed_(seed) {}

  // Calls each(offset in the group, vector of words) for the group that begins at index.
  template <class Each>
  HWY_INLINE void ForEach(std::uint64_t index, Each&& each) const {
    const D d;
    if constexpr (P == Pattern::Random) {
      constexpr std::size_t perRow = RowWords / Lanes;
      V column[perRow];
      HWY_UNROLL(8) for (std::size_t c = 0; c < perRow; ++c)
        column[c] = SplitMix(d, hn::Add(hn::Set(d, detail::ColumnCounter(index + c * Lanes, seed_)),
                                        hn::Mul(hn::Iota(d, 0), hn::Set(d, detail::Golden))));
      HWY_UNROLL(8) for (std::size_t row = 0; row < detail::GroupRows; ++row) {
        HWY_UNROLL(8) for (std::size_t c = 0; c < perRow; ++c) {
          each(row * RowWords + c * Lanes, column[c]);
          column[c] = XorShift(column[c]);
        }
      }
    } else {
      constexpr std::uint64_t stride = detail::Stride(P);
      V counter = hn::Add(hn::Set(d, detail::Counter(P, index, seed_)), hn::Mul(hn::Iota(d, 0), hn::Set(d, stride)));
      HWY_UNROLL(8) for (std::size_t at = 0; at < GroupWords; at += Lanes) {
        each(at, Word(d, counter));
        counter = hn::Add(counter, hn::Set(d, stride * Lanes));
      }
    }
  }

 private:
  // The word of walking ones, walking zeros or own address from its counter, as memtest::Word.
  static HWY_INLINE V Word(D d, V counter) {
    if constexpr (P == Pattern::OwnAddress) return counter;
    const V ones = hn::Shl(hn::Set(d, 1), hn::And(counter, hn::Set(d, 63)));
    return P == Pattern::WalkingZeros ? hn::Not(ones) : ones;
  }
  static HWY_INLINE V SplitMix(D d, V z) {
    z = hn::Mul(hn::Xor(z, hn::ShiftRight<30>(z)), hn::Set(d, 0xBF58476D1CE4E5B9ull));
    z = hn::Mul(hn::Xor(z, hn::ShiftRight<27>(z)), hn::Set(d, 0x94D049BB133111EBull));
    return hn::Xor(z, hn::ShiftRight<31>(z));
  }
  static HWY_INLINE V XorShift(V z) {
    z = hn::Xor(z, hn::ShiftLeft<13>(z));
    z = hn::Xor(z, hn::ShiftRight<7>(z));
    return hn::Xor(z, hn::ShiftLeft<17>(z));
  }

  std::uint64_t seed_;
};

// A range cut for the vector loops: head words up to the first group, whole groups, and the
// tail after them. Words need not be aligned; streaming stores are used only where they are.
struct Range {
  std::size_t head, end;  // the groups: [head, end)
};

HWY_INLINE Range Cut(std::size_t count, std::uint64_t firstIndex) {
  const std::size_t head = std::min<std::size_t>(count, (GroupWords - firstIndex % GroupWords) % GroupWords);
  return {head, head + (count - head) / GroupWords * GroupWords};
}

HWY_INLINE bool Aligned(const std::uint64_t* words) {
  return reinterpret_cast<std::uintptr_t>(words) % (Lanes * sizeof(std::uint64_t)) == 0;
}

HWY_INLINE bool Differs(V differs) { return !hn::AllTrue(D(), hn::Eq(differs, hn::Zero(D()))); }

template <Pattern P, bool Streaming>
void Fill(std::uint64_t* words, std::size_t count, std::uint64_t firstIndex, std::uint64_t seed) {
  const Range range = Cut(count, firstIndex);
  const Group<P> group(seed);
  detail::FillEach(words, range.head, firstIndex, P, seed);
  for (std::size_t i = range.head; i < range.end; i += GroupWords)
    group.ForEach(firstIndex + i, [&](std::size_t at, V word) {
      if constexpr (Streaming) hn::Stream(word, D(), words + i + at);
      else hn::StoreU(word, D(), words + i + at);
    });
  detail::FillEach(words + range.end, count - range.end, firstIndex + range.end, P, seed);
  if constexpr (Streaming) hwy::FlushStream();  // ordered before the block is handed on
}

template <Pattern P>
std::size_t Check(const std::uint64_t* words, std::size_t count, std::uint64_t firstIndex,
                  std::uint64_t seed, const MismatchSink& sink) {
  const D d;
  const Range range = Cut(count, firstIndex);
  const Group<P> group(seed);
  std::size_t mismatches = detail::CheckEach(words, range.head, firstIndex, P, seed, 0, sink);
  for (std::size_t i = range.head; i < range.end; i += GroupWords) {
    V differs = hn::Zero(d);
    group.ForEach(firstIndex + i, [&](std::size_t at, V expected) {
      differs = hn::Or(differs, hn::Xor(hn::LoadU(d, words + i + at), expected));
    });
    if (HWY_UNLIKELY(Differs(differs)))
      mismatches += detail::CheckEach(words + i, GroupWords, firstIndex + i, P, seed, 0, sink);
  }
  return mismatches + detail::CheckEach(words + range.end, count - range.end, firstIndex + range.end, P, seed, 0, sink);
}

// One sweep of moving inversions: every word is compared with the pattern XOR flip and then
// written with its inverse, from the first word up or from the last word down. A group's words
// are made first (into the cache) so that it can be written in either direction. Its stores go
// through the caches: the compare has just read each line, so a streaming store saves no read
// and only evicts the line (about a tenth slower in the benchmark).
template <Pattern P>
std::size_t Invert(std::uint64_t* words, std::size_t count, std::uint64_t firstIndex, std::uint64_t seed,
                   std::uint64_t flip, bool descending, const MismatchSink& sink) {
  const D d;
  const Range range = Cut(count, firstIndex);
  const Group<P> group(seed);
  const V flips = hn::Set(d, flip);
  const auto each = [&](std::size_t begin, std::size_t end) {
    return detail::InvertEach(words + begin, end - begin, firstIndex + begin, P, seed, flip, descending, sink);
  };
  std::size_t mismatches = descending ? each(range.end, count) : each(0, range.head);
  const std::size_t groups = (range.end - range.head) / GroupWords;
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t i = range.head + (descending ? groups - 1 - g : g) * GroupWords;
    HWY_ALIGN std::uint64_t expected[GroupWords];
    group.ForEach(firstIndex + i, [&](std::size_t at, V word) { hn::Store(hn::Xor(word, flips), d, expected + at); });
    // The whole group is compared before any of it is overwritten, so that a group that
    // differs can be walked again word by word.
    V differs = hn::Zero(d);
    for (std::size_t at = 0; at < GroupWords; at += Lanes)
      differs = hn::Or(differs, hn::Xor(hn::LoadU(d, words + i + at), hn::Load(d, expected + at)));
    if (HWY_UNLIKELY(Differs(differs)))
      mismatches += detail::CheckEach(words + i, GroupWords, firstIndex + i, P, seed, flip, sink);
    for (std::size_t k = 0; k < GroupWords; k += Lanes) {
      const std::size_t at = descending ? GroupWords - Lanes - k : k;
      hn::StoreU(hn::Not(hn::Load(d, expected + at)), d, words + i + at);
    }
  }
  return mismatches + (descending ? each(0, range.head) : each(range.end, count));
}

// Runs body.template operator()<P>() with the pattern as a constant.
template <class Body>
HWY_INLINE auto WithPattern(Pattern pattern, Body&& body) {
  switch (pattern) {
    case Pattern::WalkingOnes: return body.template operator()<Pattern::WalkingOnes>();
    case Pattern::WalkingZeros: return body.template operator()<Pattern::WalkingZeros>();
    case Pattern::OwnAddress: return body.template operator()<Pattern::OwnAddress>();
    default: return body.template operator()<Pattern::Random>();
  }
}

// The entry points, one per instruction set.
void FillWords(std::uint64_t* words, std::size_t count, std::uint64_t firstIndex, Pattern pattern,
               std::uint64_t seed, bool streaming) {
  // Streaming stores need aligned vectors: the groups are, or none is.
  const bool stream = streaming && Aligned(words + Cut(count, firstIndex).head);
  WithPattern(pattern, [&]<Pattern P>() {
    stream ? Fill<P, true>(words, count, firstIndex, seed) : Fill<P, false>(words, count, firstIndex, seed);
  });
}

std::size_t CheckWords(const std::uint64_t* words, std::size_t count, std::uint64_t firstIndex,
                       Pattern pattern, std::uint64_t seed, const MismatchSink& sink) {
  return WithPattern(pattern, [&]<Pattern P>() { return Check<P>(words, count, firstIndex, seed, sink); });
}

std::size_t InvertRandom(std::uint64_t* words, std::size_t count, std::uint64_t firstIndex, std::uint64_t seed,
                         std::uint64_t flip, bool descending, const MismatchSink& sink) {
  return Invert<Pattern::Random>(words, count, firstIndex, seed, flip, descending, sink);
}

}  // namespace HWY_NAMESPACE
}  // namespace memtest
HWY_AFTER_NAMESPACE();

#if HWY_ONCE

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/platform/PhysicalMemory.h"
#include "core/platform/Topology.h"
#include "core/platform/WorkingMemory.h"
#include "core/workers/BadPages.h"
#include "core/workers/Protected.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"
#include "core/workers/TestTable.h"

namespace memtest {

namespace {

constexpr std::uint64_t PageBytes = 4096;
constexpr std::uint64_t Reserve = 256 * MiB;  // left to the system and the rest of the run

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

HWY_EXPORT(FillWords);
HWY_EXPORT(CheckWords);
HWY_EXPORT(InvertRandom);

std::uint64_t Word(Pattern pattern, std::uint64_t index, std::uint64_t seed) {
  if (pattern == Pattern::Random) {
    std::uint64_t z = detail::SplitMix(detail::ColumnCounter(index, seed));
    for (std::uint64_t row = index % detail::GroupWords / detail::RowWords; row > 0; --row) z = detail::XorShift(z);
    return z;
  }
  const std::uint64_t z = detail::Counter(pattern, index, seed);
  if (pattern == Pattern::OwnAddress) return z;
  const std::uint64_t ones = std::uint64_t{1} << (z & 63);
  return pattern == Pattern::WalkingZeros ? ~ones : ones;
}

std::vector<int> FlippedBits(const Mismatch& mismatch) {
  std::vector<int> bits;
  for (std::uint64_t flipped = mismatch.expected ^ mismatch.found; flipped; flipped &= flipped - 1)
    bits.push_back(std::countr_zero(flipped));
  return bits;
}

std::string Describe(const Mismatch& mismatch, std::optional<std::uint64_t> physicalAddress) {
  std::string bits;
  for (const int bit : FlippedBits(mismatch)) bits += (bits.empty() ? "" : ", ") + std::to_string(bit);
  const std::string physical = physicalAddress ? ", phys " + Hex(*physicalAddress, 1) : std::string();
  return "offset " + Hex(mismatch.offset, 1) + physical + ", expected " + Hex(mismatch.expected, 16) +
         ", found " + Hex(mismatch.found, 16) + ", flipped bits " + bits;
}

void Fill(std::uint64_t* words, std::size_t count, std::uint64_t firstIndex, Pattern pattern,
          std::uint64_t seed, Stores stores) {
  HWY_DYNAMIC_DISPATCH(FillWords)(words, count, firstIndex, pattern, seed, stores == Stores::Streaming);
}

std::size_t Check(const std::uint64_t* words, std::size_t count, std::uint64_t firstIndex,
                  Pattern pattern, std::uint64_t seed, const MismatchSink& sink) {
  return HWY_DYNAMIC_DISPATCH(CheckWords)(words, count, firstIndex, pattern, seed, sink);
}

std::size_t MovingInversions(std::uint64_t* words, std::size_t count, std::uint64_t firstIndex,
                             std::uint64_t seed, const MismatchSink& sink) {
  const auto invert = HWY_DYNAMIC_DISPATCH(InvertRandom);
  return invert(words, count, firstIndex, seed, 0, false, sink) +
         invert(words, count, firstIndex, seed, ~std::uint64_t{0}, true, sink);
}

namespace detail {

void FillEach(std::uint64_t* words, std::size_t count, std::uint64_t firstIndex, Pattern pattern,
              std::uint64_t seed) {
  for (std::size_t i = 0; i < count; ++i) words[i] = Word(pattern, firstIndex + i, seed);
}

std::size_t CheckEach(const std::uint64_t* words, std::size_t count, std::uint64_t firstIndex,
                      Pattern pattern, std::uint64_t seed, std::uint64_t flip, const MismatchSink& sink) {
  std::size_t mismatches = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t expected = Word(pattern, firstIndex + i, seed) ^ flip;
    if (words[i] == expected) continue;
    ++mismatches;
    sink(Mismatch{(firstIndex + i) * sizeof(std::uint64_t), expected, words[i]});
  }
  return mismatches;
}

std::size_t InvertEach(std::uint64_t* words, std::size_t count, std::uint64_t firstIndex,
                       Pattern pattern, std::uint64_t seed, std::uint64_t flip, bool descending,
                       const MismatchSink& sink) {
  std::size_t mismatches = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t i = descending ? count - 1 - k : k;
    mismatches += CheckEach(words + i, 1, firstIndex + i, pattern, seed, flip, sink);
    words[i] = ~(Word(pattern, firstIndex + i, seed) ^ flip);
  }
  return mismatches;
}

}  // namespace detail

std::uint64_t ChooseSize(std::uint64_t asked, std::optional<std::uint64_t> available) {
  if (!available)
    throw EnvironmentError(ENOMEM, "memory test: the available memory cannot be read");
  const std::uint64_t room = *available > Reserve ? *available - Reserve : 0;
  const std::uint64_t size = asked ? asked : std::min(*available / 10 * 7, room);
  if (size > room || size < PageBytes)
    throw EnvironmentError(ENOMEM, "memory test: asked " + Mebibytes(size) + ", available " +
                                       Mebibytes(*available) + " (256 MiB of it left to the system)");
  return size / PageBytes * PageBytes;
}

std::optional<std::uint64_t> ParseSize(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || errno || !(value > 0)) return std::nullopt;
  const std::string unit(end);
  static const std::string units = "KMGT";
  double bytes = value;
  if (unit.size() == 1 || (unit.size() >= 2 && unit.substr(1) == "iB")) {
    const auto power = units.find(char(std::toupper(unsigned(unit[0]))));
    if (power == std::string::npos) return std::nullopt;
    bytes = std::ldexp(value, 10 * int(power + 1));
  } else if (!unit.empty()) {
    return std::nullopt;
  }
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
  // Whole groups of the loops per block, so that no block starts with a word-by-word head.
  const std::size_t perBlock = words / cpus_.size() / memtest::detail::GroupWords * memtest::detail::GroupWords;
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
  std::lock_guard lock(errorMutex_);
  return firstErrors_;
}

std::vector<std::string> MemoryWorkingSet::ErrorLines() const {
  std::vector<std::string> lines;
  for (const Error& error : FirstErrors()) lines.push_back(Describe(error));
  return lines;
}

void MemoryWorkingSet::InjectFlip(std::uint64_t offset, std::uint64_t mask, memtest::Pattern pattern) {
  flipOffset_.store(offset);
  flipAfter_.store(pattern);
  flipMask_.store(mask);
}

MemoryWorkingSet::Block* MemoryWorkingSet::Take(std::size_t preferred) {
  for (std::size_t k = 0; k < blocks_.size(); ++k) {
    Block& block = *blocks_[(preferred + k) % blocks_.size()];
    if (!block.busy.exchange(true, std::memory_order_acquire)) return &block;
  }
  return nullptr;
}

void MemoryWorkingSet::Release(Block& block, std::uint64_t seed, int cpu) {
  block.lastSeed = seed;
  block.lastCpu = cpu;
  block.busy.store(false, std::memory_order_release);
}

void MemoryWorkingSet::ApplyInjectedFlip(Block& block, memtest::Pattern filled) {
  if (filled == memtest::Pattern::WalkingOnes)
    if (const std::uint64_t flip = workers::TakeInjectedFlip()) block.words[0] ^= flip;
  if (flipMask_.load(std::memory_order_relaxed) == 0 || flipAfter_.load() != filled) return;
  const std::uint64_t index = flipOffset_.load() / sizeof(std::uint64_t);
  if (index < block.firstIndex || index >= block.firstIndex + block.count) return;
  block.words[index - block.firstIndex] ^= flipMask_.exchange(0);
}

const std::string& MemoryWorkingSet::PhysicalAddressNote() const {
  std::call_once(physicalNoteAsked_, [this] {
    // Whether the page map gives frame numbers holds for every page alike: this object's own
    // page, which is in RAM, answers for all.
    (void)platform::PhysicalAddressOf(this, &physicalNote_);
  });
  return physicalNote_;
}

MemoryWorkingSet::Error MemoryWorkingSet::CountError(const memtest::Mismatch& mismatch, int writtenOn, int readOn) {
  errors_.fetch_add(1);
  Error error{mismatch, writtenOn, readOn, std::nullopt};
  const std::uint64_t pageBytes = platform::BasePageBytes();
  const std::uint64_t page = mismatch.offset / pageBytes;
  std::lock_guard lock(errorMutex_);
  auto known = badPages_.find(page);
  if (known == badPages_.end() && badPages_.size() < KeptBadPages)
    known = badPages_.emplace(page, platform::PhysicalAddressOf(static_cast<char*>(pages_) + page * pageBytes)).first;
  if (known == badPages_.end()) (void)unlistedBadPages_.insert(page);
  if (known != badPages_.end() && known->second) error.physicalAddress = *known->second + mismatch.offset % pageBytes;
  if (firstErrors_.size() < KeptErrors) firstErrors_.push_back(error);
  return error;
}

std::uint64_t MemoryWorkingSet::UnlistedBadPages() const {
  std::lock_guard lock(errorMutex_);
  return unlistedBadPages_.size();
}

std::vector<std::uint64_t> MemoryWorkingSet::BadPages() const {
  std::vector<std::uint64_t> frames;
  {
    std::lock_guard lock(errorMutex_);
    for (const auto& [page, physical] : badPages_)
      if (physical) frames.push_back(*physical);
  }
  return badpages::DistinctPages(std::move(frames), platform::BasePageBytes());
}

namespace {
std::string CpuName(int cpu) { return cpu < 0 ? "any CPU" : "CPU " + std::to_string(cpu); }
}  // namespace

std::string MemoryWorkingSet::Describe(const Error& error) {
  return memtest::Describe(error.mismatch, error.physicalAddress) + " (written on " + CpuName(error.writtenOn) +
         ", read on " + CpuName(error.readOn) + ")";
}

// ---- the pass -----------------------------------------------------------------------------------

namespace {

constexpr std::size_t ChunkWords = 1024 * 1024 / sizeof(std::uint64_t);  // Stop is seen per MiB

// Runs step over the block one chunk at a time, until TestHalted.
template <class Step>
// Each chunk done is a sign of life: a first pass over a large block is slow, never hung.
void ByChunks(MemoryWorkingSet::Block& block, Step&& step) {
  for (std::size_t begin = 0; begin < block.count && !TestHalted.load(std::memory_order_relaxed); begin += ChunkWords) {
    step(block.words + begin, std::min(ChunkWords, block.count - begin), block.firstIndex + begin);
    workers::MarkProgress();
  }
}

}  // namespace

std::size_t TMemory::RunPass(MemoryWorkingSet& set, int chain, std::uint64_t pass) {
  const int cpu = set.Cpus()[std::size_t(chain) % set.Cpus().size()];
  if (cpu >= 0) (void)platform::SetThreadAffinity(cpu);  // refused: runs unpinned
  MemoryWorkingSet::Block* block = set.Take(std::size_t(chain) + pass);
  if (!block) return 0;  // more chains than blocks: this pass has nothing to do

  std::size_t mismatches = 0;
  int writer = block->lastCpu;
  // Every mismatch is counted; without keepGoing the first one is also a fault that halts testing.
  const auto sink = [&](const memtest::Mismatch& mismatch) {
    const MemoryWorkingSet::Error error = set.CountError(mismatch, writer, cpu);
    if (!set.KeepGoing()) ReportFault("TMemory", MemoryWorkingSet::Describe(error), FaultKind::WrongResult);
  };
  // What the block's last pass left there, written by another CPU.
  const bool leftover = block->lastSeed != 0;
  if (leftover)
    ByChunks(*block, [&](std::uint64_t* w, std::size_t n, std::uint64_t first) {
      mismatches += memtest::Check(w, n, first, memtest::Pattern::Random, block->lastSeed, sink);
    });
  writer = cpu;
  const std::uint64_t seed = memtest::Word(memtest::Pattern::Random, pass, std::uint64_t(chain)) | 1;
  for (auto pattern : {memtest::Pattern::WalkingOnes, memtest::Pattern::WalkingZeros,
                       memtest::Pattern::OwnAddress, memtest::Pattern::Random}) {
    const std::uint64_t patternSeed = pattern == memtest::Pattern::Random ? seed : pass;
    // The fills stream past the caches: no line is read before it is overwritten, and every
    // check reads its pattern back from memory, even where a block would fit in a cache.
    ByChunks(*block, [&](std::uint64_t* w, std::size_t n, std::uint64_t firstIndex) {
      memtest::Fill(w, n, firstIndex, pattern, patternSeed, memtest::Stores::Streaming);
    });
    set.ApplyInjectedFlip(*block, pattern);
    if (pattern == memtest::Pattern::Random) {
      ByChunks(*block, [&](std::uint64_t* w, std::size_t n, std::uint64_t firstIndex) {
        mismatches += memtest::MovingInversions(w, n, firstIndex, seed, sink);
      });
    } else {
      ByChunks(*block, [&](std::uint64_t* w, std::size_t n, std::uint64_t firstIndex) {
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
    const std::int64_t start = PassNanoseconds();
    (void)RunPass(*set_, chain_, pass_);
    const double seconds = double(PassNanoseconds() - start) / 1e9;
    const double mebibytes = double(set_->Bytes() / set_->BlockCount() * 11) / double(memtest::MiB);
    ResultCell(MemoryStep).store(mebibytes / std::max(seconds, 1e-6));
    ReportScore(MemoryStep);
  }, [] { ReportScore(MemoryStep); });
}

#endif  // HWY_ONCE
