#pragma once
// What the two systems' Files.cpp share: the program file a test puts in place of the program's,
// the counts of the durable writes, a reader's size limit, and the temporary folder that the
// shared recipe of CreateTemporaryFile (common/Files.cpp) makes its files in.

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::common {

// The file OverrideProgramFile named last; empty when none is named.
std::string ProgramFileOverride();

// Counts a write, and a flush, of a DurableAppendFile as it is made.
void CountDurableWrite();
void CountDurableSync();

// Throws the FileError of a file of size bytes when that is more than largest.
void RefuseLargerThan(const std::string& path, std::uint64_t size, std::size_t largest);

// A part of a new file's name that no other file made at the same time has, by this process or
// another: the process, a counter and the clock.
std::string UniqueName();

// A name for a new file beside path that no other writer uses: hidden, and unlike any name the
// temporary-file sweeps look for.
std::string SiblingName(const std::string& path);

// The folder of temporary files, with a trailing separator: $TMPDIR, else /tmp; on Windows the
// user's temporary folder (GetTempPathW). Throws FileError when the system names none.
std::string TemporaryFolder();

}  // namespace platform::common
