#pragma once
// The last record of a process that a fatal signal ends: prepared while the process is well,
// written by the signal handler with async-signal-safe calls only (no allocation, no locks, no
// formatting library), then flushed with fdatasync.
//
// The handler writes  {"type":"fatal","time":"<UTC now>","signal":<number>,  followed by the
// prepared tail, which completes the JSON object and ends with a line break.

#include <string_view>

namespace platform {

// Prepares the tail and the descriptor it goes to. Called by one thread at a time; a tail
// longer than the buffer (8 KiB) leaves nothing prepared, since a cut tail would not be JSON.
void PrepareLastWords(int fd, std::string_view tail);
// Nothing is written by a later fatal signal.
void ForgetLastWords();
// Writes the prepared record, if any, for the signal; for fatal signal handlers.
void WriteLastWords(int signal) noexcept;

}  // namespace platform
