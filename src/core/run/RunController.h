#pragma once
// The run controller: the one owner of a test run, driven by the window and by the command
// line alike. It needs no Qt; its front end gives it a thread (RunThread), calls Tick as
// its heartbeat (about once a second) and renders what the RunListener hears.
//
// Commands (on the front end's thread):
//   PressStart(mode)  Idle: starts a run of the mode. Troubleshooting: the same as Next.
//                     Any other phase: ignored.
//   Next()            Troubleshooting: the next test of the sequence; after the last one the
//                     sequence ends and drains like Stop. Otherwise ignored.
//   Stop()            Halted while a wrong result is confirmed: ends its replays at once.
//                     Starting, Running, Troubleshooting: halts testing, drains the workers
//                     (serving the front end's events meanwhile), tells the drives the run could
//                     not write (none written at all: a fault of the environment, module
//                     TPeripherals), writes the end line, resets the scores and sweeps the
//                     temporary files. Otherwise ignored. Workers that
//                     have not drained after RunOptions::drainLimit are named (WorkersNotStopped,
//                     a console line) and the run finishes without them: no certificate.
//   Exit()            Halts testing, waits at most ExitWaitMilliseconds for the workers to
//                     leave, sweeps the temporary files and returns; the front end then ends
//                     the process (without static destructors, as workers may still run).
//   Tick()            The heartbeat: shows the thread count and the elapsed time, runs the
//                     timing watchdog and the hang watchdog (a worker without progress for the
//                     hang time is a fault of kind Hung), moves timed troubleshooting steps on,
//                     records the running tests' latest scores and the sensors for the chart, and
//                     brings a run halted by a fault back to Idle once its workers have drained
//                     (or the drain limit has passed) and a wrong result's confirmation is over.
//
// A wrong result (FaultKind::WrongResult) of a test that can replay a pass (WorkerFactory::
// replayTest) is confirmed before it is told: its pass is replayed on the CPU where it failed and
// on another one (run::WrongResultTriage, on threads of its own, within sweep::ReplayBudget), and
// the fault is told with the confirmation (RunFault::triage), its block followed by the
// confirmation's line. The run stays Halted until then.
//
// While a run goes on, the memory error counters (EDAC) and the kernel log's machine checks are
// read once every RunOptions::hardwareErrorInterval on the heartbeat, and once more as the run
// ends; a rise is a fault of module "EDAC" that names the DIMM, a machine check logged since the
// run started one of module "MCE" that names the CPU and bank.
//
// While a run goes on, the sensors are sampled once a second on a thread of their own; the
// run's record (scores, temperature and clock over its time) and its sensor summary stay
// readable after it ended, until the next run starts.
//
// The controller is the workers' TestHost while it lives. Workers post their reports to the
// board and wake the controller's event (WakeHandle); the front end then calls ServeReports on
// its thread (ServeFor waits and serves, for a front end without an event loop). Each report
// starts the next pass of its chain. The controller never waits for a worker.
//
// Phases and the commands they allow (see Run.h for the phases):
//   phase            Start  Next  Stop  modes/menus
//   Idle             yes    -     -     yes
//   Starting         -      -     yes   -
//   Running          -      -     yes   -
//   Troubleshooting  -      yes   yes   -
//   Halted           -      -     -     -     (Idle once the workers have drained)
//   Stopping         -      -     -     -
//   Closing          -      -     -     -

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "core/platform/Threads.h"
#include "core/run/RunRecord.h"
#include "core/run/ElapsedTime.h"
#include "core/run/Run.h"
#include "core/run/WrongResultTriage.h"
#include "core/sensors/HardwareErrors.h"
#include "core/sensors/Sampler.h"
#include "core/workers/Contract.h"
#include "core/workers/TestTable.h"

class RunController final : public TestHost {
 public:
  static constexpr std::uint32_t DrainPollMilliseconds = 100;
  static constexpr std::uint32_t ExitWaitMilliseconds = 2000;

  // Becomes the workers' host; the listener hears the first snapshot at once.
  RunController(RunThread& thread, RunListener& listener, WorkerFactory workers = RealWorkers(),
                RunOptions options = {});
  ~RunController() override;
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  // Another listener, heard after the first one (a journal, for example).
  void AddListener(RunListener& listener);
  // Options for the runs started from now on.
  // Throws std::invalid_argument for options no run can use (no test, a step outside 1..10,
  // fewer than one chain or heat thread, a negative step time or memory chain count).
  void SetOptions(RunOptions options);
  const RunOptions& Options() const { return options_; }

