#pragma once
// kvstress watches its own run from outside: the run, workers and all, goes on in a copy of the
// program, and the first process only waits for it. A copy that ends on its own terms leaves with
// its own status; one that a signal or an exception ends where no handler could take it (a fault
// in a thread the C library is still making), or that stops showing life, is a verdict all the
// same: the supervisor tells it, writes the summary and the metrics that were asked for, ends the
// run's journal record and sweeps the workers' temporary files.

#include <chrono>

// How long a copy that showed life may then show none before the supervisor ends it: longer than
// its own end guard waits, which ends a run whose main thread is held.
inline constexpr std::chrono::seconds kCopySilenceLimit{90};

// Runs kvstress's command line in a supervised copy, or here (runHere) when this process is the
// copy or the command line starts no workers (help, a usage error, --drives); the exit status.
int RunSupervised(int argc, const char* const* argv, int (*runHere)(int argc, const char* const* argv),
                  std::chrono::seconds silenceLimit = kCopySilenceLimit);
