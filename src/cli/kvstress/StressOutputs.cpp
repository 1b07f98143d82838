#include "cli/kvstress/StressOutputs.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "cli/kvstress/FleetOutputs.h"
#include "cli/kvstress/GpuTests.h"
#include "cli/kvstress/Plot.h"
#include "cli/kvstress/StressCertificate.h"
#include "core/platform/Files.h"
#include "core/platform/Time.h"
#include "core/run/Journal.h"
#include "core/run/RunController.h"
#include "core/sensors/HardwareErrors.h"

namespace {

const char* const kVersion = KELVARA_VERSION;

// The pages with memory errors: where they are and how to keep them out of use, and with
// --offline-bad-pages the kernel asked to take them out of use now. Returns false when it was
// asked and could not take them all (an error of the environment, never a fault of its own).
bool TellBadPages(const StressOptions& o, const MemoryWorkingSet& set, StressReport& report) {
  if (set.Errors() == 0) return true;
  const std::vector<std::uint64_t> pages = set.BadPages();
  for (const std::string& line : BadPageLines(pages)) std::cerr << "kvstress: " << line << '\n';
  const std::uint64_t unlisted = set.UnlistedBadPages();
  if (unlisted > 0)
    std::cerr << "kvstress: memory test: " << unlisted << " more pages had errors, beyond the first "
              << MemoryWorkingSet::KeptBadPages << " listed: the memory fails widely, and the lines above "
              << "do not keep all of it out of use\n";
  if (!o.offlineBadPages) return true;
  if (pages.empty()) {
    const std::string& note = set.PhysicalAddressNote();
    std::cerr << "kvstress: memory test: no page taken out of use: their physical addresses are unknown ("
              << (note.empty() ? "the page map gave no frames for them" : note) << ")\n";
    return false;
  }
  OfflineOutcome outcome = OfflineBadPages(pages);
  for (const std::string& line : outcome.lines) std::cerr << "kvstress: " << line << '\n';
  (*report.memory)["offlined"] = std::move(outcome.json);
  return outcome.allTaken && unlisted == 0;
}

// The hardware's faults of one kind that the run did not halt on (with --keep-going, or seen
// only by the reading after the run) are a fault all the same.
void ReportUnhaltedHardwareFault(const char* moduleName, const std::vector<std::string>& texts, StressReport& report) {
  const auto& faults = report.Faults();
  if (texts.empty() ||
      std::any_of(faults.begin(), faults.end(), [&](const StressFault& f) { return f.module == moduleName; }))
    return;
  std::string text;
  for (const std::string& part : texts) {
    std::cerr << "kvstress: " << moduleName << ": " << part << '\n';
    text += (text.empty() ? "" : "; ") + part;
  }
  report.AddFault({moduleName, text, platform::UtcNowIso8601()});
  report.result = StressResult::Fault;
}

std::string SummaryText(const StressReport& report) { return SummaryJson(report, kVersion).dump(2) + "\n"; }

}  // namespace

bool ReportExtraTests(const StressPlan& plan, const ExtraTestSetup& setup, StressReport& report) {
  if (plan.vectorKernel) report.vector = VectorJson(setup.isa);
  if (setup.gpuMemory || setup.gpuCompute || !plan.options.gpuLeftOut.empty())
    report.gpu = GpuJson(plan.options, setup);
  if (!setup.memory) return true;
  report.memory = MemoryJson(*setup.memory);
  const std::string fault = KeptGoingFaultText(*setup.memory);
  if (!fault.empty()) {
    for (const std::string& line : setup.memory->ErrorLines()) std::cerr << "kvstress: memory test: " << line << '\n';
    report.AddFault({"TMemory", fault, platform::UtcNowIso8601()});
    report.result = StressResult::Fault;
  }
  return TellBadPages(plan.options, *setup.memory, report);
}

