#include "core/run/RunController.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/run/HangWatch.h"
#include "core/run/RunText.h"
#include "core/run/TempFiles.h"
#include "core/platform/Files.h"
#include "core/platform/Threads.h"
#include "core/platform/Time.h"
#include "core/platform/WorkingMemory.h"
#include "core/sensors/Summary.h"
#include "core/workers/CPUWarmer.h"
#include "core/workers/TestState.h"
#include "core/workers/TestTable.h"
#include "core/workers/Vector.h"

namespace {

const std::string NormalKey = "Test";
const std::string HeatKey = "Warming";
std::string TroubleshootingKey(int step) { return "Troubleshooting, test: " + std::to_string(step); }

constexpr std::uint32_t ExitPollMilliseconds = 5;
// How long one serving of the reports may take before the front end has its turn again (its
// heartbeat, its signals, its deadline): each report may start a successor's thread.
constexpr std::chrono::milliseconds ServeBudget{50};

bool Runs(const std::vector<int>& tests, int step) {
  return std::find(tests.begin(), tests.end(), step) != tests.end();
}

// The options in the form a run uses: the tests in step order, each once.
RunOptions Checked(RunOptions options) {
  std::sort(options.tests.begin(), options.tests.end());
  options.tests.erase(std::unique(options.tests.begin(), options.tests.end()), options.tests.end());
  if (options.tests.empty()) throw std::invalid_argument("no test to run");
  for (const int step : options.tests)
    if (step < 1 || step > LastStep) throw std::invalid_argument("no test has the step " + std::to_string(step));
  if (options.copies < 1) throw std::invalid_argument("at least one chain of each test is needed");
  if (options.memoryChains < 0) throw std::invalid_argument("the memory test's chains cannot be negative");
  if (options.heatThreads < 1) throw std::invalid_argument("at least one heat thread is needed");
  if (options.troubleshootStepSeconds < 0) throw std::invalid_argument("a step time cannot be negative");
  return options;
}

}  // namespace

WorkerFactory RealWorkers(ExtraTestSetup setup) {
  auto startTest = [setup](int step) { return TestOfStep(step).create(setup); };
  auto startHeat = [setup]() -> std::shared_ptr<TThread> {
    if (setup.vectorHeat) return TThread::Create<TVector>(setup.isa, true);
    return TThread::Create<TCPUWarmer>();
  };
  auto replayTest = [setup](int step, std::uint64_t seed) { return TestOfStep(step).replay(setup, seed); };
  return {startTest, startHeat, replayTest};
}

RunController::RunController(RunThread& thread, RunListener& listener, WorkerFactory workers,
                             RunOptions options)
    : thread_(thread), listeners_{&listener}, workers_(std::move(workers)),
      options_(Checked(std::move(options))), runOptions_(options_), elapsed_(runtext::NoRunYet) {
  scores_.fill("0");
  previousHost_ = SetTestHost(this);
  SetPhase(RunPhase::Idle, std::string());
}

RunController::~RunController() { SetTestHost(previousHost_); }

void RunController::AddListener(RunListener& listener) {
  listeners_.push_back(&listener);
  listener.StateChanged(Snapshot());
}

void RunController::SetOptions(RunOptions options) { options_ = Checked(std::move(options)); }

// ---- State

void RunController::SetPhase(RunPhase next, std::optional<std::string> modeKey) {
  if (next == RunPhase::Halted && phase_ != RunPhase::Halted) haltedAt_ = std::chrono::steady_clock::now();
  phase_ = next;
  TestHalted = next != RunPhase::Starting && next != RunPhase::Running && next != RunPhase::Troubleshooting;
  if (modeKey) SetTestMode(std::move(*modeKey));
  Publish();
}

int RunController::Chains(int step) const {
  if (TestOfStep(step).oneChain) return 1;
  return step == MemoryStep && runOptions_.memoryChains > 0 ? runOptions_.memoryChains : runOptions_.copies;
}

bool RunController::TestsGoOn() const {
  return phase_ == RunPhase::Starting || phase_ == RunPhase::Running || phase_ == RunPhase::Troubleshooting;
}

int RunController::CurrentStep() const {
  return mode_ == RunMode::Troubleshoot && phase_ != RunPhase::Idle ? runOptions_.tests[stepIndex_] : 0;
}

