/*
 * Keeps the video memory test's totals for the run: bytes moved, device time, the error count and
 * a bounded list of first errors under a mutex. Each worker runs one pass, adds it to the totals
 * and reports words that differed as a wrong result. ThrowDeviceFinding turns a missing device or
 * a lack of memory into an EnvironmentError, and any other device error into a plain runtime_error
 * for the run's guard to report.
 */
#include "core/workers/GpuMemory.h"

#include <algorithm>
#include <cerrno>

#include "core/workers/Protected.h"
#include "core/workers/TestState.h"

std::vector<gpu::MemoryError> GpuMemoryState::FirstErrors() const {
  std::lock_guard lock(errorMutex_);
  // Returns a copy taken under the lock, so a caller can read it while passes keep adding errors.
  return firstErrors_;
}

double GpuMemoryState::BytesPerSecond() const {
  const std::uint64_t nanoseconds = deviceNanoseconds_.load();
  return nanoseconds ? double(bytesMoved_.load()) * 1e9 / double(nanoseconds) : 0.0;
}

void GpuMemoryState::Count(const gpu::MemoryPass& pass) {
  bytesMoved_.fetch_add(pass.bytesMoved);
  deviceNanoseconds_.fetch_add(std::uint64_t(pass.seconds * 1e9));
  // A pass without errors never takes the lock.
  if (pass.errors == 0) return;
  errors_.fetch_add(pass.errors);
  std::lock_guard lock(errorMutex_);
  // At most KeptErrors entries are kept over the whole run, and later errors still count in
  // errors_.
  for (const gpu::MemoryError& error : pass.first)
    if (firstErrors_.size() < gpu::VideoMemory::KeptErrors) firstErrors_.push_back(error);
}

void ThrowDeviceFinding(const gpu::Error& error) {
  switch (error.kind()) {
    case gpu::ErrorKind::Unavailable: throw EnvironmentError(ENODEV, error.what());
    case gpu::ErrorKind::OutOfMemory: throw EnvironmentError(ENOMEM, error.what());
    default: throw std::runtime_error(error.what());
  }
}

void TGpuMemory::Execute() {
  workers::RunGuarded(*this, [this] {
    // The self-test's wrong result: bit 0 of the first word, between the first fill and its check.
    if (const std::uint64_t flip = workers::TakeInjectedFlip()) state_->Memory().InjectFlip(0, std::uint32_t(flip));
    gpu::MemoryPass pass;
    try {
      pass = state_->Memory().RunPass(std::uint32_t(pass_ * 0x9E3779B9u + 1), TestHalted);
    } catch (const gpu::Error& error) {
      ThrowDeviceFinding(error);
    }
    state_->Count(pass);
    // The fault is reported, but the pass's score is still stored and reported below.
    if (pass.errors)
      ReportFault(ClassName(), std::to_string(pass.errors) + (pass.errors == 1 ? " word" : " words") +
                                   " of video memory differed; the first: " + gpu::Describe(pass.first.front()),
                  FaultKind::WrongResult);
    // The score is in MiB per second of device time, with the same 1e-9 s floor against a
    // zero-length pass.
    ResultCell(GpuMemoryStep).store(double(pass.bytesMoved) / double(gpu::MiB) / std::max(pass.seconds, 1e-9));
    ReportScore(GpuMemoryStep);
  }, [] { ReportScore(GpuMemoryStep); });
}