void ReportHardwareErrors(const RunController& controller, StressReport& report) {
  report.hardwareErrors = sensors::ToJson(controller.HardwareErrorCounts());
  ReportUnhaltedHardwareFault("EDAC", controller.HardwareErrorRises(), report);
  ReportUnhaltedHardwareFault("MCE", controller.MachineChecks(), report);
  if (controller.HardwareErrorCounts().machineChecks.overwritten)
    std::cerr << "kvstress: machine checks: the kernel overwrote log records before they could be read\n";
}

void WriteMetrics(const StressOptions& o, const StressReport& report, double elapsed) {
  if (o.metricsPath.empty()) return;
  try {
    platform::ReplaceFileAtomically(o.metricsPath, MetricsText(report, elapsed));
  } catch (const platform::FileError& error) {
    std::cerr << "kvstress: metrics: " << error.what() << '\n';
  }
}

bool WriteSummary(const StressOptions& o, const StressReport& report) {
  const bool fleetWritten = WriteFleetOutputs(o, SummaryJson(report, kVersion), DefaultJournalPath());
  if (o.jsonPath.empty()) return fleetWritten;
  const std::string text = SummaryText(report);
  if (o.jsonPath == "-") {
    std::cout << text << std::flush;
    if (std::cout) return fleetWritten;
    std::cerr << "kvstress: summary: cannot write to standard output\n";
    return false;
  }
  try {
    platform::ReplaceFileAtomically(o.jsonPath, text);
    return fleetWritten;
  } catch (const platform::FileError& error) {
    std::cerr << "kvstress: summary: " << error.what() << '\n';
    return false;
  }
}

bool WritePlot(const StressOptions& o, const StressReport& report, bool summaryWritten) {
  if (o.plotPath.empty()) return true;
  const bool summaryFile = summaryWritten && !o.jsonPath.empty() && o.jsonPath != "-";
  const std::vector<std::string> problems =
      summaryFile ? DrawPlot(o.jsonPath, o.plotPath) : DrawPlotOfSummary(SummaryText(report), o.plotPath);
  for (const std::string& problem : problems) std::cerr << "kvstress: plot: " << problem << '\n';
  return problems.empty();
}

void TellWhyNoSensors(const StressOptions& o, const RunController& controller) {
  if (o.quiet) return;
  if (!controller.SensorsUnavailable().Empty())
    std::cerr << "kvstress: no sensors: " << controller.SensorsUnavailable().English() << '\n';
  if (const sensors::MachineCheckState& checks = controller.HardwareErrorCounts().machineChecks; !checks.available)
    std::cerr << "kvstress: machine checks: " << checks.reason.English() << '\n';
}

bool CertificateEarned(const StressPlan& plan, StressResult result, const RunSnapshot& snapshot) {
  return plan.mode == RunMode::Normal && RunsTheSixTests(plan.options) && result == StressResult::Stable &&
         snapshot.certificateAllowed;
}

const char* NoCertificateReason(StressResult result) {
  switch (result) {
    case StressResult::Fault: return "the run faulted";
    case StressResult::TimingError: return "the run had a timing error";
    case StressResult::EnvironmentError: return "an error of the environment stopped the run";
    case StressResult::Interrupted: return "the run was interrupted before its duration";
    default: return "the clock jumped during the run";
  }
}

bool WriteCertificateIfEarned(const StressOptions& o, const StressReport& report, const RunSnapshot& snapshot) {
  if (o.certificatePath.empty()) return true;
  if (!report.certificatePossible) {
    std::cerr << "kvstress: no certificate written: " << NoCertificateReason(report.result) << '\n';
    return true;
  }
  try {
    WriteStressCertificate(o.certificatePath, snapshot.testedTime, o.fields);
    std::cerr << "kvstress: certificate written to " << o.certificatePath << '\n';
    return true;
  } catch (const platform::FileError& error) {
    std::cerr << "kvstress: certificate: " << error.what() << '\n';
    return false;
  }
}

void TellVerdict(const StressOptions& o, const StressReport& report, double elapsed, const std::string& failed) {
  std::cerr << VerdictLine(report, elapsed, failed) << '\n';
  if (o.quiet) return;
  for (const std::string& line : ResultTableLines(report)) std::cerr << line << '\n';
}