RunStatus RunController::Status() const {
  switch (phase_) {
    case RunPhase::Idle: return RunStatus::Waiting;
    case RunPhase::Starting: return RunStatus::Starting;
    case RunPhase::Stopping: return RunStatus::Stopping;
    case RunPhase::Closing: return RunStatus::Closing;
    case RunPhase::Running:
    case RunPhase::Troubleshooting:
    case RunPhase::Halted: break;
  }
  switch (mode_) {
    case RunMode::Heat: return RunStatus::HeatLoad;
    case RunMode::Troubleshoot: return RunStatus::Troubleshooting;
    case RunMode::Normal: break;
  }
  return RunStatus::Testing;
}

RunSnapshot RunController::Snapshot() const {
  RunSnapshot snapshot;
  snapshot.phase = phase_;
  snapshot.mode = mode_;
  snapshot.step = CurrentStep();
  snapshot.threads = threadsShown_;
  snapshot.elapsed = elapsed_;
  snapshot.status = Status();
  snapshot.startEnabled = phase_ == RunPhase::Idle || phase_ == RunPhase::Troubleshooting;
  snapshot.startIsNext = mode_ == RunMode::Troubleshoot && phase_ != RunPhase::Idle;
  snapshot.stopEnabled = TestsGoOn() || confirming_.has_value();
  snapshot.modesEnabled = phase_ == RunPhase::Idle;
  snapshot.menusEnabled = phase_ == RunPhase::Idle;
  snapshot.certificateAllowed = phase_ == RunPhase::Idle && testedTime_.has_value();
  snapshot.testedTime = testedTime_.value_or(std::string());
  return snapshot;
}

void RunController::Publish() {
  RunSnapshot snapshot = Snapshot();
  if (published_ == snapshot) return;
  published_ = snapshot;
  for (RunListener* listener : listeners_) listener->StateChanged(snapshot);
}

void RunController::Paint() {
  for (RunListener* listener : listeners_) listener->PaintNow();
}

void RunController::Line(const std::string& line) {
  for (RunListener* listener : listeners_) listener->ConsoleLine(line);
}

void RunController::Lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) Line(line);
}

void RunController::Marker(const char* caption) { Line(runtext::Marker(caption, CurrentDateTime())); }

// ---- Start and Next

void RunController::PressStart(RunMode mode) {
  if (phase_ == RunPhase::Troubleshooting) return Next();
  if (phase_ != RunPhase::Idle) return;
  mode_ = mode;
  runOptions_ = options_;
  for (int step = 1; step <= LastStep; ++step)
    workerSlots_[std::size_t(step - 1)].assign(std::size_t(Chains(step)), nullptr);
  nextSlot_.fill(0);
  testedTime_.reset();
  notStopped_.clear();
  drivesAtStart_ = workers::DriveWrites();
  workers::BeginPostEpoch();  // a worker of an earlier run that still runs is not this run's
  StartSampling();
  savedErrorMode_ = platform::SetErrorMode(platform::SEM_FAILCRITICALERRORS);
  BeginPress();
  for (RunListener* listener : listeners_) listener->ConsoleCleared();
  Lines(runtext::Banner());
  RunningThreads = 0;
  switch (mode) {
    case RunMode::Normal: return StartNormal();
    case RunMode::Heat: return StartHeat();
    case RunMode::Troubleshoot: return StartTroubleshooting();
  }
}

// What every press of Start or Next does before the mode's own steps: a fresh clock and
// watchdog, and the status painted at once, since slower work follows.
void RunController::BeginPress() {
  watchdog_.Reset();
  faultReported_ = false;
  calculator_ = std::make_unique<TDTCalc>();
  calculator_->SetStartTime(CurrentDateTime());
  SetPhase(RunPhase::Starting);
  Paint();
}

void RunController::StartNormal() {
  Marker(runtext::NormalStarted);
  SetPhase(RunPhase::Running, NormalKey);
  std::vector<int> order;
  for (const TestEntry* test : TestsInOrder(&TestEntry::startOrder))
    if (Runs(runOptions_.tests, test->step)) order.push_back(test->step);
  // Chain after chain, a worker of every test in each round, as long as a test has chains left.
  std::vector<int> workers;
  for (int round = 0, more = 1; more; ++round) {
    more = 0;
    for (const int step : order)
      if (round < Chains(step)) workers.push_back(step), more = 1;
  }
  StartCounted(int(workers.size()), [&](int index) { StartTestWorker(workers[std::size_t(index)]); });
  Paint();
}