  // The workers' reports posted so far, taken on the front end's thread: scores shown,
  // successors started, faults reported. Returns at once when called inside itself.
  void ServeReports();
  // Waits up to timeout for a worker's post, then serves the reports.
  void ServeFor(std::chrono::milliseconds timeout);
  // What an event loop waits on for the workers' posts (platform::WakeEvent::Handle); when it is
  // ready, the loop calls ServeWoken, which takes the wake-up and serves the reports.
  std::intptr_t WakeHandle() const { return wake_->Handle(); }
  void ServeWoken();

  void PressStart(RunMode mode);
  void Next();
  void Stop();
  void Exit();
  void Tick();

  RunSnapshot Snapshot() const;
  // The elapsed time of the current run, evaluating the timing watchdog once; empty when no
  // run goes.
  std::string ElapsedText();
  // Consecutive timing anomalies the watchdog saw in the current or last run.
  std::int32_t WatchdogRun() const { return watchdog_.WatchdogRun(); }

  // The chart's record of the current or last run: one point per heartbeat for each running
  // test that has a score, and for the CPU temperature and clock where they can be read.
  const RunRecord& Record() const { return record_; }
  // The sensors over the current run so far, or over the last run.
  sensors::SensorSummary SensorSummary() const;
  // The latest sensor sample of the current run; empty when no run goes.
  sensors::SensorReading LatestSensors() const;
  // The sensors for the journal's records: the latest sample while a run goes on, the summary
  // of the last run once it ended (see sensors::ToJson).
  nlohmann::json SensorsJson() const;
  // Why no sensor can be read in the current or last run; empty when some can.
  const Sentence& SensorsUnavailable() const { return record_.sensorsUnavailable; }

  // The memory error counters as last read, in the current or last run.
  const sensors::HardwareErrors& HardwareErrorCounts() const { return hardwareErrors_; }
  // Every rise of them seen in the current or last run, those after its end included.
  const std::vector<std::string>& HardwareErrorRises() const { return hardwareErrorRises_; }
  // Every machine check logged in the current or last run, those read after its end included.
  const std::vector<std::string>& MachineChecks() const { return machineChecks_; }

  // Worker classes that did not stop within the drain limit of the current or last run.
  const std::vector<std::string>& NotStopped() const { return notStopped_; }

  // TestHost. Synchronize runs the step at once, as a report served now: only the controller's
  // own thread calls it (a report made by hand, not from a worker's thread).
  void Synchronize(const std::function<void()>& step) override;
  void WorkerPosted() override { wake_->Post(); }
  std::string ScoreText(int step) const override;
  void SetScoreText(int step, const std::string& text, double value) override;
  void ReportFault(const std::string& moduleName, const std::string& errorText,
                   FaultKind kind = FaultKind::Unstable) override;
  void ReportFaultWithCause(const std::string& moduleName, const std::string& errorText, FaultKind kind,
                            const FaultOrigin& origin) override;

 private:
  // The one writer of the phase, of TestHalted (true in every phase but Starting, Running
  // and Troubleshooting) and of the published mode key; then publishes the snapshot.
  void SetPhase(RunPhase next, std::optional<std::string> modeKey = std::nullopt);
  void Publish();
  void Paint();
  void Line(const std::string& line);
  void Lines(const std::vector<std::string>& lines);
  void Marker(const char* caption);

  bool TestsGoOn() const;
  int Chains(int step) const;
  int CurrentStep() const;
  RunStatus Status() const;

  void BeginPress();
  void StartNormal();
  void StartHeat();
  void StartTroubleshooting();
  void StartStep(int previousStep);
  void EndTroubleshooting(int lastStep);
  void StartCounted(int count, const std::function<void(int index)>& start);
  bool StartedOrReported(const std::function<void()>& start);
  void StartTestWorker(int step);
  void TerminateWorkers(int step);

  bool DrainWorkers();
  enum class RunEnd { Stopped, Ended, Halted };
  void FinishRun(RunEnd end);
  bool FinishHaltedRunWhenDrained();
  void WaitForWorkersToLeave();

