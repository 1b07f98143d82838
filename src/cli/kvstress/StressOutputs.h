#pragma once
// The outputs of a kvstress run: the metrics file, the summary (with the fleet's outputs), the
// chart, the certificate, what the memory and vector tests and the hardware's error counters add
// to the report, and the verdict on standard error.

#include <string>

#include "cli/kvstress/ExtraTests.h"
#include "cli/kvstress/Options.h"
#include "cli/kvstress/Plan.h"
#include "cli/kvstress/Report.h"
#include "core/run/Run.h"

class RunController;

// What the memory and vector tests add to the summary; errors counted with --keep-going make
// the run a fault. Returns false when --offline-bad-pages could not take every bad page out of use.
bool ReportExtraTests(const StressPlan& plan, const ExtraTestSetup& setup, StressReport& report);

// The memory error counters and the machine checks in the summary, and their faults.
void ReportHardwareErrors(const RunController& controller, StressReport& report);


void WriteMetrics(const StressOptions& o, const StressReport& report, double elapsed);

// Writes the summary, the OCP output and the comparison with the journal's runs; false (after
// saying why) when a file cannot be written.
bool WriteSummary(const StressOptions& o, const StressReport& report);

// Draws the run's chart with kvplot from the summary: the --json file when one was written, else
// a temporary copy. False (after saying why, with the file) when it cannot be drawn.
bool WritePlot(const StressOptions& o, const StressReport& report, bool summaryWritten);

// Says once why the sensors cannot be read; the status line then shows "no sensors". And
// why the machine checks cannot be.
void TellWhyNoSensors(const StressOptions& o, const RunController& controller);

// Whether a run earns the certificate --certificate asks for: a normal run of the six tests
// that reached its duration without a finding, and that its controller allows (snapshot: the
// controller's last; a clock that jumped late in the run allows none, though no fault came yet).
bool CertificateEarned(const StressPlan& plan, StressResult result, const RunSnapshot& snapshot);
// Why a run of this result earned no certificate ("the run faulted").
const char* NoCertificateReason(StressResult result);

// A certificate for a normal run that reached its duration with no fault; otherwise why not.
// False (after saying why) when the certificate was earned and cannot be written.
bool WriteCertificateIfEarned(const StressOptions& o, const StressReport& report, const RunSnapshot& snapshot);

// How the run ended, the last thing on standard error: the verdict line, then (unless --quiet)
// the table of the tests, memory, vector unit and sensors. failed: what failed, when the first
// fault alone would not say it.
void TellVerdict(const StressOptions& o, const StressReport& report, double elapsed, const std::string& failed = {});