void RunController::StartHeat() {
  Marker(runtext::HeatStarted);
  SetPhase(RunPhase::Running, HeatKey);
  // The heat-load workers are not kept: nothing ever asks them to terminate.
  StartCounted(runOptions_.heatThreads, [this](int) { (void)workers_.startHeat(); });
  Paint();
}

void RunController::StartTroubleshooting() {
  stepIndex_ = 0;
  Marker(runtext::TroubleshootingStarted);
  Line(runtext::TroubleshootingHint);
  StartStep(0);
}

// The test of the current step starts; the one of the previous step (if any) is asked to end,
// and its last report starts no successor.
void RunController::StartStep(int previousStep) {
  const int step = runOptions_.tests[stepIndex_];
  SetPhase(RunPhase::Troubleshooting, TroubleshootingKey(step));
  if (previousStep != 0) TerminateWorkers(previousStep);
  Line(TestOfStep(step).consoleLine);
  stepStartedTick_ = platform::GetTickCount();
  stepPasses_ = 0;
  StartCounted(Chains(step), [&](int) { StartTestWorker(step); });
  Paint();
}

void RunController::Next() {
  if (phase_ != RunPhase::Troubleshooting) return;
  const int previous = CurrentStep();
  if (stepIndex_ + 1 >= runOptions_.tests.size()) return EndTroubleshooting(previous);
  BeginPress();
  ++stepIndex_;
  StartStep(previous);
}

// After the last step the sequence ends like a Stop that clears the mode.
void RunController::EndTroubleshooting(int lastStep) {
  SetPhase(RunPhase::Stopping, std::string());
  TerminateWorkers(lastStep);
  Marker(runtext::TroubleshootingEnded);
  if (DrainWorkers()) FinishRun(RunEnd::Ended);
}

// Starts count workers, counted in RunningThreads before they start, as a worker may report
// at once. When one cannot be started, those not started are counted off again: the drain waits
// only for workers that run.
void RunController::StartCounted(int count, const std::function<void(int index)>& start) {
  RunningThreads += count;
  for (int started = 0; started < count; ++started) {
    try {
      if (StartedOrReported([&] { start(started); })) continue;
    } catch (...) {
      RunningThreads -= count - started;
      ShowRunningThreads();
      throw;
    }
    RunningThreads -= count - started;
    break;
  }
  ShowRunningThreads();
}

// A worker that cannot be started (the system has no thread left) is an error of the
// environment: it halts the run as a fault report does, and the run ends as any halted run,
// its end told and recorded. False then.
bool RunController::StartedOrReported(const std::function<void()>& start) {
  try {
    start();
    return true;
  } catch (const EnvironmentError& error) {
    ReportFault(error.module().empty() ? "TThread" : error.module(), error.what(), FaultKind::Environment);
    return false;
  }
}

// The slots share ownership of their workers, so a terminate request never reaches a
// released one.
void RunController::StartTestWorker(int step) {
  auto& slots = workerSlots_[std::size_t(step - 1)];
  std::shared_ptr<TThread> worker = workers_.startTest(step);
  if (slots.empty()) return;
  std::size_t& next = nextSlot_[std::size_t(step - 1)];
  slots[next++ % slots.size()] = std::move(worker);
}

void RunController::TerminateWorkers(int step) {
  for (const auto& worker : workerSlots_[std::size_t(step - 1)])
    if (worker) worker->Terminate();
}

// ---- Stop, the drain and the end of a run

void RunController::Stop() {
  if (confirming_) confirming_->triage->Stop();
  if (!TestsGoOn()) return;
  SetPhase(RunPhase::Stopping);
  for (const TestEntry* test : TestsInOrder(&TestEntry::stopOrder)) TerminateWorkers(test->step);
  if (DrainWorkers()) FinishRun(RunEnd::Stopped);
}

// Serves the front end's events and the workers' reports until every worker has reported, or
// the drain limit has passed (the workers still out are named, and the run finishes without
// them); false when Exit came meanwhile, which leaves at once.
bool RunController::DrainWorkers() {
  const auto limit = std::chrono::steady_clock::now() + runOptions_.drainLimit;
  while (true) {
    thread_.ServeEvents();
    ServeReports();
    if (phase_ == RunPhase::Closing) return false;
    if (RunningThreads <= 0) return true;
    if (std::chrono::steady_clock::now() >= limit) {
      NameWorkersNotStopped();
      return true;
    }
    Paint();
    platform::Sleep(DrainPollMilliseconds);
    (void)ElapsedText();  // keeps the timing watchdog running
    ShowRunningThreads();
  }
}

