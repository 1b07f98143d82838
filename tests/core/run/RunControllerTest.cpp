// The run controller without a window: fake workers that only report when told, a front end
// that records what it hears and serves queued worker events when the controller serves its
// events.

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "RunControllerFixture.h"

#include "core/run/Journal.h"
#include "core/run/RunController.h"
#include "core/run/RunJournal.h"
#include "core/run/RunText.h"
#include "core/platform/Drives.h"
#include "core/platform/Files.h"
#include "core/platform/Time.h"
#include "core/sensors/Summary.h"
#include "support/TempDir.h"
#include "core/platform/WorkingMemory.h"
#include "core/workers/Contract.h"
#include "core/workers/Memory.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestState.h"
#include "core/workers/TestTable.h"
#include "core/workers/Vector.h"
#include "core/workers/WorkerPosts.h"
#include "support/MadeUpCpus.h"

namespace {

// ---- Each command from each phase: (phase, command, worker events) -> (phase, console, allowed)

struct Transition {
  // The case's name, which PrintTo prints and the name generator of the instantiation returns, so
  // each name must be unique among the cases and made only of letters, digits and underscores, as
  // gtest requires of parameter names.
  const char* name;
  // Runs before command, on the fixture's fresh controller; Nothing leaves it idle as SetUp made
  // it.
  std::function<void(RunControllerTest&)> before;   // brings the run into its phase
  std::function<void(RunControllerTest&)> command;  // with the workers' events it brings
  RunPhase phase;
  // Built when the test body calls it, not when the list of cases is made, so Banner and
  // TestOfStep are read only once the test runs; compared against Console(), whose marker lines
  // carry "<time>" in place of their stamp.
  std::function<std::vector<std::string>()> console;  // the whole console afterwards
  // The words Allowed must give, space-separated in its fixed order of start or next, stop, modes,
  // menus, certificate; the empty string means every command is off.
  const char* allowed;
};

// Found by argument-dependent lookup in this namespace, so a failing case prints its name instead
// of the raw bytes of the struct.
void PrintTo(const Transition& t, std::ostream* out) { *out << t.name; }

// A no-op that stands as before or command where a case needs no step.
void Nothing(RunControllerTest&) {}
void StartNormal(RunControllerTest& t) { t.run->PressStart(RunMode::Normal); }
void StartHeat(RunControllerTest& t) { t.run->PressStart(RunMode::Heat); }
void StartTroubleshooting(RunControllerTest& t) { t.run->PressStart(RunMode::Troubleshoot); }
// Leaves the run halted: the report comes straight from the test's thread, the fake workers of the
// six steps still count as running, and nothing has drained them.
void NormalRunFaults(RunControllerTest& t) {
  StartNormal(t);
  ReportFault("TPrime", "Exception");
}
// The six steps in the order the normal run starts them; their reports wait in the queue and are
// served while Stop drains, so each pass ends there without starting a successor and the run
// reaches Idle.
void StopNormalRunAsWorkersReport(RunControllerTest& t) {
  t.AllReportMeanwhile({1, 3, 4, 5, 2, 6});
  t.run->Stop();
}

class Transitions : public RunControllerTest, public testing::WithParamInterface<Transition> {};

// Each case runs on its own fixture, so one case's controller, counters and console never carry
// into the next.
TEST_P(Transitions, LeadToTheirPhaseConsoleAndCommands) {
  const Transition& t = GetParam();
  t.before(*this);
  t.command(*this);
  EXPECT_EQ(PhaseName(Phase()), PhaseName(t.phase));
  EXPECT_EQ(Console(), t.console());
  EXPECT_EQ(Allowed(front.state), t.allowed);
  // Equality of the whole snapshot, not only phase and commands, so a state change the controller
  // made without telling its listeners fails here.
  EXPECT_EQ(front.state, run->Snapshot()) << "the front end heard the last state";
}

// The console's block for a TPrime worker fault with the text "Exception": a blank line, the four
// lines of the message, then the closing line of a halt; no end marker follows it.
const std::string Fault[] = {"", "Error message recieved from module TPrime", " Error: Exception",
                             " Fatal: Yes", "End of Message.",
                             "Testing Stopped, your system is unstable."};

INSTANTIATE_TEST_SUITE_P(
    Commands, Transitions,
    testing::Values(
        Transition{"IdleAtFirst", Nothing, Nothing, RunPhase::Idle, [] { return std::vector<std::string>(); },
                   "start modes menus"},
        Transition{"StartNormal", Nothing, StartNormal, RunPhase::Running,
                   [] { return BannerAnd({Stamped(runtext::NormalStarted)}); }, "stop"},
        Transition{"StartHeat", Nothing, StartHeat, RunPhase::Running,
                   [] { return BannerAnd({Stamped(runtext::HeatStarted)}); }, "stop"},
        Transition{"StartTroubleshooting", Nothing, StartTroubleshooting, RunPhase::Troubleshooting,
                   [] {
                     // Troubleshooting opens with the hint and the console line of its first step;
                     // with the default options that step is 1.
                     return BannerAnd({Stamped(runtext::TroubleshootingStarted), runtext::TroubleshootingHint,
                                       TestOfStep(1).consoleLine});
                   },
                   "next stop"},
        Transition{"NextWhileTroubleshooting", StartTroubleshooting, [](RunControllerTest& t) { t.run->PressStart(RunMode::Normal); },
                   RunPhase::Troubleshooting,
                   [] {
                     // While troubleshooting, Start acts as Next, the snapshot shows "next" in
                     // place of "start", and the console gains step 2's line.
                     return BannerAnd({Stamped(runtext::TroubleshootingStarted), runtext::TroubleshootingHint,
                                       TestOfStep(1).consoleLine, TestOfStep(2).consoleLine});
                   },
                   "next stop"},
        Transition{"StopNormal", StartNormal, StopNormalRunAsWorkersReport, RunPhase::Idle,
                   [] { return BannerAnd({Stamped(runtext::NormalStarted), Stamped(runtext::NormalEnded)}); },
                   "start modes menus certificate"},
        Transition{"StopHeat", StartHeat,
                   [](RunControllerTest& t) {
                     // Heat workers send no score; each queued call counts one thread off while
                     // Stop drains, and the run ends Idle only once these have left.
                     t.front.meanwhile.push_back(HeatWorkerLeaves);
                     t.front.meanwhile.push_back(HeatWorkerLeaves);
                     // The heat run's end adds its end marker, but a heat run allows no
                     // certificate, so "certificate" is absent from the expected words.
                     t.run->Stop();
                   },
                   RunPhase::Idle,
                   [] { return BannerAnd({Stamped(runtext::HeatStarted), Stamped(runtext::HeatEnded)}); },
                   "start modes menus"},
        Transition{"StopTroubleshooting", StartTroubleshooting,
                   [](RunControllerTest& t) {
                     // Only step 1 runs in troubleshooting; its report during the drain lets Stop
                     // end. A stopped sequence writes no end marker, unlike one ended by its last
                     // Next.
                     t.AllReportMeanwhile({1});
                     t.run->Stop();
                   },
                   RunPhase::Idle,
                   [] {
                     return BannerAnd({Stamped(runtext::TroubleshootingStarted), runtext::TroubleshootingHint,
                                       TestOfStep(1).consoleLine});
                   },
                   "start modes menus"},
        Transition{"WorkerFault", StartNormal, [](RunControllerTest&) { ReportFault("TPrime", "Exception"); },
                   RunPhase::Halted,
                   [] {
                     // A worker fault halts at once: the console ends with its block, no end
                     // marker, and no command is allowed while the workers drain.
                     auto lines = BannerAnd({Stamped(runtext::NormalStarted)});
                     lines.insert(lines.end(), std::begin(Fault), std::end(Fault));
                     return lines;
                   },
                   ""},
        Transition{"HaltedRunDrains", NormalRunFaults,
                   [](RunControllerTest& t) {
                     // Reported from the test's thread, with nothing queued; as the sixth report
                     // counts off the last worker, the halted run turns Idle without a Tick,
                     // keeping the block and adding no end marker.
                     for (const int step : {1, 3, 4, 5, 2, 6}) Report(step);
                     (void)t;
                   },
                   RunPhase::Idle,
                   [] {
                     auto lines = BannerAnd({Stamped(runtext::NormalStarted)});
                     lines.insert(lines.end(), std::begin(Fault), std::end(Fault));
                     return lines;
                   },
                   "start modes menus"},
        Transition{"StartWhileHaltedIsIgnored", NormalRunFaults, StartHeat, RunPhase::Halted,
                   [] {
                     auto lines = BannerAnd({Stamped(runtext::NormalStarted)});
                     lines.insert(lines.end(), std::begin(Fault), std::end(Fault));
                     return lines;
                   },
                   ""},
        Transition{"StopWhileHaltedIsIgnored", NormalRunFaults, [](RunControllerTest& t) { t.run->Stop(); },
                   RunPhase::Halted,
                   [] {
                     auto lines = BannerAnd({Stamped(runtext::NormalStarted)});
                     lines.insert(lines.end(), std::begin(Fault), std::end(Fault));
                     return lines;
                   },
                   ""},
        Transition{"StopWhileIdleIsIgnored", Nothing, [](RunControllerTest& t) { t.run->Stop(); }, RunPhase::Idle,
                   [] { return std::vector<std::string>(); }, "start modes menus"},
        Transition{"ExitDuringARun", StartNormal,
                   [](RunControllerTest& t) {
                     // With no worker counted, Exit's bounded wait has nothing to wait for, and
                     // the run closes without an end marker.
                     RunningThreads = 0;  // the fake workers are gone at once
                     t.run->Exit();
                   },
                   RunPhase::Closing, [] { return BannerAnd({Stamped(runtext::NormalStarted)}); }, ""}),
    [](const testing::TestParamInfo<Transition>& info) { return std::string(info.param.name); });

// ---- Chains

TEST_F(RunControllerTest, EachReportStartsTheNextPassOfItsChainUntilStop) {
  // The normal run starts one pass of each test in its own order, not in the order of the step
  // numbers.
  run->PressStart(RunMode::Normal);
  EXPECT_EQ(started, std::vector<int>({1, 3, 4, 5, 2, 6}));
  EXPECT_EQ(*TestMode(), "Test");
  EXPECT_FALSE(TestHalted);
  EXPECT_EQ(front.state.threads, 6);

  // A report from the test's thread is heard at once: the score shows with two decimals and the
  // chain starts its next pass, so the running count stays at six.
  Report(4, 1234.5);
  EXPECT_EQ(front.scores[4], "1234.50");
  EXPECT_EQ(run->ScoreText(4), "1234.50");
  EXPECT_EQ(started.back(), 4);
  EXPECT_EQ(RunningThreads, 6) << "one pass ended, its successor runs";

  // Served while Stop drains; after Stop no report starts a successor, so exactly one pass more
  // than the first six was started, the one of step 4 above.
  AllReportMeanwhile({1, 2, 3, 4, 5, 6});
  run->Stop();
  EXPECT_TRUE(TestHalted);
  EXPECT_EQ(started.size(), 7u) << "no report after Stop starts a successor";
  // Ending the run resets every score to "0".
  for (int step = 1; step <= 6; ++step) EXPECT_EQ(front.scores[step], "0");
  EXPECT_EQ(*TestMode(), "Test") << "Stop keeps the mode";
}

TEST_F(RunControllerTest, OptionsChooseTheTestsAndTheirChains) {
  // Tests given as {6, 2} still start in the normal order; copies 3 gives three rounds, six passes
  // in all, and heatThreads sets how many heat workers a heat run starts.
  MakeController({.tests = {6, 2}, .copies = 3, .heatThreads = 4});
  run->PressStart(RunMode::Normal);
  EXPECT_EQ(started, std::vector<int>({2, 6, 2, 6, 2, 6})) << "the normal order, one round per chain";
  EXPECT_EQ(front.state.threads, 6);
  Report(2);
  EXPECT_EQ(RunningThreads, 6);
  // Clearing the count stands for every worker gone, so Stop need not wait for reports.
  RunningThreads = 0;
  run->Stop();

  run->PressStart(RunMode::Heat);
  EXPECT_EQ(heatStarted, 4);
  RunningThreads = 0;
  run->Stop();

  started.clear();
  run->PressStart(RunMode::Troubleshoot);
  // Troubleshooting starts the copies of the current step only: three passes of step 2, the first
  // of the normal order.
  EXPECT_EQ(started, std::vector<int>({2, 2, 2}));
  run->Next();
  EXPECT_EQ(*TestMode(), "Troubleshooting, test: 6");
  EXPECT_EQ(front.console.back(), TestOfStep(6).consoleLine);
}

TEST_F(RunControllerTest, TheMemoryTestRunsItsOwnChainsAfterTheSixAndItsScoreIsReset) {
  // With copies 2 the start order is two rounds of 3, MemoryStep and VectorStep, then one more
  // MemoryStep: seven passes, three of them the memory test's, as memoryChains asks.
  MakeController({.tests = {MemoryStep, VectorStep, 3}, .copies = 2, .memoryChains = 3});
  run->PressStart(RunMode::Normal);
  EXPECT_EQ(started, std::vector<int>({3, MemoryStep, VectorStep, 3, MemoryStep, VectorStep, MemoryStep}));
  Report(MemoryStep, 812.5);
  EXPECT_EQ(front.scores[MemoryStep], FormatScore(812.5));
  EXPECT_EQ(started.back(), MemoryStep) << "the report starts the chain's next pass";
  RunningThreads = 0;
  run->Stop();
  // Stop resets the memory test's score like the others'.
  EXPECT_EQ(front.scores[MemoryStep], "0");

  started.clear();
  run->PressStart(RunMode::Troubleshoot);
  // Step 3 comes first in troubleshooting and runs two passes for copies 2; the memory step then
  // runs three passes, its memoryChains count rather than the copies.
  EXPECT_EQ(started, std::vector<int>({3, 3}));
  run->Next();
  EXPECT_EQ(started, std::vector<int>({3, 3, MemoryStep, MemoryStep, MemoryStep}));
  EXPECT_EQ(front.console.back(), TestOfStep(MemoryStep).consoleLine);
}

// A device serves one thread: the graphics card's tests run one chain each, whatever the copies.
TEST_F(RunControllerTest, TheGraphicsCardsTestsRunOneChainEach) {
  MakeController({.tests = {GpuComputeStep, 3, GpuMemoryStep}, .copies = 3});
  run->PressStart(RunMode::Normal);
  // Copies 3 give step 3 three chains, while each graphics card test runs once, so five threads:
  // three plus one plus one.
  EXPECT_EQ(started, std::vector<int>({3, GpuMemoryStep, GpuComputeStep, 3, 3}));
  EXPECT_EQ(front.state.threads, 5);
  RunningThreads = 0;
  run->Stop();
}

TEST_F(RunControllerTest, AControllerGivesBackTheHostItFound) {
  // Made by this fixture's SetUp; a controller registers itself as the current host while it
  // lives.
  TestHost& window = CurrentTestHost();  // this fixture's controller
  {
    FakeFrontEnd other;
    // Made with an empty WorkerFactory and no options; its end, at the close of this block, must
    // put back the host that was current before it.
    RunController second(other, other, {});
    EXPECT_EQ(&CurrentTestHost(), static_cast<TestHost*>(&second));
  }
  EXPECT_EQ(&CurrentTestHost(), &window);
}

TEST_F(RunControllerTest, UnusableOptionsAreRefused) {
  // One unusable value each: no tests, step 0, a step past LastStep, zero copies, negative memory
  // chains, zero heat threads and a negative step time; SetOptions throws for each of them.
  const RunOptions refused[] = {{.tests = {}}, {.tests = {0}}, {.tests = {LastStep + 1}}, {.copies = 0},
                                {.memoryChains = -1}, {.heatThreads = 0}, {.troubleshootStepSeconds = -1}};
  for (const RunOptions& options : refused) EXPECT_THROW(run->SetOptions(options), std::invalid_argument);
}

TEST_F(RunControllerTest, AWorkerThatCannotBeStartedIsCountedOffAndTheErrorGoesOn) {
  // Steps 1 and 3 start; the third start, of step 4, throws a system_error, which PressStart
  // passes on to its caller.
  WorkerFactory failing{[this](int step) -> std::shared_ptr<TThread> {
                          started.push_back(step);
                          if (started.size() == 3) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                          return nullptr;
                        },
                        [] { return std::shared_ptr<TThread>(); }};
  run.reset();
  run = std::make_unique<RunController>(front, front, failing);
  EXPECT_THROW(run->PressStart(RunMode::Normal), std::system_error);
  // The two started passes stay counted and the one that threw is not, so Stop waits only for
  // steps 1 and 3.
  EXPECT_EQ(RunningThreads, 2);
  AllReportMeanwhile({1, 3});
  run->Stop();
  EXPECT_EQ(Phase(), RunPhase::Idle) << "Stop waited only for the two that run";
}

// A thread the system cannot give is an error of the environment: the run halts as on a fault
// report, of that kind, without an exception, and ends once the workers that run have drained,
// its end in the journal.
TEST_F(RunControllerTest, AWorkerThatCannotBeStartedHaltsTheRunAsAnEnvironmentError) {
  // An EnvironmentError from the factory is caught by the controller: PressStart returns normally,
  // and the run halts with a fault of kind Environment naming the module the error carries.
  WorkerFactory failing{[this](int step) -> std::shared_ptr<TThread> {
                          started.push_back(step);
                          if (started.size() == 3) throw EnvironmentError(EAGAIN, "cannot start a thread for TWhetstone", "TWhetstone");
                          return nullptr;
                        },
                        [] { return std::shared_ptr<TThread>(); }};
  run.reset();
  run = std::make_unique<RunController>(front, front, failing);
  const TempDir journalDir;
  const std::string path = (journalDir.path() / "journal.jsonl").string();
  TJournal journal(path);
  // A journal keeper listening to the run; its JSON provider gives an empty object, so the journal
  // holds only what the controller tells it.
  TRunJournal keeper(journal, [] { return nlohmann::json::object(); }, "6");
  run->AddListener(keeper);
  run->PressStart(RunMode::Normal);
  ASSERT_EQ(front.faults.size(), 1u);
  EXPECT_EQ(front.faults[0].kind, RunFaultKind::Environment);
  EXPECT_EQ(front.faults[0].moduleName, "TWhetstone");
  // An environment error closes with this line, not with the "unstable" line of a worker fault.
  EXPECT_EQ(front.console.back(), "Testing Stopped.");
  EXPECT_EQ(RunningThreads, 2) << "the two that run";
  EXPECT_EQ(Phase(), RunPhase::Halted);
  AllReportMeanwhile({1, 3});
  // Once the queued reports count off the two running passes, the heartbeat finds none left and
  // ends the run, which the journal records as ended with the environment-error result rather than
  // as interrupted.
  run->Tick();
  EXPECT_EQ(Phase(), RunPhase::Idle);
  EXPECT_FALSE(FindInterruptedRun(path));
  EXPECT_NE(ReadFileBytes(path).find(R"("result":"environment-error")"), std::string::npos) << ReadFileBytes(path);
}

// ---- Troubleshooting

TEST_F(RunControllerTest, TheThreadCountShowsBothStepsUntilThePreviousOneReports) {
  // With the default options each troubleshooting step runs a single pass.
  run->PressStart(RunMode::Troubleshoot);
  EXPECT_EQ(front.state.threads, 1);
  run->Next();
  EXPECT_EQ(front.state.threads, 2) << "step 1's last pass still runs";
  // Step 1 was left behind by Next: its report counts it off and starts nothing.
  Report(1);
  EXPECT_EQ(front.state.threads, 1);
  EXPECT_EQ(started, std::vector<int>({1, 2})) << "the step left behind starts no successor";
  Report(2);
  EXPECT_EQ(front.state.threads, 1) << "step 2 chains";
  EXPECT_EQ(started, std::vector<int>({1, 2, 2}));
}

// Each Next queues the report of the step it leaves; a later serving of events lets that pass end
// without a successor, so the steps left behind do not pile up.
TEST_F(RunControllerTest, TheLastNextEndsTheSequenceIdleWithTheModeCleared) {
  run->PressStart(RunMode::Troubleshoot);
  for (int step = 2; step <= 6; ++step) {
    front.meanwhile.push_back([step] { Report(step - 1); });
    run->Next();
  }
  AllReportMeanwhile({6});
  // A Next past the last step ends the sequence: its drain serves step 6's queued report, then the
  // run is idle, the mode string is empty and the end marker is written.
  run->Next();
  EXPECT_EQ(Phase(), RunPhase::Idle);
  EXPECT_EQ(*TestMode(), "");
  EXPECT_EQ(Console().back(), Stamped(runtext::TroubleshootingEnded));
  EXPECT_EQ(Allowed(front.state), "start modes menus");
}

TEST_F(RunControllerTest, TimedStepsMoveOnAtTheHeartbeat) {
  // Each troubleshooting step lasts one second; clockSeconds stays at 0 here, so the waits below
  // sleep in real time.
  MakeController({.tests = {3, 5}, .troubleshootStepSeconds = 1});
  run->PressStart(RunMode::Troubleshoot);
  run->Tick();
  EXPECT_EQ(front.state.step, 3) << "the step has not had its second yet";
  // A pass of step 3 has reported, so the step may move on once its second has gone.
  Report(3);
  platform::Sleep(1100);
  run->Tick();
  EXPECT_EQ(front.state.step, 5);
  Report(3);  // the last pass of the step left behind
  Report(5);
  platform::Sleep(1100);
  // Step 5's pass reports once the end of the sequence drains it.
  front.meanwhile.push_back([this] { AllReportMeanwhile({5}); });
  run->Tick();
  EXPECT_EQ(Phase(), RunPhase::Idle);
  EXPECT_EQ(Console().back(), Stamped(runtext::TroubleshootingEnded));
}

// A timed step that ran its time without a single pass is a finding: the sequence ends there.
TEST_F(RunControllerTest, ATimedStepWithoutAPassIsAHungWorker) {
  // Step 3 gets its one second and no report, so the next heartbeat halts the run instead of
  // moving to step 5.
  MakeController({.tests = {3, 5}, .troubleshootStepSeconds = 1});
  run->PressStart(RunMode::Troubleshoot);
  platform::Sleep(1100);
  run->Tick();
  EXPECT_EQ(Phase(), RunPhase::Halted);
  ASSERT_EQ(front.faults.size(), 1u);
  EXPECT_EQ(front.faults[0].kind, RunFaultKind::Hung);
  // The hung fault names step 3's module and gives the step's time in its text.
  EXPECT_EQ(front.faults[0].moduleName, "TQuickSort");
  EXPECT_EQ(front.faults[0].errorText, "no pass in its step of 1 s");
  // Counting off the one pass that still runs ends the halted run at once, without a Tick.
  Report(3);
  EXPECT_EQ(Phase(), RunPhase::Idle);
}

// ---- Faults: in every mode and at every troubleshooting step, a worker fault and a timing
// fault each give one block, keep Start disabled while the workers drain, and end idle.

struct FaultPlace {
  RunMode mode;
  // Zero outside troubleshooting, so the loop that walks the steps does not run; at step n the run
  // reached it through n - 1 reports and Nexts.
  int step;  // troubleshooting step where the fault comes; 0 outside troubleshooting
  RunFaultKind kind;
};

// Builds a unique gtest name from the place: a Normal worker fault gives "NormalWorkerFault",
// troubleshooting step 4 with a timing fault gives "Step4TimingFault".
std::string Name(const FaultPlace& p) {
  const std::string where = p.mode == RunMode::Normal ? "Normal"
                            : p.mode == RunMode::Heat ? "Heat"
                                                      : "Step" + std::to_string(p.step);
  return where + (p.kind == RunFaultKind::Worker ? "WorkerFault" : "TimingFault");
}

class FaultEverywhere : public RunControllerTest, public testing::WithParamInterface<FaultPlace> {};

TEST_P(FaultEverywhere, GivesOneBlockAndEndsIdleOnceDrained) {
  const FaultPlace& p = GetParam();
  run->PressStart(p.mode);
  // Each step reports before Next, so the step left behind has no pass waiting to be counted off
  // later.
  for (int step = 2; step <= p.step; ++step) {
    Report(step - 1);
    run->Next();
  }
  // Kept only for the message of a failed check below.
  const std::int32_t running = RunningThreads;

  if (p.kind == RunFaultKind::Worker) {
    // A second fault while the first halts testing must neither add a block nor a second told
    // fault.
    ReportFault("TPrime", "Exception");
    ReportFault("TCache", "Exception");  // a second fault while the first halts testing
  } else {
    // Setting the clock behind the run's start makes every evaluation of the elapsed time an
    // anomaly; enough of them in a row reach the watchdog's fault.
    clockSeconds = -3630;  // an hour back
    for (int evaluation = 0; evaluation < 25; ++evaluation) (void)run->ElapsedText();
  }
  ASSERT_EQ(front.faults.size(), 1u);
  EXPECT_EQ(front.faults[0].kind, p.kind);
  EXPECT_EQ(Phase(), RunPhase::Halted);
  EXPECT_TRUE(TestHalted);
  EXPECT_EQ(Allowed(front.state), "") << "nothing but Exit while the workers drain";

  // Start is ignored while the workers drain, and the heartbeat does not end the run while any
  // worker counts.
  run->PressStart(p.mode);
  run->Tick();
  EXPECT_EQ(Phase(), RunPhase::Halted) << "Start waits for the drain";
  RunningThreads = 1;  // all but one worker have gone
  run->Tick();
  EXPECT_EQ(Phase(), RunPhase::Halted);
  if (p.mode == RunMode::Heat) HeatWorkerLeaves();
  else Report(p.mode == RunMode::Normal ? 6 : p.step);
  run->Tick();  // heat workers leave without a report: the heartbeat sees them gone

  EXPECT_EQ(Phase(), RunPhase::Idle) << "was " << running << " threads";
  EXPECT_EQ(Allowed(front.state), "start modes menus");
  const std::vector<std::string> console = front.console;
  // Exactly one block, however many faults came, and no end marker of any mode: a halted run ends
  // without one.
  const auto blocks = std::count_if(console.begin(), console.end(), [](const std::string& line) {
    return line.starts_with("Error message recieved from module");
  });
  EXPECT_EQ(blocks, 1);
  for (const char* end : {runtext::NormalEnded, runtext::HeatEnded, runtext::TroubleshootingEnded})
    EXPECT_EQ(std::count_if(console.begin(), console.end(), [end](const std::string& l) { return l.starts_with(end); }), 0);
  for (int step = 1; step <= 6; ++step) EXPECT_EQ(run->ScoreText(step), "0");
}

// Two kinds in each of Normal, Heat and the six troubleshooting steps: sixteen cases.
std::vector<FaultPlace> AllFaultPlaces() {
  std::vector<FaultPlace> places;
  for (const RunFaultKind kind : {RunFaultKind::Worker, RunFaultKind::Timing}) {
    places.push_back({RunMode::Normal, 0, kind});
    places.push_back({RunMode::Heat, 0, kind});
    for (int step = 1; step <= 6; ++step) places.push_back({RunMode::Troubleshoot, step, kind});
  }
  return places;
}

INSTANTIATE_TEST_SUITE_P(ModesAndSteps, FaultEverywhere, testing::ValuesIn(AllFaultPlaces()),
                         [](const testing::TestParamInfo<FaultPlace>& info) { return Name(info.param); });

TEST_F(RunControllerTest, AWrongResultIsAWorkerFaultThatSaysWhatWasExpectedAndWhatCame) {
  run->PressStart(RunMode::Normal);
  // The fixture has no replay, so the wrong result is told at once, unconfirmed.
  ReportFault("TPrime", "prime flags checksum: expected 0x01, found 0x03", FaultKind::WrongResult);
  ASSERT_EQ(front.faults.size(), 1u);
  EXPECT_EQ(front.faults[0].kind, RunFaultKind::WrongResult);
  EXPECT_EQ(front.faults[0].errorText, "Wrong result: prime flags checksum: expected 0x01, found 0x03");
  const std::vector<std::string> block = runtext::FaultBlock("TPrime", "prime flags checksum: expected 0x01, found 0x03",
                                                             FaultKind::WrongResult);
  // std::search looks for the whole block as one contiguous run of console lines, so its lines
  // must appear together and in order.
  EXPECT_TRUE(std::search(front.console.begin(), front.console.end(), block.begin(), block.end()) != front.console.end());
  EXPECT_EQ(Phase(), RunPhase::Halted);
  EXPECT_FALSE(front.state.certificateAllowed);
}

// A wrong result of a test that replays a pass, posted from made-up CPU 3: told once the
// replays (wrong where the seam injects a wrong result) are over, with their confirmation, whose
// line follows the block. Until then the run stays halted and Stop ends the replays.
class ConfirmedWrongResult : public RunControllerTest {
 protected:
  // Every fault is posted as if from made-up CPU 3; TearDown puts both the CPU source and the
  // replay pinning back before the base TearDown, so later tests see neither.
  void SetUp() override {
    RunControllerTest::SetUp();
    workers::SetFaultCpuSource([] { return 3; });
  }
  void TearDown() override {
    workers::SetFaultCpuSource(nullptr);
    run::SetReplayPinning({});
    RunControllerTest::TearDown();
  }

