#pragma once
// --drives: the drive table as the disk tests see it; and what a run's peripherals test could not
// write.

#include <array>
#include <string>
#include <vector>

#include "cli/kvstress/Report.h"
#include "core/platform/Drives.h"
#include "core/workers/DriveWrites.h"

// One line per letter that has a file system: letter, mount point, type, root folder, and
// whether the disk tests write there and, when not, why. A header line comes first.
std::vector<std::string> DriveReportLines(const std::array<platform::DriveEntry, 26>& table);

// True when the disk tests (peripherals, cache) find a fixed drive whose root folder they may write.
bool AnyWritableFixedDrive(const std::array<platform::DriveEntry, 26>& table);

// The drives the peripherals test tried to write during a run and never could, into the report
// (its "drives_not_written", the table and the verdict), with each drive's root folder in table.
// A drive not written is no fault and leaves the result as it is (a run that wrote no drive at all
// is an error of the environment, which its controller reports). A run in which the test did not
// write stays without the key.
void ReportUnwrittenDrives(const workers::DriveWritesBetween& writes, const std::array<platform::DriveEntry, 26>& table,
                           StressReport& report);
