// kvstress as a user runs it: a short run with its summary, metrics, journal and certificate;
// an interrupt; the note about an interrupted previous run; an environment error.

#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/TempDir.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Upper bound on each wait on the child process: its start, its exit and every read of standard
// error.
constexpr int kWaitMilliseconds = 120000;

// Runs the real kvstress binary as a child process, with its drive table and XDG state folder
// aimed inside a fresh TempDir, so a run touches neither the real drives nor the real journal.
// errors collects standard error from both WaitForError and Finish, so text read before exit can
// still be searched afterwards.
class Kvstress : public testing::Test {
 protected:
  // Copies the current environment and overrides two variables. KELVARA_DRIVES comes from
  // AimDrivesAt on the temporary folder. XDG_STATE_HOME makes the journal land under
  // state/kelvara. QProcess uses this environment at start, so it must be set before Start.
  void SetUp() override {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KELVARA_DRIVES", QString::fromStdString(AimDrivesAt(dir)));
    environment.insert("XDG_STATE_HOME", QString::fromStdString(state.string()));
    program.setProcessEnvironment(environment);
  }

  // A failed ASSERT here returns only from this helper, so the calling test keeps running after
  // it.
  void Start(const QStringList& arguments) {
    program.start(KVSTRESS_PROGRAM, arguments);
    ASSERT_TRUE(program.waitForStarted(kWaitMilliseconds));
  }

  // Requires a normal exit rather than a crash or a kill by signal, then appends whatever standard
  // error is left. The returned exit code means something only after a normal exit.
  int Finish() {
    EXPECT_TRUE(program.waitForFinished(kWaitMilliseconds));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    errors += QString::fromUtf8(program.readAllStandardError()).toStdString();
    return program.exitCode();
  }

  // Waits until standard error shows text.
  void WaitForError(const std::string& text) {
    // Selecting this channel makes waitForReadyRead wake for standard error rather than standard
    // output.
    program.setReadChannel(QProcess::StandardError);
    // Text may arrive split across reads, so each search runs over the whole accumulated buffer.
    // The loop ends on a match, a timeout or the end of the process.
    while (errors.find(text) == std::string::npos && program.waitForReadyRead(kWaitMilliseconds))
      errors += QString::fromUtf8(program.readAllStandardError()).toStdString();
    ASSERT_NE(errors.find(text), std::string::npos) << errors;
  }

  // Reads the file anew at each call; json::parse throws on a missing or malformed file, which
  // fails the test.
  json Summary() { return json::parse(ReadFileBytes(dir.path() / "summary.json")); }
  QString SummaryPath() const { return QString::fromStdString((dir.path() / "summary.json").string()); }

  // The whole records of the journal; a line torn by a crash is left out.
  std::vector<json> JournalRecords() const {
    std::vector<json> records;
    std::istringstream lines(ReadFileBytes(state / "kelvara" / "journal.jsonl"));
    for (std::string line; std::getline(lines, line);)
      if (json record = json::parse(line, nullptr, false); !record.is_discarded()) records.push_back(record);
    return records;
  }

  // Must stay declared before state, whose initialiser calls dir.Sub.
  TempDir dir;
  fs::path state = dir.Sub("state");
  QProcess program;
  std::string errors;
};