// The workers that did not drain: told once, by class, and the run ends without them.
void RunController::NameWorkersNotStopped() {
  std::vector<std::string> modules;
  workers::ForEachLiveWorker([&](const workers::LiveWorker& worker) {
    if (std::find(modules.begin(), modules.end(), worker.module) == modules.end()) modules.emplace_back(worker.module);
  });
  notStopped_ = modules;
  RunningThreads = 0;  // they are given up: the next run counts from nothing
  for (RunListener* listener : listeners_) listener->WorkersNotStopped(modules);
  Line(runtext::NotStoppedLine(modules, runOptions_.drainLimit));
}

// The drives the tests tried and never wrote were not tested; when none was written at all,
// nothing on the drives was: an error of the environment (no fault of the machine) that allows no
// certificate, told unless a fault came first.
void RunController::TellDrivesNotWritten() {
  const workers::DriveWritesBetween writes = workers::DriveWritesSince(drivesAtStart_);
  if (writes.unwritten.empty()) return;
  for (RunListener* listener : listeners_) listener->DrivesNotWritten(writes.unwritten);
  if (writes.anyWritten || faultReported_) return;
  faultReported_ = true;
  TellFault("TPeripherals", "the peripherals test could not write to any drive", FaultKind::Environment);
}

// The run is over and its workers have drained: the idle state, whichever way it ended.
void RunController::FinishRun(RunEnd end) {
  ShowElapsedTime();
  StopSampling();  // first: a hardware error found by the reading at the end denies the certificate
  TellDrivesNotWritten();
  if (end == RunEnd::Stopped && mode_ == RunMode::Normal) {
    Marker(runtext::NormalEnded);
    if (!faultReported_ && watchdog_.WatchdogRun() == 0 && hardwareErrorRises_.empty() && machineChecks_.empty() &&
        notStopped_.empty())
      testedTime_ = elapsed_;
  }
  if (end == RunEnd::Stopped && mode_ == RunMode::Heat) Marker(runtext::HeatEnded);
  for (const TestEntry& test : AllTests())
    if (test.field || Runs(runOptions_.tests, test.step)) ResetScore(test.step);
  calculator_.reset();
  RemoveTempFiles();
  (void)platform::SetErrorMode(savedErrorMode_);
  ShowRunningThreads();
  SetPhase(RunPhase::Idle);
}

// A halted run ends once its workers have drained, or once the drain limit has passed since
// the halt (the workers still out are named).
bool RunController::FinishHaltedRunWhenDrained() {
  if (phase_ != RunPhase::Halted || confirming_) return false;
  if (RunningThreads > 0) {
    if (std::chrono::steady_clock::now() - haltedAt_ < runOptions_.drainLimit) return false;
    NameWorkersNotStopped();
  }
  FinishRun(RunEnd::Halted);
  return true;
}

// ---- Exit

void RunController::Exit() {
  if (phase_ == RunPhase::Closing) return;
  if (confirming_) confirming_->triage->Stop();
  SetPhase(RunPhase::Closing);
  Paint();
  WaitForWorkersToLeave();
  RemoveTempFiles();
}

// Every worker gets a bounded time to finish its pass, with its reports served.
void RunController::WaitForWorkersToLeave() {
  const std::uint32_t start = platform::GetTickCount();
  thread_.ServeEvents();
  ServeReports();
  while (LiveWorkerThreads() > 0 && platform::GetTickCount() - start < ExitWaitMilliseconds) {
    platform::Sleep(ExitPollMilliseconds);
    thread_.ServeEvents();
    ServeReports();
  }
}

// ---- Heartbeat

void RunController::Tick() {
  ShowRunningThreads();
  thread_.ServeEvents();
  ServeReports();
  Paint();
  if (FinishHaltedRunWhenDrained()) return;
  WatchForHungWorkers();
  if (TestsGoOn()) RecordHeartbeat();
  CheckHardwareErrorsWhenDue();
  // During troubleshooting the reports alone refresh the elapsed time.
  if (phase_ == RunPhase::Troubleshooting) return AdvanceTimedStep();
  if (phase_ == RunPhase::Running) ShowElapsedTime();
}

