#pragma once
// TGpuMemory: the video-memory test's pass, one at a time on the graphics card (a device serves
// one thread). Each pass runs gpu::VideoMemory::RunPass over every block (until testing halts);
// the words that differ
// halt testing as a wrong result naming the block, offset, words and flipped bits, and a failure
// of the device (lost, out of memory) is a finding with the device's own words.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/gpu/VideoMemory.h"
#include "core/workers/Contract.h"

// The video-memory test on its device, and what its passes found, for the run's summary.
class GpuMemoryState {
 public:
  GpuMemoryState(std::size_t device, std::unique_ptr<gpu::VideoMemory> memory)
      : device_(device), memory_(std::move(memory)) {}

  std::size_t DeviceIndex() const { return device_; }
  // The number of the next pass (0 first), for whichever front end starts it.
  std::uint64_t NextPass() { return passes_.fetch_add(1); }
  gpu::VideoMemory& Memory() { return *memory_; }
  const gpu::VideoMemory& Memory() const { return *memory_; }

  std::uint64_t Errors() const { return errors_.load(); }
  std::vector<gpu::MemoryError> FirstErrors() const;
  std::uint64_t BytesMoved() const { return bytesMoved_.load(); }
  // Bytes moved per second of the device's time over all passes so far (0 before the first).
  double BytesPerSecond() const;
  // Counts a pass (from its worker's thread).
  void Count(const gpu::MemoryPass& pass);

 private:
  std::size_t device_;
  std::unique_ptr<gpu::VideoMemory> memory_;
  std::atomic<std::uint64_t> passes_{0}, errors_{0}, bytesMoved_{0}, deviceNanoseconds_{0};
  mutable std::mutex errorMutex_;  // only on the error path
  std::vector<gpu::MemoryError> firstErrors_;
};

// A failure of the device as the run's guard reports it: an error of the environment (no
// device, out of memory) or a fault of the card (device lost, a device that stops answering).
[[noreturn]] void ThrowDeviceFinding(const gpu::Error& error);

// One pass; ends with ReportScore of the video-memory step (MiB per second that the device wrote
// and read).
class TGpuMemory : public TThread {
 public:
  TGpuMemory(std::shared_ptr<GpuMemoryState> state, std::uint64_t pass) : state_(std::move(state)), pass_(pass) {}
  const char* ClassName() const override { return "TGpuMemory"; }

 protected:
  void Execute() override;

 private:
  std::shared_ptr<GpuMemoryState> state_;
  std::uint64_t pass_;
};
