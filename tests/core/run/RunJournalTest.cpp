// The journal keeper of the run controller: which controller events become which records.

#include "core/run/RunJournal.h"

#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

class RunJournalTest : public testing::Test {
 protected:
  std::vector<json> Records() const {
    std::vector<json> records;
    std::istringstream lines(ReadFileBytes(path));
    for (std::string line; std::getline(lines, line);) records.push_back(json::parse(line));
    return records;
  }

  void Phase(RunPhase phase, RunMode mode = RunMode::Normal) {
    RunSnapshot snapshot;
    snapshot.phase = phase;
    snapshot.mode = mode;
    keeper.StateChanged(snapshot);
  }

  TempDir dir;
  std::string path = (dir.path() / "journal.jsonl").string();
  TJournal journal{path};
  std::chrono::steady_clock::time_point now{};
  TRunJournal keeper{journal, [] { return json{{"host", "box"}}; }, "6.0.0.154", [this] { return now; }};
};

TEST_F(RunJournalTest, NormalRunWithAFault) {
  Phase(RunPhase::Idle);  // the controller's first snapshot: no run
  EXPECT_TRUE(Records().empty());
  Phase(RunPhase::Starting);
  keeper.ScoreChanged(3, "9.00", 9.0);  // not yet running: not a pass of this run
  Phase(RunPhase::Running);
  keeper.ScoreChanged(3, "12.50", 12.5);
  keeper.ScoreChanged(3, "13,25", 13.25);  // a decimal comma of the user's locale: the value counts
  keeper.ScoreChanged(6, "7.00", 7.0);
  now += 9s;
  Phase(RunPhase::Running);  // a heartbeat before 10 s: no progress record
  now += 1s;
  Phase(RunPhase::Running);
  keeper.FaultReported({RunFaultKind::Worker, "TPrime", "Exception"});
  Phase(RunPhase::Halted);
  keeper.ScoreChanged(3, "0", 0);  // the reset at the end of a run is no pass
  now += 2s;
  Phase(RunPhase::Idle);

  const std::vector<json> records = Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0]["type"], "start");
  EXPECT_EQ(records[0]["mode"], "normal");
  EXPECT_EQ(records[0]["machine"]["host"], "box");
  EXPECT_EQ(records[1]["type"], "progress");
  EXPECT_EQ(records[1]["elapsed"], 10.0);
  EXPECT_EQ(records[1]["tests"], json::parse(R"([{"name":"quicksort","passes":2,"score":13.25,"median":12.875},
                                                 {"name":"prime","passes":1,"score":7.0,"median":7.0}])"));
  EXPECT_EQ(records[2]["type"], "fault");
  EXPECT_EQ(records[2]["module"], "TPrime");
  EXPECT_EQ(records[3]["type"], "end");
  EXPECT_EQ(records[3]["result"], "fault");
  EXPECT_EQ(records[3]["elapsed"], 12.0);
  EXPECT_EQ(records[3]["tests"][0]["passes"], 2);
}

// The sensors as the controller gives them at each record: the latest sample in the progress
// and fault records, the run's summary in the end record. Without a source no record has any.
TEST_F(RunJournalTest, RecordsCarryTheSensors) {
  json sensors = {{"temperature", 71.0}, {"clock_mhz", {{"min", 800}, {"max", 3400}, {"mean", 2425}}}};
  keeper.SetSensors([&sensors] { return sensors; });
  Phase(RunPhase::Running);
  now += 10s;
  Phase(RunPhase::Running);
  sensors["temperature"] = 88.5;
  keeper.FaultReported({RunFaultKind::Worker, "TPrime", "Exception"});
  sensors = {{"available", true}, {"temperature", {{"min", 71.0}, {"max", 88.5}, {"mean", 79.8}}}};
  Phase(RunPhase::Idle);

  const std::vector<json> records = Records();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_FALSE(records[0].contains("sensors")) << "the start record tells of the machine, not of the run";
  EXPECT_EQ(records[1]["sensors"]["temperature"], 71.0);
  EXPECT_EQ(records[1]["sensors"]["clock_mhz"]["max"], 3400);
  EXPECT_EQ(records[2]["sensors"]["temperature"], 88.5);
  EXPECT_EQ(records[3]["sensors"]["temperature"]["max"], 88.5);

  keeper.SetSensors({});
  Phase(RunPhase::Running);
  now += 10s;
  Phase(RunPhase::Running);
  EXPECT_FALSE(Records().back().contains("sensors"));
}

