// The run journal: its records, the interrupted-run detection against a journal cut at every
// byte, the record a fatal signal leaves, rotation, and a journal that cannot be written.

#include "core/run/Journal.h"

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "core/platform/Faults.h"
#include "core/platform/Files.h"
#include "support/TempDir.h"

#include "JournalRecords.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

void WriteBytes(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// A journal with one whole run: start, two progress records, a fault, the end.
std::string WholeRun(const fs::path& file) {
  TJournal journal(file.string());
  journal.Start("normal", "6.0.0.154", kMachine);
  journal.Progress(ProgressAt(10, 100));
  journal.Progress(ProgressAt(20, 200));
  journal.Fault("TQuickSort", "Exception", 21);
  journal.End("fault", ProgressAt(22, 200));
  return ReadFileBytes(file);
}

TEST(Journal, WritesOneJsonLinePerRecordOfOneRun) {
  TempDir dir;
  const fs::path file = dir.path() / "state" / "journal.jsonl";  // the folder is created
  WholeRun(file);
  const std::vector<json> records = Lines(file);
  ASSERT_EQ(records.size(), 5u);
  const std::vector<std::string> types = {"start", "progress", "progress", "fault", "end"};
  for (std::size_t i = 0; i < records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(records[i]["type"], types[i]);
    EXPECT_EQ(records[i]["run"], records[0]["run"]);
    EXPECT_EQ(records[i]["time"].get<std::string>().size(), 20u);  // 2026-12-13T02:39:46Z
  }
  EXPECT_EQ(records[0]["mode"], "normal");
  EXPECT_EQ(records[0]["machine"], kMachine);
  EXPECT_EQ(records[2]["tests"][0]["score"], 200.0);
  EXPECT_EQ(records[3]["module"], "TQuickSort");
  EXPECT_EQ(records[4]["result"], "fault");
  EXPECT_FALSE(FindInterruptedRun(file.string()));
}

// Whatever part of the end record reached the disk, the run is interrupted unless the whole
// JSON object did; a later run starts on a line of its own after the torn one.
TEST(Journal, JournalCutAtEveryByteOfItsLastRecord) {
  TempDir dir;
  const fs::path file = dir.path() / "journal.jsonl";
  const std::string whole = WholeRun(file);
  const std::size_t lastStart = whole.rfind('\n', whole.size() - 2) + 1;
  for (std::size_t cut = lastStart; cut <= whole.size(); ++cut) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut - lastStart));
    WriteBytes(file, whole.substr(0, cut));
    const auto interrupted = FindInterruptedRun(file.string());
    const bool endRecordWhole = cut >= whole.size() - 1;  // the line break may be missing
    ASSERT_EQ(interrupted.has_value(), !endRecordWhole);
    if (interrupted) {
      EXPECT_EQ(interrupted->lastType, "fault");
      EXPECT_EQ(interrupted->mode, "normal");
      EXPECT_EQ(interrupted->elapsedSeconds, 21);
      ASSERT_EQ(interrupted->tests.size(), 2u);  // the scores of the last progress record
      EXPECT_EQ(interrupted->tests[0].score, 200.0);
    }
    TJournal next(file.string());
    next.Start("heat", "6.0.0.154", kMachine);
    const auto nextRun = FindInterruptedRun(file.string());
    ASSERT_TRUE(nextRun);
    EXPECT_EQ(nextRun->mode, "heat");
    EXPECT_EQ(nextRun->lastType, "start");
  }
}

// A run of an older journal (its start record without its process) that never ended is told even
// behind a later run that did: such a run's process is taken to be gone.
TEST(Journal, ARunThatNeverEndedIsFoundBehindALaterRunThatDid) {
  TempDir dir;
  const fs::path file = dir.path() / "journal.jsonl";
  WriteBytes(file, R"({"type":"start","time":"2026-12-01T10:00:00Z","run":"old","mode":"heat"})" "\n");
  WholeRun(file);
  const auto interrupted = FindInterruptedRun(file.string());
  ASSERT_TRUE(interrupted);
  EXPECT_EQ(interrupted->run, "old");
  EXPECT_EQ(interrupted->mode, "heat");
  EXPECT_EQ(interrupted->lastType, "start");

  TJournal(file.string()).EndInterrupted(*interrupted);
  EXPECT_FALSE(FindInterruptedRun(file.string())) << "told once";
}

TEST(Journal, GarbledLinesAreSkipped) {
  TempDir dir;
  const fs::path file = dir.path() / "journal.jsonl";
  std::string text = WholeRun(file);
  text.insert(text.find('\n') + 1, "not json\n{\"no\":\"type\"}\n\x01\xff{\n");
  WriteBytes(file, text);
  EXPECT_FALSE(FindInterruptedRun(file.string()));
}

TEST(Journal, EndRecordLeavesNothingForAFatalSignal) {
  TempDir dir;
  const fs::path file = dir.path() / "journal.jsonl";
  {
    TJournal journal(file.string());
    journal.Start("normal", "6.0.0.154", kMachine);
    journal.Progress(ProgressAt(30, 300));
    journal.End("stable", ProgressAt(31, 300));
    (void)platform::WriteLastWords(SIGSEGV);
  }
  EXPECT_EQ(Lines(file).size(), 3u);  // start, progress, end: no fatal record
}

