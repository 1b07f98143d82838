#pragma once
// The video-memory test: most of the device-local heap in blocks, each pass writing patterns
// over every block with compute shaders (walking ones, walking zeros, own address, random from
// the pass's seed, its inverse) and comparing on the device; every mismatch tells its block,
// offset, expected and found words.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/gpu/Device.h"

namespace gpu {

inline constexpr std::uint64_t MiB = 1024 * 1024;

// A word of a block that did not hold what was written.
struct MemoryError {
  std::size_t block = 0;
  std::uint64_t offset = 0;  // bytes from the start of the block
  std::uint32_t expected = 0, found = 0;
  const char* pattern = "";  // "walking ones"
};
// "block 2, offset 0x0000000000001000, expected 0x00000001, found 0x00000009, flipped bits 3
// (walking ones)": the line under a wrong-result fault's "Error: Wrong result".
std::string Describe(const MemoryError& error);
std::vector<int> FlippedBits(const MemoryError& error);

// What one pass found and moved.
struct MemoryPass {
  std::uint64_t errors = 0;         // mismatches, all of them
  std::vector<MemoryError> first;   // the first few (at most VideoMemory::KeptErrors per block)
  std::uint64_t bytesMoved = 0;     // written and read
  double seconds = 0;               // the device's time for them
};

// The size the test takes of a device: asked (0 for the default), which must fit in the
// device-local heap; by default that heap but a margin for the display and other programs (a
// tenth, at least 256 MiB, at most half), and 64 MiB at most on a software device (its heap is the
// system's memory, which the memory test covers). Whole words. Throws Error (OutOfMemory) when
// the size asked does not fit, naming both.
std::uint64_t ChooseVideoMemorySize(std::uint64_t asked, const DeviceInfo& device);

class VideoMemory {
 public:
  static inline const std::atomic<bool> NeverStop{false};
  static constexpr std::uint32_t KeptErrors = 16;
  static constexpr std::uint64_t BlockBytes = 256 * MiB;

  // Opens the device and takes bytes of it (see ChooseVideoMemorySize) in blocks of at most
  // blockBytes (and at most what one buffer of the device may be). When the device runs out of memory before that, the test keeps the blocks it
  // has (Note() says so); with none at all it throws Error (OutOfMemory).
  VideoMemory(std::shared_ptr<Instance> instance, std::size_t device, std::uint64_t bytes,
              std::uint64_t blockBytes = BlockBytes);
  ~VideoMemory();

  const DeviceInfo& Info() const { return device_.Info(); }
  std::uint64_t Bytes() const;
  std::size_t BlockCount() const { return blocks_.size(); }
  // Empty, or why the test has less than it asked for.
  const std::string& Note() const { return note_; }

  // One pass over every block with the patterns; seed varies the walking bits and the random
  // data. stop is read between blocks: once true, the pass ends with the blocks it did. Throws
  // Error for a failure of the device (lost, out of memory).
  MemoryPass RunPass(std::uint32_t seed, const std::atomic<bool>& stop = NeverStop);

  // The tests' seam: the next pass flips the bits of mask in the word at offset (bytes over the
  // whole set, counted block after block) right after the first fill, where that fill's check
  // finds them.
  void InjectFlip(std::uint64_t offset, std::uint32_t mask);

 private:
  struct Step;
  void RecordBlock(VkCommandBuffer commands, std::size_t block, std::uint64_t firstIndex, std::uint32_t seed,
                   std::uint32_t flipWord, std::uint32_t flipMask);
  Device device_;
  std::vector<std::unique_ptr<Buffer>> blocks_;
  std::unique_ptr<Buffer> errors_;
  std::unique_ptr<Pipeline> pipeline_;
  std::string note_;
  std::uint64_t flipOffset_ = 0;
  std::uint32_t flipMask_ = 0;
};

}  // namespace gpu