TEST_F(RunJournalTest, EndsOfRunsWithoutAFault) {
  const struct {
    RunMode mode;
    RunPhase end;
    const char* result;
  } cases[] = {{RunMode::Heat, RunPhase::Idle, "stopped"},
               {RunMode::Troubleshoot, RunPhase::Idle, "stopped"},
               {RunMode::Normal, RunPhase::Closing, "exit"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    Phase(RunPhase::Starting, c.mode);
    Phase(c.mode == RunMode::Troubleshoot ? RunPhase::Troubleshooting : RunPhase::Running, c.mode);
    Phase(RunPhase::Stopping, c.mode);
    Phase(c.end, c.mode);
    const std::vector<json> records = Records();
    ASSERT_GE(records.size(), 2u);
    EXPECT_EQ(records[records.size() - 2]["mode"], RunModeName(c.mode));
    EXPECT_EQ(records.back()["result"], c.result);
  }
  EXPECT_FALSE(FindInterruptedRun(path));
}

TEST_F(RunJournalTest, EachKindOfFaultGivesItsResult) {
  const struct {
    RunFaultKind kind;
    const char* result;
  } cases[] = {{RunFaultKind::Timing, "timing-error"},
               {RunFaultKind::Environment, "environment-error"},  // never the machine's fault
               {RunFaultKind::Worker, "fault"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    Phase(RunPhase::Starting);
    Phase(RunPhase::Running);
    keeper.FaultReported({c.kind, "TCache", "File exists: /c/KVT6_Temp_1_2_3.tmp"});
    Phase(RunPhase::Halted);
    Phase(RunPhase::Idle);
    EXPECT_EQ(Records().back()["result"], c.result);
  }
}

// A run that the program leaves while it goes (an error of its own ends the program) has its
// end record all the same: no later start calls it a crash, and its result is "error" (never
// "stopped") unless a fault gave it one.
TEST_F(RunJournalTest, AKeeperThatGoesDuringARunEndsIt) {
  const struct {
    std::optional<RunFault> fault;
    const char* result;
  } cases[] = {{std::nullopt, "error"},
               {RunFault{RunFaultKind::Environment, "TQuickSort", "Resource temporarily unavailable"},
                "environment-error"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    {
      TRunJournal leaving{journal, [] { return json::object(); }, "6.0.0.154", [this] { return now; }};
      RunSnapshot running;
      running.phase = RunPhase::Running;
      leaving.StateChanged(running);
      if (c.fault) leaving.FaultReported(*c.fault);
    }
    EXPECT_EQ(Records().back()["type"], "end");
    EXPECT_EQ(Records().back()["result"], c.result);
    EXPECT_FALSE(FindInterruptedRun(path));
  }
}

// The notice of a run that did not end comes once: telling of it ends that run in the journal.
TEST_F(RunJournalTest, ARunThatDidNotEndIsToldOnce) {
  Phase(RunPhase::Running);
  keeper.ScoreChanged(6, "7.00", 7.0);
  now += 10s;
  Phase(RunPhase::Running);  // then the power goes
  const auto interrupted = FindInterruptedRun(path);
  ASSERT_TRUE(interrupted);
  TJournal nextStart{path};
  nextStart.EndInterrupted(*interrupted);
  EXPECT_FALSE(FindInterruptedRun(path)) << "told again at the next start";
  const json end = Records().back();
  EXPECT_EQ(end["type"], "end");
  EXPECT_EQ(end["result"], "did-not-end");
  EXPECT_EQ(end["run"], Records().front()["run"]);
  EXPECT_EQ(end["elapsed"], 10.0);
  EXPECT_EQ(end["tests"][0]["name"], "prime");
}

// A front end's journal tells the run that did not end to its user once, then ends it.
TEST_F(RunJournalTest, AFrontEndsJournalTellsARunThatDidNotEndOnce) {
  Phase(RunPhase::Running);
  now += 10s;
  Phase(RunPhase::Running);  // then the power goes
  JournalKeeping nextStart([] { return json::object(); }, "6.0.0.154", {}, path);
  std::vector<InterruptedRun> told;
  const auto tell = [&told](const InterruptedRun& run) { told.push_back(run); };
  nextStart.TellInterruptedRun(tell);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told.front().run, Records().front()["run"]);
  EXPECT_EQ(Records().back()["result"], "did-not-end");
  nextStart.TellInterruptedRun(tell);
  EXPECT_EQ(told.size(), 1u) << "told again";
}

}  // namespace