// A worker that shows no progress for its hang time halts the run as a fault of its own kind.
void RunController::WatchForHungWorkers() {
  if (!TestsGoOn() || (runOptions_.hangTimeout && runOptions_.hangTimeout->count() == 0)) return;
  if (const auto hung = FindHungWorker(runOptions_.hangTimeout)) ReportFault(hung->module, hung->text, FaultKind::Hung);
}

// A timed step moves on once its time is up; one that ran its time without a single pass is a
// finding of the hung kind, and the sequence ends there as it does at a fault.
void RunController::AdvanceTimedStep() {
  const auto seconds = std::uint32_t(runOptions_.troubleshootStepSeconds);
  if (seconds == 0 || platform::GetTickCount() - stepStartedTick_ < seconds * 1000) return;
  if (stepPasses_ == 0)
    return ReportFault(TestOfStep(CurrentStep()).workerClass,
                       "no pass in its step of " + std::to_string(seconds) + " s", FaultKind::Hung);
  Next();
}

// ---- The run's record and sensors

void RunController::StartSampling() {
  sampler_ = std::make_unique<sensors::SensorSampler>(runOptions_.sysfsRoot);
  record_ = RunRecord();
  record_.sensorsUnavailable = sampler_->UnavailableReason();
  recordStart_ = std::chrono::steady_clock::now();
  hardwareErrors_ = sensors::ReadHardwareErrors(runOptions_.sysfsRoot);
  hardwareErrorRises_.clear();
  machineCheckLog_ = std::make_unique<sensors::MachineCheckLog>(runOptions_.kernelLogPath, false);
  hardwareErrors_.machineChecks = machineCheckLog_->State();
  machineChecks_.clear();
  nextHardwareCheck_ = recordStart_ + runOptions_.hardwareErrorInterval;
}

void RunController::StopSampling() {
  if (!sampler_) return;
  CheckHardwareErrors();  // the reading after the run: a rise late in it is still told
  if (!runOptions_.haltOnHardwareErrors) {
    // Kept going: what rose during the run ends it as a fault, told now that it is over.
    TellKeptFault("EDAC", hardwareErrorRises_);
    TellKeptFault("MCE", machineChecks_);
  }
  machineCheckLog_.reset();
  lastSensorSummary_ = sampler_->Summary();
  sampler_.reset();
}

// The latest score of each test that runs now (its chains together), and the latest sensor
// sample. A test without a score yet adds nothing.
void RunController::RecordHeartbeat() {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - recordStart_).count();
  for (const int step : runOptions_.tests) {
    const bool running = mode_ == RunMode::Normal || (mode_ == RunMode::Troubleshoot && step == CurrentStep());
    const double score = scoreValues_.at(std::size_t(step - 1));
    if (running && score > 0) record_.AddScore(TestOfStep(step).name, seconds, score);
  }
  const sensors::SensorReading reading = LatestSensors();
  record_.AddSensors(seconds, reading.hottestCelsius, reading.meanClockMhz);
}

void RunController::CheckHardwareErrorsWhenDue() {
  if (!TestsGoOn() || std::chrono::steady_clock::now() < nextHardwareCheck_) return;
  nextHardwareCheck_ = std::chrono::steady_clock::now() + runOptions_.hardwareErrorInterval;
  CheckHardwareErrors();
}

// Reads the counters and the kernel log again; a rise or a machine check while testing goes on
// halts the run with the EDAC or MCE block.
void RunController::CheckHardwareErrors() {
  ReportHardwareFault("EDAC", EdacRises(), hardwareErrorRises_);
  ReportHardwareFault("MCE", NewMachineChecks(), machineChecks_);
}

std::vector<std::string> RunController::EdacRises() {
  if (!hardwareErrors_.available) return {};
  sensors::HardwareErrors now = sensors::ReadHardwareErrors(runOptions_.sysfsRoot);
  now.machineChecks = std::move(hardwareErrors_.machineChecks);
  std::vector<std::string> rises = sensors::ErrorIncreases(hardwareErrors_, now);
  hardwareErrors_ = std::move(now);
  return rises;
}