TEST(Journal, RotatesKeepingOneOlderFile) {
  TempDir dir;
  const fs::path file = dir.path() / "journal.jsonl";
  constexpr std::uint64_t kLimit = 1000;
  TJournal journal(file.string(), {}, kLimit);
  journal.Start("normal", "6.0.0.154", kMachine);
  for (int i = 0; i < 40; ++i) journal.Progress(ProgressAt(i, i));
  EXPECT_LE(fs::file_size(file), kLimit);
  EXPECT_LE(fs::file_size(file.string() + ".1"), kLimit);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  EXPECT_EQ(Lines(file).back()["elapsed"], 39);
  // The start record has left both files: the run cannot be found, which is no error.
  EXPECT_FALSE(FindInterruptedRun(file.string()));

  TJournal justRotated(file.string(), {}, 400);
  justRotated.Start("heat", "6.0.0.154", kMachine);
  justRotated.Progress(ProgressAt(1, 1));  // rotates: the start record is in the older file
  const auto interrupted = FindInterruptedRun(file.string());
  ASSERT_TRUE(interrupted);
  EXPECT_EQ(interrupted->mode, "heat");
  EXPECT_EQ(interrupted->lastType, "progress");
}

// Each record reaches the disk on its own: one write and one fdatasync, counted through the
// platform's file.
TEST(Journal, EachRecordIsOneWriteFollowedByOneSync) {
  TempDir dir;
  TJournal journal((dir.path() / "journal.jsonl").string());
  const std::function<void()> records[] = {
      [&] { journal.Start("normal", "6.0.0.154", kMachine); },
      [&] { journal.Progress(ProgressAt(10, 100)); },
      [&] { journal.Fault("TQuickSort", "Exception", 11); },
      [&] { journal.End("fault", ProgressAt(12, 100)); },
  };
  for (std::size_t i = 0; i < std::size(records); ++i) {
    SCOPED_TRACE(i);
    const std::uint64_t writes = platform::DurableAppendFile::Writes();
    const std::uint64_t syncs = platform::DurableAppendFile::Syncs();
    records[i]();
    EXPECT_EQ(platform::DurableAppendFile::Writes() - writes, 1u);
    EXPECT_EQ(platform::DurableAppendFile::Syncs() - syncs, 1u);
  }
}

// The journal moves aside only when a record would take it past 10 MiB (10 x 1024 x 1024
// bytes), not at ten million bytes.
TEST(Journal, MovesAsideOnlyPastTenMebibytes) {
  const struct {
    std::uint64_t sizeBefore;
    bool movedAside;
  } cases[] = {{10'000'000, false}, {TJournal::kRotateBytes - 10, true}, {TJournal::kRotateBytes, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sizeBefore);
    TempDir dir;
    const fs::path file = dir.path() / "journal.jsonl";
    WriteBytes(file, std::string(c.sizeBefore - 1, ' ') + "\n");
    TJournal journal(file.string());
    journal.Start("normal", "6.0.0.154", kMachine);
    EXPECT_EQ(fs::exists(file.string() + ".1"), c.movedAside);
  }
}

TEST(Journal, UnwritableJournalIsReportedOnceWithItsPath) {
  TempDir dir;
  const fs::path blocker = dir.path() / "not-a-folder";
  WriteBytes(blocker, "x");
  std::vector<std::string> reports;
  TJournal journal((blocker / "journal.jsonl").string(),
                   [&reports](const Sentence& message) { reports.push_back(message.English()); });
  journal.Start("normal", "6.0.0.154", kMachine);
  journal.Progress(ProgressAt(10, 1));
  journal.End("stable", ProgressAt(11, 1));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(blocker.string()), std::string::npos) << reports[0];
}

TEST(Journal, InterruptedRunBlock) {
  InterruptedRun run{"2026-12-13T01:00:00Z", "normal", "2026-12-13T02:02:05Z", "progress", 3725,
                     {{"quicksort", 5, 123.456}}};
  const std::vector<std::string> lines = InterruptedRunLines(run);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[1].find("2026-12-13T01:00:00Z (mode normal)"), std::string::npos);
  EXPECT_NE(lines[2].find("2026-12-13T02:02:05Z (progress), after 1 h 02 min 05 s"), std::string::npos);
  EXPECT_NE(lines[3].find("quicksort 123.46"), std::string::npos);
  // A front end's own form of the times.
  const std::vector<std::string> local = InterruptedRunLines(run, [](const std::string& utc) { return "<" + utc + ">"; });
  EXPECT_NE(local[1].find("<2026-12-13T01:00:00Z> (mode normal)"), std::string::npos) << local[1];
  EXPECT_NE(local[2].find("<2026-12-13T02:02:05Z> (progress)"), std::string::npos) << local[2];
  const json asJson = InterruptedRunJson(run);
  EXPECT_EQ(asJson["elapsed"], 3725);
  EXPECT_EQ(asJson["tests"][0]["name"], "quicksort");
}

}  // namespace