  // The factory takes its copy of replayTest when the controller is made, so the replay is set
  // before MakeController.
  void StartAndFault(std::function<bool(int step, std::uint64_t seed)> replay) {
    replayTest = std::move(replay);
    MakeController({});
    run->PressStart(RunMode::Normal);
    ReportFault("TPrime", "prime flags checksum: expected 0x01, found 0x03", FaultKind::WrongResult);
  }
  // Serves events 100 ms at a time until a fault is told; the reference stays valid only while no
  // further fault is pushed.
  const RunFault& Told() {
    while (front.faults.empty()) run->ServeFor(std::chrono::milliseconds(100));
    return front.faults.front();
  }
};

TEST_F(ConfirmedWrongResult, IsToldWithItsConfirmationOnceTheReplaysAreOver) {
  run::SetReplayPinning(madeup::Cpus([](int cpu) { return cpu == 3; }));
  // The replay of step 6 is wrong only when workers::TakeInjectedFlip returns a flip other than
  // zero; the triage expected below calls this core the failing one, with three wrong replays.
  StartAndFault([](int step, std::uint64_t) { return step == 6 && workers::TakeInjectedFlip() != 0; });
  // While the replays run nothing is told, the run is halted, and Stop is the only command.
  EXPECT_TRUE(front.faults.empty());
  EXPECT_EQ(Phase(), RunPhase::Halted);
  EXPECT_EQ(Allowed(front.state), "stop");
  const RunFault& fault = Told();
  ASSERT_TRUE(fault.triage);
  EXPECT_EQ(fault.triage->classification, sweep::Classification::ThisCore);
  EXPECT_EQ(fault.triage->failing.wrong, 3);
  EXPECT_EQ(fault.errorText, "Wrong result: prime flags checksum: expected 0x01, found 0x03");
  ASSERT_GE(front.console.size(), 2u);
  // The block's last line comes just before the triage's line, which is therefore the console's
  // last.
  EXPECT_EQ(front.console.end()[-2], platform::FaultBlock::Unstable);
  EXPECT_EQ(front.console.back(), runtext::TriageLine(*fault.triage));
  EXPECT_TRUE(front.console.back().starts_with(runtext::TriageCaptions[0])) << front.console.back();
  EXPECT_EQ(Allowed(front.state), "");
}

TEST_F(ConfirmedWrongResult, StopEndsTheReplaysAtOnceAndTheLineSaysSo) {
  // Static so that the lambda needs no capture; each replay spins until released, so the replays
  // are still running when Stop is called.
  static std::atomic<bool> release{false};
  run::SetReplayPinning(madeup::Cpus());
  StartAndFault([](int, std::uint64_t) {
    while (!release.load()) std::this_thread::yield();
    return true;
  });
  run->Stop();
  const RunFault& fault = Told();
  // Released only after the fault is told, so the triage could not have ended except by Stop; the
  // release then lets the waiting replays return.
  release = true;
  ASSERT_TRUE(fault.triage);
  EXPECT_TRUE(fault.triage->stopped);
  EXPECT_TRUE(front.console.back().starts_with(runtext::TriageCaptions[4])) << front.console.back();
}

// ---- Certificates

TEST_F(RunControllerTest, OnlyACleanUserStoppedNormalRunAllowsACertificateWithItsTime) {
  run->PressStart(RunMode::Normal);
  // 65.5 seconds after the start, so the tested time reads one minute and five seconds, the half
  // second dropped.
  clockSeconds = 65.5;
  AllReportMeanwhile({1, 3, 4, 5, 2, 6});
  run->Stop();
  EXPECT_TRUE(front.state.certificateAllowed);
  EXPECT_EQ(front.state.testedTime, "1 分, 5 秒");

  // A new run withdraws the certificate of the run before while it goes.
  run->PressStart(RunMode::Heat);
  EXPECT_FALSE(front.state.certificateAllowed) << "not while a run goes";
  clockSeconds = 600;
  RunningThreads = 0;
  run->Stop();
  EXPECT_FALSE(front.state.certificateAllowed) << "a heat run does not qualify";
  EXPECT_EQ(front.state.testedTime, "");

  run->PressStart(RunMode::Normal);
  // The fault, with the workers then counted gone, lets the heartbeat end the run idle, still
  // without a certificate.
  ReportFault("TPrime", "Exception");
  RunningThreads = 0;
  run->Tick();
  EXPECT_EQ(Phase(), RunPhase::Idle);
  EXPECT_FALSE(front.state.certificateAllowed) << "a run that faulted does not qualify";

  run->PressStart(RunMode::Normal);
  // Behind the start, so the drain's evaluation of the elapsed time is an anomaly and leaves the
  // watchdog's count above zero.
  clockSeconds = -3630;
  RunningThreads = 0;
  run->Stop();  // its drain sees the clock behind the start
  EXPECT_GT(run->WatchdogRun(), 0);
  EXPECT_FALSE(front.state.certificateAllowed) << "a run with a timing anomaly does not qualify";
}

// The drives the run could not write are told as it ends; a run that wrote none at all tested
// nothing on the drives: an error of the environment that allows no certificate.
TEST_F(RunControllerTest, DrivesNotWrittenAreToldAndNoneWrittenIsAnEnvironmentError) {
  run->PressStart(RunMode::Normal);
  // Drive c was written and d was not, for lack of space; a drive left unwritten is told but is no
  // finding while another was written.
  workers::CountDriveWritten('c');
  workers::CountDriveNotWritten('d', ENOSPC);
  RunningThreads = 0;
  run->Stop();
  EXPECT_EQ(front.drivesNotWritten, std::vector<char>{'d'});
  EXPECT_TRUE(front.faults.empty());
  EXPECT_TRUE(front.state.certificateAllowed) << "a drive not written is no finding";

  front.drivesNotWritten.clear();
  run->PressStart(RunMode::Normal);
  // No drive written at all: told as an environment fault of TPeripherals, with the run still
  // ending idle.
  workers::CountDriveNotWritten('c', EFBIG);
  workers::CountDriveNotWritten('d', ENOSPC);
  RunningThreads = 0;
  run->Stop();
  EXPECT_EQ(front.drivesNotWritten, (std::vector<char>{'c', 'd'}));
  ASSERT_EQ(front.faults.size(), 1u);
  EXPECT_EQ(front.faults[0].kind, RunFaultKind::Environment);
  EXPECT_EQ(front.faults[0].moduleName, "TPeripherals");
  EXPECT_FALSE(front.state.certificateAllowed);
  EXPECT_EQ(Phase(), RunPhase::Idle);
}

// A timing fault that the drain of Stop finds denies the certificate, even when the clock is sane
// again by the drain's last check (the watchdog's count is then back to 0).
TEST_F(RunControllerTest, ATimingFaultDuringStopsDrainDeniesTheCertificateThoughTheClockRecovers) {
  run->PressStart(RunMode::Normal);
  // Thirty seconds behind the start; each Tick adds one anomaly to the run, and the loop stops one
  // short of the watchdog's fault.
  clockSeconds = -30;  // just behind the start: every evaluation is an anomaly
  while (run->WatchdogRun() < TimingWatchdog::FaultRun - 1) run->Tick();
  ASSERT_TRUE(front.faults.empty());
  RunningThreads = 1;
  // The first serving of the drain queues the second, which the timing fault's block serves: the
  // clock is sane again and the last worker leaves.
  front.meanwhile.push_back([this] {
    front.meanwhile.push_back([this] {
      clockSeconds = 65.5;
      RunningThreads = 0;
    });
  });
  run->Stop();
  EXPECT_EQ(Phase(), RunPhase::Idle);
  ASSERT_EQ(front.faults.size(), 1u);
  EXPECT_EQ(front.faults[0].kind, RunFaultKind::Timing);
  // The count returned to zero at the sane reading, yet the fault already told keeps the
  // certificate denied.
  EXPECT_EQ(run->WatchdogRun(), 0) << "the clock was sane at the drain's last check";
  EXPECT_FALSE(front.state.certificateAllowed);
  EXPECT_EQ(front.state.testedTime, "");
}

// Each run starts with a fresh watchdog: anomalies of the run before do not count toward the
// next run's fault.
TEST_F(RunControllerTest, ANewRunDoesNotInheritTheWatchdogsCount) {
  run->PressStart(RunMode::Normal);
  clockSeconds = -3630;  // behind the start: every evaluation is an anomaly
  while (run->WatchdogRun() < TimingWatchdog::FaultRun - 2) run->Tick();
  RunningThreads = 0;
  run->Stop();  // its last evaluation is the nineteenth anomaly in a row
  ASSERT_EQ(run->WatchdogRun(), TimingWatchdog::FaultRun - 1);
  ASSERT_TRUE(front.faults.empty());

  run->PressStart(RunMode::Normal);
  // The second run started at the clock's -3630, so this puts the clock behind that start as well.
  clockSeconds = -2 * 3630;  // behind this run's start too
  run->Tick();
  // The count starts again from zero for the new run; had it been carried over, this one anomaly
  // would have reached the fault.
  EXPECT_EQ(run->WatchdogRun(), 1);
  EXPECT_TRUE(front.faults.empty());
  EXPECT_EQ(Phase(), RunPhase::Running);
}

// Stop sweeps the workers' leftovers at once, not only the next start.
TEST_F(RunControllerTest, StopSweepsTheTemporaryFilesLeftDuringTheRun) {
  run->PressStart(RunMode::Normal);
  // Leftovers of the name pattern the sweep looks for, one in the program folder and one at the
  // root of drive c.
  const std::string leftovers[] = {platform::ProgramFolder() + "KVT6_Temp_3.tmp",
                                   platform::DriveRoot('c') + "KVT6_Temp_4.tmp"};
  for (const std::string& file : leftovers) platform::WriteWholeFile(file, "left over");
  RunningThreads = 0;
  run->Stop();
  ASSERT_EQ(Phase(), RunPhase::Idle);
  for (const std::string& file : leftovers) EXPECT_FALSE(platform::FileExists(file)) << file;
}

// ---- Exit

// A worker thread that holds a temporary file until it is let go.
class FileHolder : public TThread {
 public:
  // Holds a reference to the flag, so the flag must outlive the thread.
  FileHolder(std::string file, std::atomic<bool>& letGo) : file_(std::move(file)), letGo_(letGo) {}
  const char* ClassName() const override { return "FileHolder"; }