std::vector<std::string> RunController::NewMachineChecks() {
  if (!machineCheckLog_) return {};
  std::vector<std::string> events = machineCheckLog_->ReadNew();
  hardwareErrors_.machineChecks = machineCheckLog_->State();
  return events;
}

// Keeps the texts for the front end and reports them as one fault; only the first fault of a
// run halts it, the others are kept all the same. The reading after the run finds what rose
// late in it: no longer a fault that halts testing, it is told all the same, so that the
// journal and the front ends record it as they record a fault found while testing went on.
void RunController::ReportHardwareFault(const char* moduleName, const std::vector<std::string>& texts,
                                        std::vector<std::string>& kept) {
  if (texts.empty()) return;
  kept.insert(kept.end(), texts.begin(), texts.end());
  if (!runOptions_.haltOnHardwareErrors) return;
  if (TestsGoOn())
    ReportFault(moduleName, JoinedFaultText(texts));
  else
    TellFault(moduleName, JoinedFaultText(texts), FaultKind::Unstable);
}

// The texts of one kind of hardware error as one fault's text.
std::string RunController::JoinedFaultText(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& part : texts) text += (text.empty() ? "" : "; ") + part;
  return text;
}

sensors::SensorSummary RunController::SensorSummary() const {
  return sampler_ ? sampler_->Summary() : lastSensorSummary_;
}

sensors::SensorReading RunController::LatestSensors() const {
  return sampler_ ? sampler_->Latest() : sensors::SensorReading();
}

nlohmann::json RunController::SensorsJson() const {
  return sampler_ ? sensors::ToJson(sampler_->Latest(), sampler_->UnavailableReason())
                  : sensors::ToJson(lastSensorSummary_);
}

// ---- Reports

void RunController::ServeReports() {
  if (serving_) {
    servingAgain_ = true;  // a report's own serving of events came here: the outer call looks again
    return;
  }
  serving_ = true;
  bool allTaken = true;
  do {
    servingAgain_ = false;
    allTaken = workers::TakePosts(*this, ServeBudget);
  } while (servingAgain_ && allTaken);
  serving_ = false;
  if (!allTaken) wake_->Post();  // the rest after the front end has had its turn
  TellWhenConfirmed();
  // Workers counted themselves off in their reports: the count shows at once, and the last
  // worker of a halted run ends that run.
  ShowRunningThreads();
  (void)FinishHaltedRunWhenDrained();
}

void RunController::Synchronize(const std::function<void()>& step) {
  step();
  ShowRunningThreads();
  (void)FinishHaltedRunWhenDrained();
}

void RunController::ServeFor(std::chrono::milliseconds timeout) {
  (void)wake_->Wait(timeout);
  ServeReports();
}

void RunController::ServeWoken() {
  wake_->Clear();
  ServeReports();
}

std::string RunController::ScoreText(int step) const { return scores_.at(std::size_t(step - 1)); }

void RunController::SetScore(int step, const std::string& text, double value) {
  scores_.at(std::size_t(step - 1)) = text;
  scoreValues_.at(std::size_t(step - 1)) = value;
  for (RunListener* listener : listeners_) listener->ScoreChanged(step, text, value);
}

// A report: the new score shows, the front end catches up, the successor pass starts.
void RunController::SetScoreText(int step, const std::string& text, double value) {
  if (step == CurrentStep()) ++stepPasses_;
  ShowRunningThreads();
  SetScore(step, text, value);
  if (NoWatchedScoreIsZero() && !TestHalted) {
    Paint();
    thread_.ServeEvents();
  }
  ShowElapsedTime();
  StartSuccessor(step);
}

bool RunController::NoWatchedScoreIsZero() const {
  for (const TestEntry& test : AllTests())
    if (test.repaintWatched && Runs(runOptions_.tests, test.step) && scoreValues_.at(std::size_t(test.step - 1)) == 0)
      return false;
  return true;
}

// Every test is a chain of one-pass workers: each report starts the next pass.
void RunController::StartSuccessor(int step) {
  if (TestHalted) return;
  const bool chained = (phase_ == RunPhase::Running && mode_ == RunMode::Normal) ||
                       (phase_ == RunPhase::Troubleshooting && CurrentStep() == step);
  if (!chained) return;
  if (StartedOrReported([&] { StartTestWorker(step); })) ++RunningThreads;
}

