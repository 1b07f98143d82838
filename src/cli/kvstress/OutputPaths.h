#pragma once
// The files a run writes at its end (or every 10 s), checked before it starts, so that hours of
// testing never end in "Cannot create file": --json, --metrics, --plot and --certificate.

#include <optional>
#include <string>

struct StressOptions;

// Why the file at path cannot be written, found without creating anything: the path names a
// folder, its folder is missing or not writable, or it is the program's own file. The reason
// starts with what the file is, as the run's later messages about it do ("summary: cannot write
// \"...\": its folder is missing"); nothing when the file can be written.
std::optional<std::string> OutputPathProblem(const std::string& what, const std::string& path);

// The first problem among the output files of o (--json "-" is standard output, never a problem),
// with --plot's own (kvplot beside kvstress); nothing when every one can be written.
std::optional<std::string> OutputsProblem(const StressOptions& o);