  void SetScore(int step, const std::string& text, double value);
  void ResetScore(int step) { SetScore(step, "0", 0); }
  bool NoWatchedScoreIsZero() const;
  void StartSuccessor(int step);
  void ShowElapsedTime();
  std::int32_t ShowRunningThreads();
  void ReportTimingFault(const TimingFault& fault);
  void AdvanceTimedStep();
  void StartSampling();
  void StopSampling();
  void RecordHeartbeat();
  void CheckHardwareErrorsWhenDue();
  void CheckHardwareErrors();
  std::vector<std::string> EdacRises();
  std::vector<std::string> NewMachineChecks();
  void ReportHardwareFault(const char* moduleName, const std::vector<std::string>& texts,
                           std::vector<std::string>& kept);
  // Tells the listeners of a fault and writes its block (and the line of its confirmation, when
  // it has one), without halting anything.
  void TellFault(const std::string& moduleName, const std::string& errorText, FaultKind kind,
                 const std::string& cause = {}, const std::optional<sweep::Triage>& triage = std::nullopt);
  // Starts confirming a wrong result of moduleName's test; false when its test cannot replay a
  // pass or the CPU where it failed is unknown (the fault is told at once then).
  bool StartConfirming(const std::string& moduleName, const std::string& errorText, const FaultOrigin& origin);
  // Tells the wrong result being confirmed once its replays are over.
  void TellWhenConfirmed();
  void WatchForHungWorkers();
  void NameWorkersNotStopped();
  void TellDrivesNotWritten();
  // The hardware errors of one kind that a run kept going through, told as one fault.
  void TellKeptFault(const char* moduleName, const std::vector<std::string>& kept);
  static std::string JoinedFaultText(const std::vector<std::string>& texts);

  RunThread& thread_;
  std::vector<RunListener*> listeners_;
  WorkerFactory workers_;
  RunOptions options_;
  RunOptions runOptions_;  // the options of the current run, fixed at its start

  RunPhase phase_ = RunPhase::Idle;
  RunMode mode_ = RunMode::Normal;
  std::size_t stepIndex_ = 0;          // into runOptions_.tests, while troubleshooting
  std::uint32_t stepStartedTick_ = 0;  // when the current troubleshooting step began
  std::uint64_t stepPasses_ = 0;       // passes of the current troubleshooting step so far
  std::int32_t threadsShown_ = 0;
  std::string elapsed_;
  bool faultReported_ = false;
  std::optional<std::string> testedTime_;
  std::array<std::string, LastStep> scores_;      // by step - 1, as shown
  std::array<double, LastStep> scoreValues_{};   // the numbers they show
  std::array<std::vector<std::shared_ptr<TThread>>, LastStep> workerSlots_;  // by step - 1
  std::array<std::size_t, LastStep> nextSlot_{};
  std::unique_ptr<TDTCalc> calculator_;
  TimingWatchdog watchdog_;
  unsigned savedErrorMode_ = 0;
  // Shared with the confirmation's thread, which wakes the front end when it is over.
  std::shared_ptr<const platform::WakeEvent> wake_ = std::make_shared<const platform::WakeEvent>();
  // A wrong result whose confirmation goes on, told once its replays are over.
  struct Confirming {
    std::unique_ptr<run::WrongResultTriage> triage;
    std::string moduleName, errorText, cause;
  };
  std::optional<Confirming> confirming_;
  bool serving_ = false;       // ServeReports is taking posts
  bool servingAgain_ = false;  // posts came while it did: it looks once more
  std::vector<std::string> notStopped_;
  workers::DriveWriteTally drivesAtStart_{};  // the drive writes before the current run
  std::chrono::steady_clock::time_point haltedAt_{};  // when a fault halted the run
  std::optional<RunSnapshot> published_;
  TestHost* previousHost_ = nullptr;  // given back when the controller goes
  RunRecord record_;
  std::chrono::steady_clock::time_point recordStart_{};
  std::unique_ptr<sensors::SensorSampler> sampler_;  // while a run goes on
  sensors::SensorSummary lastSensorSummary_;         // of the last run, once it ended
  sensors::HardwareErrors hardwareErrors_;
  std::vector<std::string> hardwareErrorRises_;
  std::unique_ptr<sensors::MachineCheckLog> machineCheckLog_;  // opened as a run starts
  std::vector<std::string> machineChecks_;
  std::chrono::steady_clock::time_point nextHardwareCheck_{};
};
