// The journal's last record, written by the handler of a fatal POSIX signal.

#include <signal.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/platform/Faults.h"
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

}  // namespace
