#pragma once
// The exit statuses of kvstress: one table, read by --help and by every place that leaves.

#include <array>

enum class ExitCode : int {
  Clean = 0,        // the run ended (duration reached or interrupted) without a fault
  Fault = 1,        // a worker fault, a wrong result or a timing error; a fault the self-test missed
  UsageOrEnvironment = 2,  // a bad option, nothing to run on, an error of the environment that
                           // stopped the run, or an output file that could not be written
};

struct ExitCodeRow {
  ExitCode code;
  const char* meaning;
};

inline constexpr std::array<ExitCodeRow, 3> kExitCodes = {{
    {ExitCode::Clean, "the run ended (duration reached or interrupted) without a fault"},
    {ExitCode::Fault, "a fault: a worker exception, a wrong result or a timing error (per-core: any CPU that "
                      "faulted; sweep: any pass that failed; --self-test: a fault was missed)"},
    {ExitCode::UsageOrEnvironment, "usage or environment error (bad option, nothing writable for the disk tests, "
                                   "a file a test could not make or a thread that could not start, no drive the "
                                   "peripherals test could write, an output file (summary, metrics, chart, "
                                   "certificate) that cannot be written, a memory working set that does not fit, a "
                                   "vector unit the CPU lacks, ...)"},
}};

constexpr int ExitStatus(ExitCode code) { return static_cast<int>(code); }

// The status a finished run leaves with: a fault or timing error is 1; an error of the
// environment that stopped the run is 2; otherwise 0, unless an output that was asked for (the
// summary, the chart, the certificate) could not be written (2).
constexpr ExitCode ExitCodeOfRun(bool faulted, bool environmentError, bool outputsWritten) {
  if (faulted) return ExitCode::Fault;
  return outputsWritten && !environmentError ? ExitCode::Clean : ExitCode::UsageOrEnvironment;
}