// The folder c under dir is the fixed drive's root set up by AimDrivesAt; it must be empty after
// the run.
TEST_F(Kvstress, ShortRunWritesSummaryMetricsJournalAndCertificate) {
  const fs::path metrics = dir.path() / "kvstress.prom";
  const fs::path certificate = dir.path() / "run.kvc";
  Start({"--duration", "1s", "--tests", "quicksort,prime", "--json", SummaryPath(), "--metrics",
         QString::fromStdString(metrics.string()), "--certificate", QString::fromStdString(certificate.string()),
         "--field", "name=Ann"});
  ASSERT_EQ(Finish(), 0) << errors;

  const json summary = Summary();
  EXPECT_EQ(summary["result"], "stable");
  EXPECT_EQ(summary["certificate_possible"], true);
  EXPECT_EQ(summary["options"]["duration_seconds"], 1);
  ASSERT_EQ(summary["tests"].size(), 2u);
  EXPECT_EQ(summary["tests"][0]["name"], "quicksort");
  EXPECT_GE(summary["tests"][0]["passes"].get<int>(), 1);
  EXPECT_EQ(summary["tests"][0]["score"]["last"].is_number(), true);
  EXPECT_TRUE(summary["faults"].empty());
  for (const char* key : {"cpu", "clock_mhz", "memory_bytes", "os", "host"}) EXPECT_TRUE(summary["machine"].contains(key)) << key;
  // The fresh state folder holds no journal, so no earlier unended run can be reported.
  EXPECT_FALSE(summary.contains("previous_run_interrupted"));

  EXPECT_NE(ReadFileBytes(metrics).find("kvstress_result{result=\"stable\"} 1"), std::string::npos);
  EXPECT_TRUE(fs::exists(certificate));
  EXPECT_NE(errors.find("certificate written"), std::string::npos) << errors;

  const std::vector<json> records = JournalRecords();
  // At least a start and an end record; a one-second run may or may not write progress records
  // between them.
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records.front()["type"], "start");
  EXPECT_EQ(records.back()["type"], "end");
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));  // the temporary files are swept
}

