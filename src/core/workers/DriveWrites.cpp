/*
 * Counts, for each drive letter, the work files written, the files that failed and the latest
 * failure's errno value, in a process-wide table of relaxed atomics. Any thread may add to the
 * counts, DriveWrites copies them into a tally, and DriveWritesSince compares two tallies.
 */
#include "core/workers/DriveWrites.h"

#include <atomic>
#include <cstring>

namespace workers {

namespace {

struct AtomicCounts {
  std::atomic<std::int64_t> written{0}, failed{0};
  std::atomic<int> lastError{0};
};
std::array<AtomicCounts, 26> counts;

// Letters outside 'a'..'z', uppercase included, give nullptr, so their counts are dropped without
// notice.
AtomicCounts* CountsOf(char letter) {
  return letter >= 'a' && letter <= 'z' ? &counts[std::size_t(letter - 'a')] : nullptr;
}

}  // namespace

void CountDriveWritten(char letter) {
  if (AtomicCounts* drive = CountsOf(letter)) drive->written.fetch_add(1, std::memory_order_relaxed);
}

void CountDriveNotWritten(char letter, int error) {
  AtomicCounts* drive = CountsOf(letter);
  if (!drive) return;
  drive->lastError.store(error, std::memory_order_relaxed);
  drive->failed.fetch_add(1, std::memory_order_relaxed);
}

DriveWriteTally DriveWrites() {
  DriveWriteTally tally;
  // Each field is loaded on its own, so a tally taken while passes run need not show a single
  // instant across drives or fields.
  for (std::size_t i = 0; i < counts.size(); ++i)
    tally[i] = {counts[i].written.load(std::memory_order_relaxed), counts[i].failed.load(std::memory_order_relaxed),
                counts[i].lastError.load(std::memory_order_relaxed)};
  return tally;
}

DriveWritesBetween DriveWritesSince(const DriveWriteTally& before, const DriveWriteTally& after) {
  DriveWritesBetween between;
  for (std::size_t i = 0; i < after.size(); ++i) {
    // A drive is listed as unwritten only when no file was written and at least one failed between
    // the tallies: before {3 written, 1 failed} and after {3, 2} lists it, after {4, 2} does not.
    const bool written = after[i].written > before[i].written;
    between.anyWritten = between.anyWritten || written;
    if (!written && after[i].failed > before[i].failed)
      between.unwritten.push_back({char('a' + i), after[i].lastError});
  }
  return between;
}

std::string DriveWriteErrorText(int error) {
  return error != 0 ? std::strerror(error) : "the file could not be written";
}

}  // namespace workers
