#include "cli/kvstress/Supervisor.h"

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "cli/kvstress/ExitCodes.h"
#include "cli/kvstress/Options.h"
#include "cli/kvstress/Plan.h"
#include "cli/kvstress/Report.h"
#include "cli/kvstress/StressOutputs.h"
#include "core/platform/Process.h"
#include "core/platform/Time.h"
#include "core/run/Journal.h"
#include "core/run/TempFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kModule = "kvstress";

// Only a run starts workers: help, a usage error and the listings run here.
bool StartsWorkers(const ParsedCommandLine& parsed) {
  return parsed.options && !parsed.options->drives && !parsed.options->hardwareErrors && !parsed.options->gpuList;
}

// What the end of the copy was, and what it makes of the run.
struct CopyVerdict {
  StressResult result;
  std::string text;
};

CopyVerdict VerdictOfCopyEnd(const platform::CopyEnd& end, std::chrono::seconds silenceLimit) {
  if (end.endGuard)
    return {StressResult::Fault, "stopped answering (a faulted worker holds what it needs, such as the "
                                 "allocator's lock)"};
  if (end.silent)
    return {StressResult::Fault,
            "the test process stopped answering for " + std::to_string(silenceLimit.count()) + " s and was ended"};
  const std::string how = platform::CopyEndText(end);
  if (platform::CopyEndedFromOutside(end))
    return {StressResult::EnvironmentError,
            "the test process was ended from outside by " + how + " (out of memory, or another program)"};
  return {StressResult::Fault, "the test process ended by " + how + ", where no handler could take it"};
}

// The copy's run in the journal, when it had started one and left it without its end.
void EndJournalRunOf(int copyId, const CopyVerdict& verdict) {
  const std::optional<InterruptedRun> run = FindInterruptedRun();
  if (!run || run->processId != copyId) return;
  TJournal journal(DefaultJournalPath(), [](const Sentence& message) { std::cerr << "kvstress: " << message.English() << '\n'; });
  journal.EndRunOfEndedProcess(*run, kModule, verdict.text, ResultName(verdict.result));
}

int TellCopyEnd(const StressOptions& o, int copyId, const platform::CopyEnd& end, std::chrono::seconds silenceLimit,
                const std::string& start, double elapsed) {
  const CopyVerdict verdict = VerdictOfCopyEnd(end, silenceLimit);
  StressReport report(PlanOf(o).TestNames());
  report.options = OptionsJson(o);
  report.start = start;
  report.end = platform::UtcNowIso8601();
  report.result = verdict.result;
  report.AddFault({kModule, verdict.text, report.end});
  RemoveTempFiles();
  EndJournalRunOf(copyId, verdict);
  // The summary and the metrics of a run whose copy left none, as far as the supervisor knows it.
  WriteMetrics(o, report, elapsed);
  (void)WriteSummary(o, report);
  // The copy's end guard told its own verdict. Otherwise on a new line: the copy may have left
  // its status line unfinished.
  if (!end.endGuard) std::cerr << '\n' << VerdictLine(report, elapsed) << '\n';
  return ExitStatus(verdict.result == StressResult::Fault ? ExitCode::Fault : ExitCode::UsageOrEnvironment);
}

// An exit of the copy's own, which it told itself; not when its end guard ended it, whose
// summary and journal end the supervisor writes.
bool OwnExitStatus(const platform::CopyEnd& end) {
  if (end.silent || end.endGuard || end.signal != 0) return false;
  for (const ExitCodeRow& row : kExitCodes)
    if (end.exitCode == ExitStatus(row.code)) return true;
  return false;
}

}  // namespace

int RunSupervised(int argc, const char* const* argv, int (*runHere)(int argc, const char* const* argv),
                  std::chrono::seconds silenceLimit) {
  if (platform::BecomeSupervisedCopy()) return runHere(argc, argv);
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (!StartsWorkers(parsed)) return runHere(argc, argv);
  const std::vector<std::string> arguments(argv, argv + argc);
  const std::string start = platform::UtcNowIso8601();
  const Clock::time_point started = Clock::now();
  platform::SupervisedCopy copy;
  try {
    copy = platform::StartSupervisedCopy(arguments);
  } catch (const std::system_error& error) {  // no process for it: the run goes on unsupervised
    std::cerr << "kvstress: " << error.what() << "; the run goes on in this process\n";
    return runHere(argc, argv);
  }
  const platform::CopyEnd end = platform::WaitForSupervisedCopy(copy, silenceLimit);
  if (OwnExitStatus(end)) return int(end.exitCode);
  const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
  return TellCopyEnd(*parsed.options, copy.id, end, silenceLimit, start, elapsed);
}