// A one-hour run stopped by SIGINT must end like a normal stop: exit code 0, the end marker, an
// interrupted result, and no certificate although one was asked for.
TEST_F(Kvstress, InterruptStopsTheRunAsStopDoes) {
  const fs::path certificate = dir.path() / "run.kvc";
  Start({"--duration", "1h", "--json", SummaryPath(), "--certificate", QString::fromStdString(certificate.string())});
  // The signal is sent only once this text has appeared, so it reaches a run that has begun.
  WaitForError("测试开始于");
  ::kill(pid_t(program.processId()), SIGINT);
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_NE(errors.find("测试结束于"), std::string::npos) << errors;  // the end marker of Stop
  EXPECT_EQ(Summary()["result"], "interrupted");
  // An interrupted run cannot earn a certificate, so certificate_possible is false and the file is
  // never created.
  EXPECT_EQ(Summary()["certificate_possible"], false);
  EXPECT_FALSE(fs::exists(certificate));
  EXPECT_NE(errors.find("no certificate written: the run was interrupted"), std::string::npos) << errors;
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// No duration is given, so only the two interrupts end the run; even so, the summary must be
// written and the temporary files swept.
TEST_F(Kvstress, SecondInterruptLeavesWithTheFilesSwept) {
  Start({"--json", SummaryPath()});
  WaitForError("测试开始于");
  ::kill(pid_t(program.processId()), SIGINT);
  ::kill(pid_t(program.processId()), SIGINT);
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_EQ(Summary()["result"], "interrupted");
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// Plants a journal as a crash would leave it: a start record, one progress record and a record cut
// off mid-line.
TEST_F(Kvstress, TellsOfAPreviousRunThatNeverEnded) {
  fs::create_directories(state / "kelvara");
  std::ofstream(state / "kelvara" / "journal.jsonl")
      << R"({"type":"start","time":"2026-12-01T10:00:00Z","run":"r1","mode":"heat"})" << '\n'
      << R"({"type":"progress","time":"2026-12-01T10:00:10Z","run":"r1","elapsed":10,"tests":[]})" << '\n'
      << R"({"type":"progress","time":"2026-12-01T10:00:2)";  // torn by the crash
  Start({"--duration", "1s", "--tests", "prime", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  // The unended run's start time and mode are echoed on standard error.
  EXPECT_NE(errors.find("2026-12-01T10:00:00Z (mode heat)"), std::string::npos) << errors;
  const json previous = Summary()["previous_run_interrupted"];
  EXPECT_EQ(previous["mode"], "heat");
  // last_record is the time of the last whole record; the torn line adds nothing.
  EXPECT_EQ(previous["last_record"], "2026-12-01T10:00:10Z");
  // This run's records follow the torn line, each whole.
  const std::vector<json> records = JournalRecords();
  // Indexes 0 and 1 are the planted records and the torn line is skipped, so this run's start sits
  // at index 2, with at least its end after it.
  ASSERT_GE(records.size(), 4u);
  EXPECT_EQ(records[2]["type"], "start");
  EXPECT_EQ(records.back()["type"], "end");
}

// The only drive is the cdrom e, so the cache test has no fixed drive to write on. The run must
// stop with exit code 2 and exactly one line of error.
TEST_F(Kvstress, DiskTestsWithoutAWritableFixedDriveAreAnEnvironmentError) {
  QProcessEnvironment environment = program.processEnvironment();
  environment.insert("KELVARA_DRIVES", QString::fromStdString("e=" + dir.Sub("e").string() + ":cdrom"));
  program.setProcessEnvironment(environment);
  Start({"--tests", "cache,prime", "--duration", "1s"});
  EXPECT_EQ(Finish(), 2);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find("no fixed drive with a writable root folder"), std::string::npos) << errors;
}

TEST_F(Kvstress, MemoryAndVectorTestsReportTheirWorkingSetAndUnit) {
  Start({"--tests", "memory,vector", "--memory", "16M", "--isa", "scalar", "--duration", "2s", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "stable");
  for (const json& test : summary["tests"]) EXPECT_GE(test["passes"], 1) << test;
  // 16M means 16 MiB: 16 << 20 = 16777216 bytes.
  EXPECT_EQ(summary["memory"]["bytes"], 16 << 20);
  EXPECT_EQ(summary["memory"]["error_count"], 0);
  EXPECT_EQ(summary["vector"]["isa"], "scalar");
  EXPECT_NE(errors.find("memory test: working set of 16 MiB"), std::string::npos) << errors;
}

TEST_F(Kvstress, AWorkingSetThatDoesNotFitIsAnEnvironmentErrorWithTheSizes) {
  // 64T is 64 << 20 MiB, that is 67108864 MiB, the figure the message must show.
  Start({"--tests", "memory", "--memory", "64T", "--duration", "1s"});
  EXPECT_EQ(Finish(), 2);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find("asked 67108864 MiB, available "), std::string::npos) << errors;
}

TEST_F(Kvstress, PerCoreRunFillsTheTableForEveryCpuAndRound) {
  // One CPU, the vector test only, two rounds of one second each.
  Start({"--per-core", "--cpus", "0", "--tests", "vector", "--cycles", "2", "--step-time", "1s", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  const json summary = Summary();
  ASSERT_EQ(summary["per_core"].size(), 1u);
  const json& cpu = summary["per_core"][0];
  EXPECT_EQ(cpu["cpu"], 0);
  EXPECT_EQ(cpu["tests"][0]["name"], "vector");
  EXPECT_EQ(cpu["tests"][0]["faults"], 0);
  EXPECT_TRUE(cpu.contains("max_clock_mhz") && cpu.contains("max_temperature") && cpu.contains("kind"));
  EXPECT_EQ(summary["result"], "stable");
  std::size_t steps = 0;
  // Each search restarts one byte past the previous match; one status line per round gives 2.
  for (std::size_t at = errors.find(", vector: "); at != std::string::npos; at = errors.find(", vector: ", at + 1)) ++steps;
  EXPECT_EQ(steps, 2u) << "a line for each of the two rounds: " << errors;
  EXPECT_NE(errors.find("Suspect cores: none"), std::string::npos) << errors;
}

TEST_F(Kvstress, PerCoreRefusesACpuListTheMachineCannotRun) {
  // A CPU list far beyond the machine is refused with exit code 2.
  Start({"--per-core", "--cpus", "0-100000"});
  EXPECT_EQ(Finish(), 2);
  EXPECT_NE(errors.find("--cpus: this machine has no CPU"), std::string::npos) << errors;
}

}  // namespace
