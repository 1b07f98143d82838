#include "cli/kvstress/Stress.h"

#include <exception>
#include <iostream>
#include <string>

#include "cli/kvstress/DriveReport.h"
#include "cli/kvstress/ExitCodes.h"
#include "cli/kvstress/GpuTests.h"
#include "cli/kvstress/Options.h"
#include "cli/kvstress/OutputPaths.h"
#include "cli/kvstress/PerCoreStress.h"
#include "cli/kvstress/Plan.h"
#include "cli/kvstress/StressRun.h"
#include "cli/kvstress/SweepStress.h"
#include "core/platform/Devices.h"
#include "core/platform/Drives.h"
#include "core/platform/KernelLog.h"
#include "core/run/PerCore.h"
#include "core/run/SelfTest.h"
#include "core/sensors/HardwareErrors.h"
#include "core/sweep/Sweep.h"
#include "core/workers/Contract.h"

namespace {

int Fail(const std::string& reason) {
  std::cerr << "kvstress: " << reason << '\n';
  return ExitStatus(ExitCode::UsageOrEnvironment);
}

// The self-test of fault detection: its matrix on standard output; 0 only when every injected
// fault was caught. The peripherals test needs a drive to write to, as in a run.
int RunSelfTestMatrix() {
  if (!AnyWritableFixedDrive(platform::DriveTable()))
    return Fail("no fixed drive with a writable root folder for the peripherals test of the self-test; "
                "see kvstress --drives, or aim it with KELVARA_DRIVES");
  const SelfTestMatrix matrix = RunSelfTest();
  for (const std::string& line : matrix.Lines()) std::cout << line << '\n';
  const SelfTestMatrix sweepMatrix = RunSweepSelfTest();
  std::cout << "\nThe sweep's kernels:\n";
  for (const std::string& line : sweepMatrix.Lines()) std::cout << line << '\n';
  std::cout << std::flush;
  return ExitStatus(matrix.AllCaught() && sweepMatrix.AllCaught() ? ExitCode::Clean : ExitCode::Fault);
}

}  // namespace

int RunStress(int argc, const char* const* argv) {
  const ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (!parsed.options) {
    (parsed.messageIsError ? std::cerr : std::cout) << parsed.message << (parsed.messageIsError ? "\n" : "");
    return parsed.exitStatus;
  }
  StressOptions o = *parsed.options;
  if (o.gpuList) {
    for (const std::string& line : GpuListLines()) std::cout << line << '\n';
    return ExitStatus(ExitCode::Clean);
  }
  if (o.drives) {
    for (const std::string& line : DriveReportLines(platform::DriveTable())) std::cout << line << '\n';
    return ExitStatus(ExitCode::Clean);
  }
  if (o.hardwareErrors) {
    for (const std::string& line : sensors::HardwareErrorLines(sensors::ReadHardwareErrors(platform::SysfsRoot())))
      std::cout << line << '\n';
    for (const std::string& line :
         sensors::MachineCheckLines(sensors::ReadMachineChecksSinceBoot(platform::KernelLogPath())))
      std::cout << line << '\n';
    return ExitStatus(ExitCode::Clean);
  }
  try {
    if (o.selfTest) return RunSelfTestMatrix();
    if (const auto problem = OutputsProblem(o)) return Fail(*problem);
    if (const std::string line = LeaveOutGpuTestsWithoutDevice(o); !line.empty()) {
      std::cerr << "kvstress: " << line << '\n';
      if (o.steps.empty()) return Fail("no test left to run");
    }
    const StressPlan plan = PlanOf(o);
    return plan.sweep ? RunSweepStress(plan) : plan.perCore ? RunPerCoreStress(plan) : RunThroughController(plan);
  } catch (const percore::CpuListError& error) {
    return Fail(std::string(error.what()) + " (see kvstress --help)");
  } catch (const sweep::KernelListError& error) {
    return Fail(error.what());
  } catch (const CannotRun& error) {
    return Fail(error.what());
  } catch (const EnvironmentError& error) {  // a working set that does not fit, a unit the CPU lacks
    return Fail(error.what());
  } catch (const std::exception& error) {  // no thread left for the workers, for one
    return Fail(std::string("cannot run: ") + error.what());
  }
}
