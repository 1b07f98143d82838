#pragma once
// What the peripherals test wrote to each drive, and what it could not. The test absorbs a file
// error by design (a full or read-only drive is no fault of the machine), but a drive it never
// wrote was not tested, and a run must say so. Counted for the whole process by letter with
// relaxed atomics (no lock, no allocation in the pass); a front end takes the tally at a run's
// start and at its end and looks at the difference.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace workers {

struct DriveWriteCounts {
  std::int64_t written = 0;  // work files written whole
  std::int64_t failed = 0;   // work files that could not be written
  int lastError = 0;         // the errno value of the latest failure; 0: a reason of the file layer's own
};
using DriveWriteTally = std::array<DriveWriteCounts, 26>;  // by letter, 'a' first

// Counts one work file on the drive of letter ('a'..'z'): written, or not with its errno value.
void CountDriveWritten(char letter);
void CountDriveNotWritten(char letter, int error);
// The counts so far.
DriveWriteTally DriveWrites();

// A drive that the test tried to write between two tallies and never could.
struct UnwrittenDrive {
  char letter = 0;
  int error = 0;  // the latest failure's errno value (0: see DriveWriteCounts)
};
struct DriveWritesBetween {
  std::vector<UnwrittenDrive> unwritten;  // in letter order
  bool anyWritten = false;
  bool anyTried() const { return anyWritten || !unwritten.empty(); }
};
DriveWritesBetween DriveWritesSince(const DriveWriteTally& before, const DriveWriteTally& after = DriveWrites());

// Why a work file could not be written, for the user: the system's text of error
// ("No space left on device").
std::string DriveWriteErrorText(int error);

}  // namespace workers