 protected:
  // Writes the file, polls the flag every millisecond, then deletes the file; Exit's sweep may
  // have removed it first.
  void Execute() override {
    platform::WriteWholeFile(file_, "held");
    while (!letGo_) platform::Sleep(1);
    (void)platform::DeleteFileA(file_);
  }

 private:
  std::string file_;
  std::atomic<bool>& letGo_;
};

// Exit serves the front end's events while it waits, so the queued call lets the worker go during
// that wait and the worker deletes its own file.
TEST_F(RunControllerTest, ExitLetsTheWorkersFinishTheirFileWorkThenSweeps) {
  std::atomic<bool> letGo = false;
  const std::string held = platform::ProgramFolder() + "KVT6_Temp_8.tmp";
  (void)TThread::Create<FileHolder>(held, letGo);
  ASSERT_EQ(LiveWorkerThreads(), 1);
  // The worker finishes while Exit serves the front end's events.
  front.meanwhile.push_back([&] { letGo = true; });
  run->Exit();
  EXPECT_EQ(LiveWorkerThreads(), 0) << "Exit waited for the worker";
  EXPECT_FALSE(platform::FileExists(held));
}

TEST_F(RunControllerTest, ExitWaitsAtMostItsBoundForAWorkerThatStaysAndSweepsItsFile) {
  std::atomic<bool> letGo = false;
  const std::string held = platform::DriveRoot('c') + "KVT6_Temp_9.tmp";
  (void)TThread::Create<FileHolder>(held, letGo);
  ASSERT_EQ(LiveWorkerThreads(), 1);
  while (!platform::FileExists(held)) platform::Sleep(1);
  const std::uint32_t before = platform::GetTickCount();
  run->Exit();
  const std::uint32_t waited = platform::GetTickCount() - before;
  // The worker never lets go, so Exit waits its whole bound, and less than twice the bound.
  EXPECT_GE(waited, RunController::ExitWaitMilliseconds);
  EXPECT_LT(waited, 2 * RunController::ExitWaitMilliseconds);
  EXPECT_FALSE(platform::FileExists(held)) << "swept";
  // The thread is released and awaited so that it does not outlive the test.
  letGo = true;
  EXPECT_TRUE(WaitForWorkerThreads(std::chrono::seconds(30)));
}

TEST_F(RunControllerTest, ExitWaitsBoundedForTheWorkersAndSweeps) {
  const std::string leftover = platform::ProgramFolder() + "KVT6_Temp_7.tmp";
  platform::WriteWholeFile(leftover, "x");
  run->PressStart(RunMode::Normal);
  // Fake workers start no threads, so Exit finds none to wait for and returns well before its
  // bound.
  ASSERT_EQ(LiveWorkerThreads(), 0) << "fake workers have no threads";
  const std::uint32_t before = platform::GetTickCount();
  run->Exit();
  EXPECT_LT(platform::GetTickCount() - before, RunController::ExitWaitMilliseconds);
  EXPECT_EQ(Phase(), RunPhase::Closing);
  EXPECT_TRUE(TestHalted);
  EXPECT_FALSE(platform::FileExists(leftover));
}

}  // namespace

