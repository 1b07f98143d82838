/*
 * Splits the memory under test into device-local blocks and binds each, together with one shared
 * host-visible error buffer, into its own descriptor set of the memory pipeline. RunPass handles
 * one block per Device::Run: it clears the error header through the mapped pointer, records the
 * pass steps with a barrier after each, then reads the count and the kept records back. A flip
 * asked for by InjectFlip is used once, in the block that holds its offset.
 */
#include "core/gpu/VideoMemory.h"

#include <algorithm>
#include <cstdio>

#include "core/gpu/Shaders.h"

namespace gpu {

namespace {

// The operations and patterns of shaders/memory.comp.
enum Op : std::uint32_t { Fill = 0, CheckPattern = 1, CheckAndInvert = 2, Flip = 3 };
// These values index PatternNames, and a record's pattern field is clamped into that table when
// read.
enum Pattern : std::uint32_t { WalkingOnes = 0, WalkingZeros = 1, OwnAddress = 2, Random = 3, InverseRandom = 4 };
const char* const PatternNames[] = {"walking ones", "walking zeros", "own address", "random", "inverse random"};

// A pass over a block, in order: each fill is checked before the next; the random words are
// checked and inverted in one sweep, and the inverse checked. The first fill is where the
// tests' flip goes.
struct StepOf {
  Op op;
  Pattern pattern;
};
// Step 0 must stay the fill that its own check in step 1 verifies, because RecordBlock adds the
// flip right after step 0.
constexpr StepOf PassSteps[] = {
    {Fill, WalkingOnes}, {CheckPattern, WalkingOnes}, {Fill, WalkingZeros},   {CheckPattern, WalkingZeros},
    {Fill, OwnAddress},  {CheckPattern, OwnAddress},  {Fill, Random},         {CheckAndInvert, Random},
    {CheckPattern, InverseRandom},
};
// Each step reads or writes every word once; the inversion does both.
constexpr std::uint64_t SweepsPerPass = std::size(PassSteps) + 1;

// The error records as shaders/memory.comp lays them out.
struct ErrorHeader {
  std::uint32_t count, capacity, unused0, unused1;
};
struct ErrorRecord {
  std::uint32_t index, expected, found, pattern;
};

// The group count is derived from this size by rounding the word count up.
constexpr std::uint32_t GroupSize = 256;
// Enough work groups to fill any device; each invocation strides over the rest of the block.
constexpr std::uint32_t MaxGroups = 16384;

// Integer division drops any remainder: 300 MiB plus 5 bytes prints as "300 MiB".
std::string Mebibytes(std::uint64_t bytes) { return std::to_string(bytes / MiB) + " MiB"; }

}  // namespace

// This struct is the push-constant block, seven 32-bit fields (28 bytes), and it is pushed whole.
// It is also the pushBytes the pipeline is created with.
struct VideoMemory::Step {
  std::uint32_t op, pattern, wordCount, firstIndex, seed, flipIndex, flipMask;
};

std::string Describe(const MemoryError& error) {
  char text[160];
  std::snprintf(text, sizeof text, "block %zu, offset 0x%016llx, expected 0x%08x, found 0x%08x, flipped bits ",
                error.block, static_cast<unsigned long long>(error.offset), error.expected, error.found);
  std::string line = text;
  const std::vector<int> bits = FlippedBits(error);
  // The bit numbers are appended after the fixed text, separated by commas.
  for (std::size_t i = 0; i < bits.size(); ++i) line += (i ? ", " : "") + std::to_string(bits[i]);
  return line + " (" + error.pattern + ")";
}

// Lists the bits where expected and found differ, lowest first. Example: expected 0x1 and found
// 0x9 XOR to 0x8, which gives bit 3.
std::vector<int> FlippedBits(const MemoryError& error) {
  std::vector<int> bits;
  for (int bit = 0; bit < 32; ++bit)
    if ((error.expected ^ error.found) >> bit & 1u) bits.push_back(bit);
  return bits;
}

std::uint64_t ChooseVideoMemorySize(std::uint64_t asked, const DeviceInfo& device) {
  const std::uint64_t heap = DeviceLocalBytes(device);
  if (asked > heap)
    throw Error(ErrorKind::OutOfMemory, "video-memory test: " + Mebibytes(asked) + " asked, but the device-local heap of " +
                                            device.name + " holds " + Mebibytes(heap));
  std::uint64_t bytes = asked;
  if (bytes == 0) {
    // The margin is a tenth of the heap, at least 256 MiB, but never more than half. An 8 GiB heap
    // leaves out about 819 MiB. A 1 GiB heap leaves out 256 MiB, testing 768 MiB. A 256 MiB heap
    // leaves out 128 MiB.
    const std::uint64_t margin = std::min(std::max(heap / 10, 256 * MiB), heap / 2);
    bytes = heap - margin;
    if (device.software) bytes = std::min(bytes, 64 * MiB);
  }
  // Rounds down to whole 4-byte words. A size of 1 to 3 bytes thus becomes zero and throws below.
  bytes &= ~std::uint64_t{3};
  if (bytes == 0) throw Error(ErrorKind::OutOfMemory, "video-memory test: no memory to test on " + device.name);
  return bytes;
}

VideoMemory::VideoMemory(std::shared_ptr<Instance> instance, std::size_t device, std::uint64_t bytes,
                         std::uint64_t blockBytes)
    : device_(std::move(instance), device) {
  // No block may exceed what one buffer of the device may cover.
  blockBytes = std::min(blockBytes, device_.LargestBuffer());
  std::uint64_t had = 0;
  while (had < bytes) {
    // Every block has the full size except the last. 600 MiB in 256 MiB blocks gives 256, 256 and
    // 88 MiB.
    const std::uint64_t size = std::min(blockBytes, bytes - had);
    try {
      blocks_.push_back(std::make_unique<Buffer>(device_, size, Buffer::Memory::DeviceLocal));
    } catch (const Error& error) {
      // Running out of memory after at least one block keeps the blocks already made and records
      // why. A failure on the first block, or any other error, is rethrown.
      if (error.kind() != ErrorKind::OutOfMemory || blocks_.empty()) throw;
      note_ = "only " + Mebibytes(had) + " of the " + Mebibytes(bytes) + " asked could be had (" + error.what() + ")";
      break;
    }
    had += size;
  }
  // Room for the 16-byte header and KeptErrors 16-byte records, 272 bytes in all.
  errors_ = std::make_unique<Buffer>(device_, sizeof(ErrorHeader) + KeptErrors * sizeof(ErrorRecord),
                                     Buffer::Memory::HostVisible);
  // Two bindings (the block, then the error buffer) and one descriptor set per block.
  pipeline_ = std::make_unique<Pipeline>(device_, shaders::Memory(), 2, std::uint32_t(sizeof(Step)),
                                         std::uint32_t(blocks_.size()));
  for (std::size_t b = 0; b < blocks_.size(); ++b) pipeline_->Bind(std::uint32_t(b), {blocks_[b].get(), errors_.get()});
}

VideoMemory::~VideoMemory() = default;

std::uint64_t VideoMemory::Bytes() const {
  std::uint64_t bytes = 0;
  for (const auto& block : blocks_) bytes += block->Bytes();
  return bytes;
}

void VideoMemory::InjectFlip(std::uint64_t offset, std::uint32_t mask) {
  // The offset is rounded down to its word: 0x1003 becomes 0x1000.
  flipOffset_ = offset / 4 * 4;
  flipMask_ = mask;
}

void VideoMemory::RecordBlock(VkCommandBuffer commands, std::size_t block, std::uint64_t firstIndex,
                              std::uint32_t seed, std::uint32_t flipWord, std::uint32_t flipMask) {
  const std::uint64_t words = blocks_[block]->Bytes() / 4;
  // Example: a 256 MiB block has 67108864 words, which need 262144 groups of 256, capped at 16384.
  const auto groups = std::uint32_t(std::min<std::uint64_t>((words + GroupSize - 1) / GroupSize, MaxGroups));
  for (std::size_t s = 0; s < std::size(PassSteps); ++s) {
    // Ordinary steps carry zero flip fields. firstIndex is the block's first word counted over all
    // blocks.
    const Step step{PassSteps[s].op, PassSteps[s].pattern, std::uint32_t(words), std::uint32_t(firstIndex), seed, 0, 0};
    pipeline_->Dispatch(commands, std::uint32_t(block), &step, groups);
    device_.Barrier(commands);
    // The flip runs after the first fill and its barrier, as a single group. The check in step 1
    // then sees the flipped bits.
    if (s == 0 && flipMask != 0) {
      const Step flip{Flip, 0, std::uint32_t(words), 0, 0, flipWord, flipMask};
      pipeline_->Dispatch(commands, std::uint32_t(block), &flip, 1);
      device_.Barrier(commands);
    }
  }
}

MemoryPass VideoMemory::RunPass(std::uint32_t seed, const std::atomic<bool>& stop) {
  MemoryPass pass;
  auto* header = static_cast<ErrorHeader*>(errors_->Mapped());
  const auto* records = reinterpret_cast<const ErrorRecord*>(header + 1);
  std::uint64_t firstByte = 0;
  for (std::size_t b = 0; b < blocks_.size() && !stop.load(std::memory_order_relaxed); ++b) {
    const std::uint64_t bytes = blocks_[b]->Bytes();
    // The flip belongs to this block only when the offset lies within the block's bytes.
    const bool flipHere = flipMask_ != 0 && flipOffset_ >= firstByte && flipOffset_ < firstByte + bytes;
    const auto flipWord = std::uint32_t(flipHere ? (flipOffset_ - firstByte) / 4 : 0);
    const std::uint32_t flipMask = flipHere ? flipMask_ : 0;
    // Clearing the mask makes the flip happen once, in this pass only.
    if (flipHere) flipMask_ = 0;
    *header = {0, KeptErrors, 0, 0};
    pass.seconds += device_.Run([&](VkCommandBuffer commands) { RecordBlock(commands, b, firstByte / 4, seed, flipWord, flipMask); });
    // Each pass moves every byte SweepsPerPass times, which is 10 sweeps.
    pass.bytesMoved += bytes * SweepsPerPass;
    // count holds every mismatch, while only the first KeptErrors records are read back.
    pass.errors += header->count;
    for (std::uint32_t r = 0; r < std::min(header->count, KeptErrors); ++r)
      pass.first.push_back({b, std::uint64_t(records[r].index) * 4, records[r].expected, records[r].found,
                            PatternNames[std::min<std::uint32_t>(records[r].pattern, std::size(PatternNames) - 1)]});
    firstByte += bytes;
  }
  return pass;
}

}  // namespace gpu
