// The journal's last record, written by the handler of a fatal POSIX signal; the runs of
// processes that still run and of those that are gone.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/platform/Faults.h"
#include "core/platform/Process.h"
#include "core/run/Journal.h"
#include "support/TempDir.h"

#include "JournalRecords.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The handler's record: written without allocation, it must still be one valid JSON line that
// names the signal and keeps the latest progress.
TEST(Journal, FatalSignalLeavesALastRecord) {
  TempDir dir;
  const fs::path file = dir.path() / "journal.jsonl";
  EXPECT_EXIT(
      {
        platform::InstallFaultHandlers();
        TJournal journal(file.string());
        journal.Start("normal", "6.0.0.154", kMachine);
        journal.Progress(ProgressAt(30, 300));
        raise(SIGSEGV);
      },
      testing::KilledBySignal(SIGSEGV), "");
  const std::vector<json> records = Lines(file);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[2]["type"], "fatal");
  EXPECT_EQ(records[2]["signal"], "SIGSEGV");
  EXPECT_EQ(records[2]["run"], records[0]["run"]);
  const auto interrupted = FindInterruptedRun(file.string());
  ASSERT_TRUE(interrupted);
  EXPECT_EQ(interrupted->lastType, "fatal");
  EXPECT_EQ(interrupted->elapsedSeconds, 30);
  EXPECT_EQ(interrupted->tests.at(0).score, 300.0);
}

// Only a run whose process is gone was interrupted: one whose process (the same id, started at the
// same time) still runs is going on beside the caller. The process here is this test's parent, or
// a child that has ended.
TEST(Journal, OnlyARunWhoseProcessIsGoneWasInterrupted) {
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  const int parent = int(getppid());
  const struct {
    const char* what;
    json process;
    bool interrupted;
  } cases[] = {
      {"its process runs", {{"id", parent}, {"start", platform::ProcessStartMark(parent)}}, false},
      {"its id was taken by a later process", {{"id", parent}, {"start", "another boot/12"}}, true},
      {"its process ended", {{"id", int(ended)}, {"start", "a boot/12"}}, true},
      {"a garbled process", {{"id", "one"}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path file = dir.path() / "journal.jsonl";
    json start = {{"type", "start"}, {"time", "2026-12-01T10:00:00Z"}, {"run", "r1"}, {"mode", "normal"}};
    start["process"] = c.process;
    std::ofstream(file) << start.dump() << '\n';
    EXPECT_EQ(FindInterruptedRun(file.string()).has_value(), c.interrupted);
  }
}

}  // namespace
