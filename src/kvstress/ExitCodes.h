#pragma once
// The exit statuses of kvstress: one table, read by --help and by every place that leaves.

#include <array>

enum class ExitCode : int {
  Clean = 0,        // the run ended (duration reached or interrupted) without a fault
  Fault = 1,        // a worker fault or a timing error
  UsageOrEnvironment = 2,  // a bad option, or nothing to run on; a one-line reason on stderr
};

struct ExitCodeRow {
  ExitCode code;
  const char* meaning;
};

inline constexpr std::array<ExitCodeRow, 3> kExitCodes = {{
    {ExitCode::Clean, "the run ended (duration reached or interrupted) without a fault"},
    {ExitCode::Fault, "a fault: a worker exception, a wrong result or a timing error (per-core: any CPU that faulted)"},
    {ExitCode::UsageOrEnvironment, "usage or environment error (bad option, nothing writable for the disk tests, "
                                   "a memory working set that does not fit, a vector unit the CPU lacks, ...)"},
}};

constexpr int ExitStatus(ExitCode code) { return static_cast<int>(code); }

// The status a finished run leaves with: a fault or timing error is 1; otherwise 0, unless
// the summary that was asked for could not be written (2).
constexpr ExitCode ExitCodeOfRun(bool faulted, bool summaryWritten) {
  if (faulted) return ExitCode::Fault;
  return summaryWritten ? ExitCode::Clean : ExitCode::UsageOrEnvironment;
}