namespace {

// ---- The real workers on a thread without an event loop, as a command line runs them

class Recorder : public RunListener {
 public:
  std::map<int, std::string> scores;
  std::map<int, int> reports;  // scores other than the reset to "0"
  std::vector<RunFault> faults;
  RunSnapshot state;
  void ScoreChanged(int step, const std::string& text, double) override {
    scores[step] = text;
    // The reset of every score at a run's end sends "0"; it is not counted as a report.
    if (text != "0") ++reports[step];
  }
  void StateChanged(const RunSnapshot& snapshot) override { state = snapshot; }
  void FaultReported(const RunFault& fault) override { faults.push_back(fault); }
  // True only when each of steps 1 to 6 has a score other than "0"; a step never heard from counts
  // as not reported.
  bool EveryTestReported() const {
    for (int step = 1; step <= 6; ++step) {
      const auto score = scores.find(step);
      if (score == scores.end() || score->second == "0") return false;
    }
    return true;
  }
};

TEST(RunWithoutAWindow, RealWorkersChainUntilStopAndLeaveNoFile) {
  TempDir dir;
  // Aims drives and the program folder at this temporary directory, so the real workers' files can
  // be looked for after the run.
  AimDrivesAt(dir);
  platform::OverrideProgramFolder(dir.Sub("program").string());
  // No window's event loop: the worker events are served only by ServeFor.
  ReportsOnlyThread thread;
  Recorder recorder;
  {
    RunController run(thread, recorder);
    run.PressStart(RunMode::Normal);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    // Serves for 900 ms and then beats, as the command-line loop does, until every test has
    // reported or two minutes have passed.
    while (!recorder.EveryTestReported() && std::chrono::steady_clock::now() < deadline) {
      run.ServeFor(std::chrono::milliseconds(900));
      run.Tick();
    }
    EXPECT_TRUE(recorder.EveryTestReported());
    run.Stop();
    EXPECT_EQ(recorder.state.phase, RunPhase::Idle);
    EXPECT_TRUE(recorder.state.certificateAllowed);
    // The count may drop below zero, so the check allows any value up to zero.
    EXPECT_LE(RunningThreads, 0);
  }
  // Only after the threads have gone are the files final; any temporary file left under the
  // directory fails the test.
  EXPECT_TRUE(WaitForWorkerThreads(std::chrono::seconds(60)));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_FALSE(entry.path().filename().string().starts_with("KVT6_Temp_")) << entry.path();
  platform::OverrideProgramFolder("");
}

// Runs until until() holds (at most two minutes), serving the workers as kvstress does.
void RunUntil(RunController& run, const std::function<bool()>& until) {
  // The two-minute bound keeps a run that never meets until() from blocking the suite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!until() && std::chrono::steady_clock::now() < deadline) {
    run.ServeFor(std::chrono::milliseconds(100));
    run.Tick();
  }
}