void RunController::ReportFault(const std::string& moduleName, const std::string& errorText,
                                FaultKind kind) {
  ReportFaultWithCause(moduleName, errorText, kind, {});
}

void RunController::ReportFaultWithCause(const std::string& moduleName, const std::string& errorText,
                                         FaultKind kind, const FaultOrigin& origin) {
  if (!TestsGoOn()) return;  // only the first fault of a run is reported: it halts every worker
  faultReported_ = true;
  SetPhase(RunPhase::Halted);
  thread_.ServeEvents();
  if (kind == FaultKind::WrongResult && StartConfirming(moduleName, errorText, origin)) return;
  TellFault(moduleName, errorText, kind, origin.cause);
}

bool RunController::StartConfirming(const std::string& moduleName, const std::string& errorText,
                                    const FaultOrigin& origin) {
  const TestEntry* test = TestOfWorkerClass(moduleName);
  if (!test || !test->replay || !workers_.replayTest || origin.cpu < 0) return false;
  const int step = test->step;
  auto replay = [replayTest = workers_.replayTest, step](std::uint64_t seed) { return replayTest(step, seed); };
  confirming_ = Confirming{std::make_unique<run::WrongResultTriage>(std::move(replay), origin.seed, origin.cpu,
                                                                    run::OtherCpu(origin.cpu, platform::AllowedCpus()),
                                                                    [wake = wake_] { wake->Post(); }),
                           moduleName, errorText, origin.cause};
  Publish();  // Stop ends the replays
  return true;
}

void RunController::TellWhenConfirmed() {
  if (!confirming_) return;
  const std::optional<sweep::Triage> triage = confirming_->triage->Result();
  if (!triage) return;
  const Confirming confirmed = std::move(*confirming_);
  confirming_.reset();
  Publish();
  TellFault(confirmed.moduleName, confirmed.errorText, FaultKind::WrongResult, confirmed.cause, triage);
}

void RunController::TellKeptFault(const char* moduleName, const std::vector<std::string>& kept) {
  if (!kept.empty()) TellFault(moduleName, JoinedFaultText(kept), FaultKind::Unstable);
}

void RunController::TellFault(const std::string& moduleName, const std::string& errorText, FaultKind kind,
                              const std::string& cause, const std::optional<sweep::Triage>& triage) {
  const RunFaultKind runKind = kind == FaultKind::Environment   ? RunFaultKind::Environment
                               : kind == FaultKind::Hung        ? RunFaultKind::Hung
                               : kind == FaultKind::WrongResult ? RunFaultKind::WrongResult
                                                                : RunFaultKind::Worker;
  for (RunListener* listener : listeners_)
    listener->FaultReported({runKind, moduleName, runtext::FaultText(errorText, kind), cause, triage});
  Lines(runtext::FaultBlock(moduleName, errorText, kind, cause));
  if (triage) Line(runtext::TriageLine(*triage));
}

// ---- Elapsed time and watchdog

// Once the run has finished, the elapsed time of the finished run stays shown: a certificate
// states it.
void RunController::ShowElapsedTime() {
  if (!calculator_) return;
  elapsed_ = ElapsedText();
  Publish();
}

std::string RunController::ElapsedText() {
  if (!calculator_) return {};
  calculator_->SetEndTime(CurrentDateTime());
  const ElapsedParts parts = DisplayedParts(*calculator_);
  if (const auto fault = watchdog_.Evaluate(calculator_->Minutes, parts)) ReportTimingFault(*fault);
  return ElapsedPartsText(parts);
}

// The watchdog goes on reporting while the clock stays wrong; the block is written once.
void RunController::ReportTimingFault(const TimingFault& fault) {
  if (faultReported_) return;
  faultReported_ = true;
  if (TestsGoOn()) SetPhase(RunPhase::Halted);
  thread_.ServeEvents();
  for (RunListener* listener : listeners_) listener->FaultReported({RunFaultKind::Timing, "Timer", "Timing error"});
  Lines(runtext::TimingFaultBlock(fault));
}

// A negative count is shown as 0 and kept so, without losing an increment that races the clamp.
std::int32_t RunController::ShowRunningThreads() {
  std::int32_t running = RunningThreads;
  if (running < 0 && RunningThreads.compare_exchange_strong(running, 0)) running = 0;
  threadsShown_ = std::max(running, 0);
  Publish();
  return threadsShown_;
}