TEST(RunWithoutAWindow, MemoryAndVectorPassesChainWithTheSetupTheFrontEndChose) {
  // If only one CPU is allowed, resize repeats it, so the working set always has two CPUs.
  std::vector<int> cpus = platform::AllowedCpus();
  cpus.resize(2, cpus.front());
  auto set = std::make_shared<MemoryWorkingSet>(4 * memtest::MiB, cpus, false);
  ReportsOnlyThread thread;
  Recorder recorder;
  {
    // Two memory chains over the shared working set, with the scalar vector kernel; the three
    // values given to RealWorkers are the setup the front end chose.
    RunController run(thread, recorder, RealWorkers({set, vectest::Isa::Scalar, false}),
                      {.tests = {MemoryStep, VectorStep}, .memoryChains = 2});
    run.PressStart(RunMode::Normal);
    // Waits for four memory reports and two vector reports, counting only real scores, not resets.
    RunUntil(run, [&] { return recorder.reports[MemoryStep] >= 4 && recorder.reports[VectorStep] >= 2; });
    run.Stop();
    EXPECT_GE(recorder.reports[MemoryStep], 4);
    EXPECT_GE(recorder.reports[VectorStep], 2);
    EXPECT_TRUE(recorder.faults.empty());
    EXPECT_EQ(recorder.state.phase, RunPhase::Idle);
  }
  // Four passes over two blocks: each block was checked after the other chain wrote it.
  EXPECT_GE(set->BytesMoved(), 4 * 11 * 2 * memtest::MiB);
  // No block read back differed from what the other chain had written.
  EXPECT_EQ(set->Errors(), 0u);
  EXPECT_TRUE(WaitForWorkerThreads(std::chrono::seconds(60)));
}

TEST(RunWithoutAWindow, TheHeatLoadCanBeTheVectorKernel) {
  ReportsOnlyThread thread;
  Recorder recorder;
  RunController run(thread, recorder, RealWorkers({nullptr, vectest::Isa::Scalar, true}), {.heatThreads = 1});
  // Read before the start, so any growth of the counter comes from this heat run's kernel.
  const std::uint64_t before = TVector::FusedMultiplyAdds();
  run.PressStart(RunMode::Heat);
  RunUntil(run, [&] { return TVector::FusedMultiplyAdds() > before; });
  run.Stop();
  EXPECT_GT(TVector::FusedMultiplyAdds(), before);
  EXPECT_EQ(recorder.state.phase, RunPhase::Idle);
  // The heat thread is awaited so that it does not run into the next test.
  EXPECT_TRUE(WaitForWorkerThreads(std::chrono::seconds(60)));
}

}  // namespace
