// kvstress as a user runs it: a short run with its summary, metrics, journal and certificate;
// the note about an interrupted previous run; the self-test; environment errors; per-core runs.

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "ProgramFixture.h"

namespace {

TEST_F(Kvstress, ShortRunWritesSummaryMetricsJournalAndCertificate) {
  const fs::path metrics = dir.path() / "kvstress.prom";
  const fs::path certificate = dir.path() / "run.kvc";
  Start({"--duration", "1s", "--json", SummaryPath(), "--metrics", metrics.string(),
         "--certificate", certificate.string(), "--field", "name=Ann"});
  ASSERT_EQ(Finish(), 0) << errors;

  const json summary = Summary();
  EXPECT_EQ(summary["result"], "stable");
  EXPECT_EQ(summary["certificate_possible"], true);
  EXPECT_EQ(summary["options"]["duration_seconds"], 1);
  ASSERT_EQ(summary["tests"].size(), 6u);  // a certificate is for the six tests of a normal run
  EXPECT_EQ(summary["tests"][2]["name"], "quicksort");
  EXPECT_GE(summary["tests"][2]["passes"].get<int>(), 1);
  EXPECT_EQ(summary["tests"][2]["score"]["last"].is_number(), true);
  EXPECT_TRUE(summary["faults"].empty());
  for (const char* key : {"cpu", "clock_mhz", "memory_bytes", "os", "host"}) EXPECT_TRUE(summary["machine"].contains(key)) << key;
  EXPECT_FALSE(summary.contains("previous_run_interrupted"));

  EXPECT_NE(ReadFileBytes(metrics).find("kvstress_result{result=\"stable\"} 1"), std::string::npos);
  // The verdict and its table end standard error.
  const std::vector<std::string> verdict = LinesFrom("PASSED: no fault in ");
  ASSERT_EQ(verdict.size(), 9u) << errors;
  EXPECT_EQ(verdict[1].substr(0, 21), "test           passes");
  EXPECT_EQ(verdict[2].substr(0, 12), "peripherals ");
  EXPECT_EQ(verdict[4].substr(0, 12), "quicksort   ");
  EXPECT_EQ(verdict[7].substr(0, 12), "prime       ");
  EXPECT_EQ(verdict[8].substr(0, 9), "sensors: ");
  EXPECT_TRUE(fs::exists(certificate));
  EXPECT_NE(errors.find("certificate written"), std::string::npos) << errors;

  const std::vector<json> records = JournalRecords();
  ASSERT_GE(records.size(), 2u);
  EXPECT_EQ(records.front()["type"], "start");
  EXPECT_EQ(records.back()["type"], "end");
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));  // the temporary files are swept
}

#if KVPLOT_BUILT
// A chart that cannot be written is an error with the file and the reason (status 2): a missing
// folder or a folder in the way before the run starts, a folder gone during the run once it is
// over, the summary written all the same.
TEST_F(Kvstress, AChartThatCannotBeWrittenIsAnError) {
  const fs::path missing = dir.path() / "missing" / "run.png", folderInTheWay = dir.Sub("run.png");
  for (const auto& [plot, reason] : {std::pair{missing, "its folder is missing"}, {folderInTheWay, "it is a folder"}}) {
    errors.clear();
    Start({"--duration", "1s", "--tests", "prime", "--json", SummaryPath(), "--plot", plot.string()});
    EXPECT_EQ(Finish(), 2) << errors;
    EXPECT_NE(errors.find("kvstress: plot: cannot write \"" + plot.string() + "\": " + reason), std::string::npos)
        << errors;
    EXPECT_EQ(errors.find("Testing started at"), std::string::npos) << "no run started";
  }

  const fs::path charts = dir.Sub("charts"), gone = charts / "run.png";
  errors.clear();
  Start({"--duration", "2s", "--tests", "prime", "--json", SummaryPath(), "--plot", gone.string()});
  WaitForError("Testing started at");
  fs::remove(charts);
  EXPECT_EQ(Finish(), 2) << errors;
  EXPECT_NE(errors.find("kvstress: plot: Cannot write file \"" + gone.string() + "\": "), std::string::npos)
      << errors;
  EXPECT_EQ(Summary()["result"], "stable");
}
#endif

#if KVPLOT_BUILT
// --plot without --json hands kvplot a temporary copy of the summary, deleted after it.
TEST_F(Kvstress, PlotWithoutJsonDrawsFromATemporarySummary) {
  const fs::path temporary = dir.Sub("tmp"), plot = dir.path() / "run.png";
  command.SetVariable("TMPDIR", temporary.string());
  Start({"--duration", "1s", "--tests", "prime", "--plot", plot.string()});
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_EQ(ReadFileBytes(plot).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_TRUE(fs::is_empty(temporary)) << "the summary's copy is deleted";
}
#endif

// The console is English even under a Chinese locale; what goes into files stays as the run
// writes it. (Each step has time for a pass even under the sanitizers: a step without one is a
// finding.)
TEST_F(Kvstress, ConsoleLinesAreEnglishUnderAChineseLocale) {
  command.SetVariable("LANG", "zh_CN.UTF-8");
  command.SetVariable("KELVARA_LANG", "zh");
  Start({"--mode", "troubleshoot", "--tests", "cache,prime", "--step-time", "3s"});
  ASSERT_EQ(Finish(), 0) << errors;
  for (const char* line : {"Troubleshooting started at", " -Cache test", " -Modular arithmetic test",
                           "Troubleshooting ended at"})
    EXPECT_NE(errors.find(line), std::string::npos) << line << " in\n" << errors;
  const std::u32string shown = CodePoints(errors);
  EXPECT_FALSE(std::any_of(shown.begin(), shown.end(), [](char32_t c) { return c >= 0x4e00 && c <= 0x9fff; }))
      << errors;
  EXPECT_EQ(errors.find("Press Next"), std::string::npos) << "kvstress moves on by itself";
  // The status line names the step of how many, and the run that went through its steps passed.
  EXPECT_NE(errors.find(" left  step 1/2 cache  "), std::string::npos) << errors;
  EXPECT_FALSE(LinesFrom("PASSED: no fault in ").empty()) << errors;
}

TEST_F(Kvstress, TellsOfAPreviousRunThatNeverEnded) {
  fs::create_directories(state / "kelvara");
  std::ofstream(state / "kelvara" / "journal.jsonl")
      << R"({"type":"start","time":"2026-12-01T10:00:00Z","run":"r1","mode":"heat"})" << '\n'
      << R"({"type":"progress","time":"2026-12-01T10:00:10Z","run":"r1","elapsed":10,"tests":[]})" << '\n'
      << R"({"type":"progress","time":"2026-12-01T10:00:2)";  // torn by the crash
  Start({"--duration", "1s", "--tests", "prime", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_NE(errors.find("2026-12-01T10:00:00Z (mode heat)"), std::string::npos) << errors;
  const json previous = Summary()["previous_run_interrupted"];
  EXPECT_EQ(previous["mode"], "heat");
  EXPECT_EQ(previous["last_record"], "2026-12-01T10:00:10Z");
  // This run's records follow the torn line, each whole.
  const std::vector<json> records = JournalRecords();
  ASSERT_GE(records.size(), 4u);
  EXPECT_EQ(records[2]["type"], "end") << "told once: the run that did not end is ended";
  EXPECT_EQ(records[2]["run"], "r1");
  EXPECT_EQ(records[2]["result"], "did-not-end");
  EXPECT_EQ(records[3]["type"], "start");
  EXPECT_EQ(records.back()["type"], "end");

  errors.clear();
  Start({"--duration", "1s", "--tests", "prime", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_EQ(errors.find("did not end"), std::string::npos) << errors;
  EXPECT_FALSE(Summary().contains("previous_run_interrupted"));
}

// A run going on in another process is no interrupted run: a second kvstress started beside it
// says nothing of it, and each run ends once in the journal, with its own end record.
TEST_F(Kvstress, ARunThatGoesOnBesideIsNotTakenForAnInterruptedOne) {
  Start({"--duration", "5s", "--tests", "prime"});
  WaitForError("Testing started at");
  ChildCommand second = command;
  second.arguments = {"--duration", "1s", "--tests", "prime", "--json", SummaryPath()};
  ChildProcess beside(second);
  const ChildEnd besideEnd = beside.Finish(kWait);
  const std::string besideErrors = beside.TakeErr();
  ASSERT_EQ(besideEnd.exitCode, 0) << besideErrors;
  EXPECT_EQ(besideErrors.find("did not end"), std::string::npos) << besideErrors;
  EXPECT_FALSE(Summary().contains("previous_run_interrupted"));
  ASSERT_EQ(Finish(), 0) << errors;

  std::map<std::string, int> ends;
  for (const json& record : JournalRecords())
    if (record["type"] == "end") ++ends[record["run"].get<std::string>()];
  ASSERT_EQ(ends.size(), 2u);
  for (const auto& [run, count] : ends) EXPECT_EQ(count, 1) << run;
  std::set<long long> processes;
  for (const json& record : JournalRecords())
    if (record["type"] == "start") processes.insert(record["process"]["id"].get<long long>());
  EXPECT_EQ(processes.size(), 2u) << "each start record names its own process";
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// Every output file is checked before the run: one that cannot be written stops it at once with
// the file and the reason (status 2), and nothing is created.
TEST_F(Kvstress, AnOutputFileThatCannotBeWrittenStopsTheRunBeforeItStarts) {
  const fs::path folder = dir.Sub("a-folder"), missing = dir.path() / "missing" / "out";
  const fs::path program = dir.Sub("program") / fs::path(KVSTRESS_PROGRAM).filename();
  fs::copy_file(KVSTRESS_PROGRAM, program);
  const std::string programBytes = ReadFileBytes(program);
  const struct {
    std::vector<std::string> arguments;
    std::string message;
  } cases[] = {
      {{"--json", folder.string()}, "summary: cannot write \"" + folder.string() + "\": it is a folder"},
      {{"--json", missing.string()}, "summary: cannot write \"" + missing.string() + "\": its folder is missing"},
      {{"--metrics", missing.string()}, "metrics: cannot write \"" + missing.string() + "\": its folder is missing"},
      {{"--certificate", folder.string()}, "certificate: cannot write \"" + folder.string() + "\": it is a folder"},
      {{"--certificate", program.string()},
       "certificate: cannot write \"" + program.string() + "\": it is the program's own file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    errors.clear();
    Start(Joined({"--duration", "1s"}, c.arguments), program.string());
    EXPECT_EQ(Finish(), 2) << errors;
    EXPECT_NE(errors.find("kvstress: " + c.message + "\n"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Testing started at"), std::string::npos) << "no run started";
  }
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_FALSE(fs::exists(missing.parent_path()));
  EXPECT_EQ(ReadFileBytes(program), programBytes);
  EXPECT_FALSE(fs::exists(state / "kelvara" / "journal.jsonl")) << "no run, no record";
}

// A certificate earned but not written (its folder went during the run) is an error (status 2),
// never a quiet success; the summary is written all the same.
TEST_F(Kvstress, ACertificateThatCannotBeWrittenAtTheEndIsAnError) {
  const fs::path folder = dir.Sub("certificates"), certificate = folder / "run.kvc";
  Start({"--duration", "2s", "--json", SummaryPath(), "--certificate", certificate.string()});
  WaitForError("Testing started at");
  fs::remove(folder);
  EXPECT_EQ(Finish(), 2) << errors;
  EXPECT_NE(errors.find("kvstress: certificate: Cannot create file \"" + certificate.string() + "\""),
            std::string::npos) << errors;
  EXPECT_EQ(Summary()["result"], "stable");
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// A run that --certificate would refuse (not the six tests) cannot earn one, whatever its result.
TEST_F(Kvstress, OnlyARunOfTheSixTestsCouldEarnACertificate) {
  Start({"--duration", "1s", "--tests", "cache", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_EQ(Summary()["result"], "stable");
  EXPECT_EQ(Summary()["certificate_possible"], false);
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// A drive the peripherals test cannot write (here its folder is missing) is absorbed, as in the
// window, but not passed over: the verdict, the table and the summary name it and why. The drive
// it did write keeps the run PASSED.
TEST_F(Kvstress, ADriveThatCannotBeWrittenIsNamedAsNotTested) {
  const fs::path missing = dir.path() / "no-such-drive";
  command.SetVariable("KELVARA_DRIVES", "c=" + (dir.path() / "c").string() + ":fixed;d=" + missing.string() + ":fixed");
  Start({"--duration", "2s", "--tests", "peripherals", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "stable");
  ASSERT_EQ(summary["drives_not_written"].size(), 1u) << summary;
  EXPECT_EQ(summary["drives_not_written"][0]["drive"], "d");
  EXPECT_EQ(summary["drives_not_written"][0]["reason"], "No such file or directory");
  const std::vector<std::string> verdict = LinesFrom("PASSED: no fault in ");
  ASSERT_FALSE(verdict.empty()) << errors;
  EXPECT_NE(verdict[0].find("; not tested: drive d (not written)"), std::string::npos) << verdict[0];
  EXPECT_NE(errors.find("\ndrive d not written, not tested: No such file or directory"), std::string::npos)
      << errors;
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
  EXPECT_FALSE(fs::exists(missing));
}

// The self-test's matrix: a row per test, a column per fault kind, every cell caught, and no
// line wider than an 80-column terminal.
TEST_F(Kvstress, SelfTestPrintsTheMatrixWithEveryCellCaught) {
  Start({"--self-test"});
  ASSERT_EQ(Finish(), 0) << errors;
  std::istringstream output(program->TakeOut());
  std::vector<std::string> lines;
  for (std::string line; std::getline(output, line);) lines.push_back(line);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  ASSERT_GE(lines.size(), 11u);
  std::istringstream header(lines.front());
  const std::vector<std::string> columns{std::istream_iterator<std::string>(header), {}};
  EXPECT_EQ(columns, (std::vector<std::string>{"test", "null", "div0", "fp-inv", "fp-ovf", "stack", "alloc", "abort",
                                               "wrong"}));
  // The graphics card's rows follow where the machine has a Vulkan device.
  std::vector<std::string> tests = {"peripherals", "cache", "quicksort", "whetstone", "fibonacci",
                                    "prime",       "heat",  "memory",    "vector"};
  if (lines.size() > 10 && lines[10].rfind("gpu-memory ", 0) == 0) tests.insert(tests.end(), {"gpu-memory", "gpu-compute"});
  const std::size_t block = tests.size() + 2;  // the header, the rows and a blank line: the second block's start
  for (std::size_t row = 0; row < tests.size(); ++row) {
    std::istringstream line(lines[row + 1]);
    const std::vector<std::string> cells{std::istream_iterator<std::string>(line), {}};
    EXPECT_EQ(cells, (std::vector<std::string>{tests[row], "caught", "caught", "caught", "caught", "caught", "caught",
                                               "caught", "caught"}));
  }
  // The kinds beyond 80 columns: a fault while reporting, a hung worker.
  ASSERT_GE(lines.size(), 2 * block - 1);
  EXPECT_EQ(lines[block], "test        report  hung");
  for (std::size_t row = 0; row < tests.size(); ++row) {
    std::istringstream line(lines[block + 1 + row]);
    const std::vector<std::string> cells{std::istream_iterator<std::string>(line), {}};
    EXPECT_EQ(cells, (std::vector<std::string>{tests[row], "caught", "caught"}));
  }
  EXPECT_EQ(lines.back(), "Every injected fault was caught.");
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// The six tests for five seconds with the summary on standard output, as a user checks a machine.
TEST_F(Kvstress, TheSixTestsPassWithTheSummaryOnStandardOutput) {
  Start({"--duration", "5s", "--json", "-"});
  ASSERT_EQ(Finish(), 0) << errors;
  const json summary = json::parse(program->TakeOut(), nullptr, false);
  ASSERT_FALSE(summary.is_discarded()) << "standard output holds the summary alone";
  EXPECT_EQ(summary["result"], "stable");
  ASSERT_EQ(summary["tests"].size(), 6u);
  for (const json& test : summary["tests"]) EXPECT_GE(test["passes"].get<int>(), 1) << test;
  EXPECT_TRUE(summary["faults"].empty()) << summary["faults"];
  EXPECT_FALSE(LinesFrom("PASSED: no fault in ").empty()) << errors;
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// A write through a null pointer in a worker, raised by the hardware: the run ends as a fault
// with the block that names the worker, status 1, and its temporary files swept.
TEST_F(Kvstress, ARealAccessViolationInAWorkerEndsTheRunAsAFault) {
  Start({"--duration", "1m", "--json", SummaryPath()}, FAULTING_KVSTRESS_PROGRAM);
  ASSERT_EQ(Finish(), 1) << errors;
  EXPECT_NE(errors.find("\nError message recieved from module TPrime\n Error: Exception\n"
                        " Error caused by: Access violation at address "),
            std::string::npos) << errors;
  EXPECT_NE(errors.find(" Fatal: Yes\nEnd of Message.\nTesting Stopped, your system is unstable.\n"),
            std::string::npos) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "fault");
  ASSERT_EQ(summary["faults"].size(), 1u) << summary["faults"];
  EXPECT_EQ(summary["faults"][0]["module"], "TPrime");
  EXPECT_NE(LinesFrom("FAILED: ").at(0).find("TPrime"), std::string::npos) << errors;
  EXPECT_EQ(JournalRecords().back()["type"], "end");
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// A fault wherever it lands on a worker's thread ends the run as a fault that names the worker:
// in its pass, inside a C library call, in its report (where a lock was once held), and a worker
// that stops making progress is a fault of its own ("hung"). Each run ends with its verdict, its
// summary and the journal's end record, and leaves no temporary file.
struct FaultCase {
  const char* fault;  // KELVARA_TEST_FAULT of the faulting kvstress
  std::vector<std::string> arguments;
  const char* module;
  const char* kind;       // the summary's kind of the fault
  const char* blockLine;  // a line of the fault block
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.fault; }

class KvstressFaultAnywhere : public Kvstress, public testing::WithParamInterface<FaultCase> {};

TEST_P(KvstressFaultAnywhere, EndsTheRunAsAFaultNamingTheWorker) {
  const FaultCase& c = GetParam();
  command.SetVariable("KELVARA_TEST_FAULT", c.fault);
  Start(Joined(c.arguments, {"--json", SummaryPath()}), FAULTING_KVSTRESS_PROGRAM);
  ASSERT_EQ(Finish(), 1) << errors;
  EXPECT_NE(errors.find(std::string("Error message recieved from module ") + c.module + "\n"), std::string::npos)
      << errors;
  EXPECT_NE(errors.find(c.blockLine), std::string::npos) << errors;
  EXPECT_NE(LinesFrom("FAILED: ").at(0).find(c.module), std::string::npos) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "fault");
  ASSERT_EQ(summary["faults"].size(), 1u) << summary["faults"];
  EXPECT_EQ(summary["faults"][0]["module"], c.module);
  EXPECT_EQ(summary["faults"][0]["kind"], c.kind);
  EXPECT_TRUE(summary["not_stopped"].empty()) << summary["not_stopped"];
  EXPECT_EQ(JournalRecords().back()["type"], "end");
  EXPECT_EQ(JournalRecords().back()["result"], "fault");
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

INSTANTIATE_TEST_SUITE_P(
    Kvstress, KvstressFaultAnywhere,
    testing::Values(
        FaultCase{"report:null:TPrime", {"--tests", "prime", "--duration", "1m"}, "TPrime", "fault",
                  " Error caused by: Access violation at address "},
        FaultCase{"pass:library:TQuickSort", {"--tests", "quicksort", "--duration", "1m"}, "TQuickSort", "fault",
                  " Error caused by: Access violation at address "},
        FaultCase{"pass:null:TCache", {"--tests", "cache", "--duration", "1m"}, "TCache", "fault",
                  " Error caused by: Access violation at address "},
        FaultCase{"pass:hang:TPrime", {"--tests", "prime", "--duration", "1m", "--hang-timeout", "2s"}, "TPrime",
                  "hung", " Error: no pass for "}),
    [](const testing::TestParamInfo<FaultCase>& info) {
      std::string name;
      for (const char* at = info.param.fault; *at; ++at)
        if (std::isalnum(static_cast<unsigned char>(*at))) name += *at;
      return name;
    });

// A wrong result of the prime test, posted from made-up CPU 3, is confirmed before the verdict:
// replayed wrong on CPU 3 only, it is that core; wrong on every CPU, it is not. The confirmation
// is on the console, in the verdict line, in the summary's fault and in the journal's.
struct ReplayCase {
  const char* wrongOn;         // KELVARA_TEST_REPLAY of the faulting kvstress
  const char* classification;  // of the summary's triage
  int otherWrong;              // wrong replays on the other CPU
  const char* line;            // the confirmation's console line starts so
  const char* verdict;         // and the verdict line holds this
};

void PrintTo(const ReplayCase& c, std::ostream* out) { *out << c.wrongOn; }

class KvstressWrongResult : public Kvstress, public testing::WithParamInterface<ReplayCase> {};

TEST_P(KvstressWrongResult, IsConfirmedByReplaysBeforeTheVerdict) {
  const ReplayCase& c = GetParam();
  command.SetVariable("KELVARA_TEST_FAULT", "pass:flip:TPrime");
  command.SetVariable("KELVARA_TEST_REPLAY", c.wrongOn);
  Start({"--tests", "prime", "--duration", "1m", "--json", SummaryPath()}, FAULTING_KVSTRESS_PROGRAM);
  ASSERT_EQ(Finish(), 1) << errors;
  const json summary = Summary();
  ASSERT_EQ(summary["faults"].size(), 1u) << summary["faults"];
  const json& triage = summary["faults"][0]["triage"];
  EXPECT_EQ(summary["faults"][0]["kind"], "wrong-result");
  EXPECT_EQ(triage["classification"], c.classification) << triage;
  EXPECT_EQ(triage["failing_cpu"], json({{"cpu", 3}, {"runs", 3}, {"wrong", 3}}));
  EXPECT_EQ(triage["other_cpu"]["runs"], 3) << triage;
  EXPECT_EQ(triage["other_cpu"]["wrong"], c.otherWrong) << triage;
  EXPECT_EQ(triage["stopped"], false);
  EXPECT_NE(errors.find(std::string("\n") + c.line + "CPU 3: 3/3, CPU "), std::string::npos) << errors;
  const std::string verdict = LinesFrom("FAILED: ").at(0);
  EXPECT_NE(verdict.find("; " + triage["text"].get<std::string>()), std::string::npos) << verdict;
  EXPECT_NE(verdict.find(c.verdict), std::string::npos) << verdict;
  const std::vector<json> records = JournalRecords();
  const auto fault = std::find_if(records.begin(), records.end(), [](const json& r) { return r["type"] == "fault"; });
  ASSERT_NE(fault, records.end());
  EXPECT_EQ((*fault)["triage"], triage);
}

INSTANTIATE_TEST_SUITE_P(
    Kvstress, KvstressWrongResult,
    testing::Values(ReplayCase{"this-core", "this-core", 0, "Replays (wrong/run): this core computes wrong, ",
                               "CPU 3: wrong 3 of 3, CPU "},
                    ReplayCase{"every-cpu", "not-this-core", 3,
                               "Replays (wrong/run): not this core (memory path, or the program), ",
                               "→ not this core (memory path, or the program)"}),
    [](const testing::TestParamInfo<ReplayCase>& info) {
      return std::string(info.param.wrongOn) == "this-core" ? "OnOneCpu" : "OnEveryCpu";
    });

// A worker that never stops (wedged in its pass) does not keep the run from its end: at the
// deadline the others drain, and after the drain limit the run ends as a fault that names it.
TEST_F(Kvstress, AWedgedWorkerIsNamedAndTheRunEndsAtItsDeadline) {
  command.SetVariable("KELVARA_TEST_FAULT", "pass:wedge:TPrime");
  const auto start = std::chrono::steady_clock::now();
  Start({"--tests", "prime,quicksort", "--duration", "2s", "--json", SummaryPath()}, FAULTING_KVSTRESS_PROGRAM);
  ASSERT_EQ(Finish(), 1) << errors;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40));
  EXPECT_EQ(LinesFrom("FAILED: ").at(0).find("FAILED: not stopped after 10 s: TPrime"), 0u) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "fault");
  EXPECT_EQ(summary["not_stopped"], json::array({"TPrime"}));
  EXPECT_GE(summary["tests"][0]["passes"].get<int>(), 1) << "the other test (quicksort) ran on";
  EXPECT_EQ(JournalRecords().back()["type"], "end");
  EXPECT_EQ(JournalRecords().back()["result"], "fault");
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// More chains than the machine can hold is refused before anything runs.
// The run goes on in a copy of kvstress that the first process supervises: a copy that ends
// where no handler of its own can take the fault (one in a thread the C library is still
// making), that stops showing life, or whose own thread is held after a fault (its end guard
// ends it), is still a verdict, with its summary, the journal's end record and the workers'
// files swept by the supervisor.
struct CopyEndCase {
  const char* fault;    // KELVARA_TEST_FAULT of the faulting kvstress
  const char* verdict;  // the start of the verdict line
};

void PrintTo(const CopyEndCase& c, std::ostream* out) { *out << c.fault; }

class KvstressCopyEnd : public Kvstress, public testing::WithParamInterface<CopyEndCase> {};

TEST_P(KvstressCopyEnd, IsAFaultToldByTheSupervisor) {
  command.SetVariable("KELVARA_TEST_FAULT", GetParam().fault);
  const auto start = std::chrono::steady_clock::now();
  Start({"--tests", "cache,quicksort", "--duration", "1m", "--json", SummaryPath()}, FAULTING_KVSTRESS_PROGRAM);
  ASSERT_EQ(Finish(), 1) << errors;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
  EXPECT_EQ(LinesFrom("FAILED: ").at(0).find(GetParam().verdict), 0u) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "fault");
  ASSERT_EQ(summary["faults"].size(), 1u) << summary["faults"];
  EXPECT_EQ(summary["faults"][0]["module"], "kvstress");
  const std::vector<json> journal = JournalRecords();
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(journal.back()["type"], "end");
  EXPECT_EQ(journal.back()["result"], "fault");
  EXPECT_EQ(journal[journal.size() - 2]["type"], "fault");
  EXPECT_EQ(journal.back()["run"], journal.front()["run"]) << "the copy's own run is ended";
  EXPECT_TRUE(fs::is_empty(dir.path() / "c")) << "the cache test's file is swept";
}

INSTANTIATE_TEST_SUITE_P(Kvstress, KvstressCopyEnd,
                         testing::Values(
#ifdef _WIN32
                             CopyEndCase{"pass:uncaught:TQuickSort",
                                         "FAILED: kvstress: the test process ended by exception 0xC0000005 "
                                         "(access violation), where no handler could take it"}
#else
                             CopyEndCase{"pass:uncaught:TQuickSort",
                                         "FAILED: kvstress: the test process ended by signal SIGSEGV "
                                         "(Segmentation fault), where no handler could take it"},
                             CopyEndCase{"pass:stop:TQuickSort",
                                         "FAILED: kvstress: the test process stopped answering for 15 s and was ended"},
                             // On Windows the C++ streams do not wait for the C library's stream lock.
                             CopyEndCase{"pass:hold:TQuickSort", "FAILED: kvstress stopped answering (a faulted worker "
                                                                 "holds what it needs, such as the allocator's lock)"}
#endif
                             ),
                         [](const testing::TestParamInfo<CopyEndCase>& info) {
                           return std::string(info.param.fault).substr(5, std::string(info.param.fault).find(':', 5) - 5);
                         });

TEST_F(Kvstress, MoreCopiesThanTheMachineHoldsAreRefused) {
  Start({"--copies", "1000", "--duration", "1s"});
  EXPECT_EQ(Finish(), 2) << errors;
  EXPECT_NE(errors.find("kvstress: cannot run: --copies 1000 of 6 tests runs 6000 worker threads at once"),
            std::string::npos) << errors;
  EXPECT_TRUE(JournalRecords().empty());
}

// Each copy's Whetstone has its own variables: two at once agree with the known end state.
TEST_F(Kvstress, TwoCheckedCopiesOfWhetstoneFindNoWrongResult) {
  Start({"--tests", "whetstone", "--copies", "2", "--duration", "3s", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["options"]["verify"], true);
  EXPECT_EQ(summary["result"], "stable");
  EXPECT_TRUE(summary["faults"].empty()) << summary["faults"];
  EXPECT_GE(summary["tests"][0]["passes"].get<int>(), 4);  // both chains, more than once each
}

// Chains of the disk tests at once draw their numbers from the same clock: each still has files
// of its own, and none fails on another's.
TEST_F(Kvstress, FourCopiesOfTheDiskTestsFindNoFault) {
  Start({"--tests", "peripherals,cache", "--copies", "4", "--duration", "8s", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "stable");
  EXPECT_TRUE(summary["faults"].empty()) << summary["faults"];
  // Passes that ended, whatever the build's speed (a sanitizer build makes about one a second).
  EXPECT_GE(summary["tests"][1]["passes"].get<int>(), 4) << "the cache test's chains ran side by side";
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

TEST_F(Kvstress, DiskTestsWithoutAWritableFixedDriveAreAnEnvironmentError) {
  command.SetVariable("KELVARA_DRIVES", "e=" + dir.Sub("e").string() + ":cdrom");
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
  EXPECT_EQ(summary["memory"]["bytes"], 16 << 20);
  EXPECT_EQ(summary["memory"]["error_count"], 0);
  EXPECT_EQ(summary["vector"]["isa"], "scalar");
  EXPECT_NE(errors.find("memory test: working set of 16 MiB"), std::string::npos) << errors;
  const std::vector<std::string> verdict = LinesFrom("PASSED: no fault in ");
  ASSERT_EQ(verdict.size(), 7u) << errors;  // the verdict, the header and two tests come first
  EXPECT_EQ(verdict[4].rfind("memory: 16 MiB working set, ", 0), 0u) << verdict[4];
  EXPECT_NE(verdict[4].find(" written and checked, 0 errors"), std::string::npos) << verdict[4];
  EXPECT_EQ(verdict[5], "vector: scalar, 1 lane");
}

// The graphics card's tests on the software device that --gpu-list names (a machine without one
// skips, saying why): a clean run, its device, video memory and compute load in the summary and
// the table.
TEST_F(Kvstress, GraphicsCardTestsRunOnTheSoftwareDeviceOfTheList) {
  Start({"--gpu-list"});
  ASSERT_EQ(Finish(), 0) << errors;
  std::istringstream list(program->TakeOut());
  std::string device, line;
  while (device.empty() && std::getline(list, line))
    if (line.rfind("GPU ", 0) == 0 && line.find(", software, driver ") != std::string::npos)
      device = line.substr(4, line.find(':') - 4);
  if (device.empty()) GTEST_SKIP() << "no software Vulkan device: " << line;

  Start({"--tests", "gpu-memory,gpu-compute", "--gpu-device", device, "--gpu-memory", "8M", "--duration", "2s",
         "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "stable");
  for (const json& test : summary["tests"]) EXPECT_GE(test["passes"], 1) << test;
  const json& gpu = summary["gpu"];
  EXPECT_EQ(gpu["device"]["index"], std::stoi(device));
  EXPECT_EQ(gpu["device"]["type"], "software");
  EXPECT_EQ(gpu["memory"]["bytes"], 8 << 20);
  EXPECT_EQ(gpu["memory"]["error_count"], 0);
  EXPECT_GE(gpu["memory"]["bytes_moved"], 10 * (8 << 20));
  EXPECT_GT(gpu["compute"]["dispatches"], 0);
  EXPECT_EQ(gpu["compute"]["wrong_lanes"], 0);
  EXPECT_NE(errors.find("kvstress: gpu-memory test: 8 MiB of "), std::string::npos) << errors;
  const std::vector<std::string> verdict = LinesFrom("PASSED: no fault in ");
  ASSERT_EQ(verdict.size(), 8u) << errors;  // the verdict, the header and two tests come first
  EXPECT_EQ(verdict[4].rfind("gpu: ", 0), 0u) << verdict[4];
  EXPECT_EQ(verdict[5].rfind("gpu-memory: 8 MiB at ", 0), 0u) << verdict[5];
  EXPECT_NE(verdict[5].find(", 0 errors"), std::string::npos) << verdict[5];
  EXPECT_NE(verdict[6].find(" GFLOP/s, 0 wrong lanes"), std::string::npos) << verdict[6];
}

// A machine without the Vulkan loader (the variable points it away) says so in one line, leaves
// the graphics card's tests out and runs the rest; with nothing else to run it is an error.
TEST_F(Kvstress, WithoutAVulkanLoaderTheGraphicsCardIsOneLineAndTheRestRuns) {
  command.SetVariable("KELVARA_VULKAN_LOADER", (dir.path() / "no-loader").string());
  Start({"--gpu", "--tests", "prime", "--duration", "1s", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  const std::string line = "kvstress: graphics card: no Vulkan loader: " + (dir.path() / "no-loader").string();
  ASSERT_EQ(errors.rfind(line, 0), 0u) << errors;
  EXPECT_NE(errors.find("; its tests are left out and the rest runs\n"), std::string::npos) << errors;
  EXPECT_GT(errors.find("no Vulkan loader", line.size()), errors.find("Testing ended at")) << "said once: " << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "stable");
  ASSERT_EQ(summary["tests"].size(), 1u);
  EXPECT_EQ(summary["tests"][0]["name"], "prime");
  EXPECT_EQ(summary["gpu"]["available"], false);
  EXPECT_NE(LinesFrom("PASSED: ").at(3).find("gpu: not tested (no Vulkan loader: "), std::string::npos) << errors;

  errors.clear();
  Start({"--tests", "gpu-compute", "--duration", "1s"});
  EXPECT_EQ(Finish(), 2);
  EXPECT_NE(errors.find("kvstress: no test left to run\n"), std::string::npos) << errors;
}

// --quiet leaves the verdict alone: no status line, no console lines, no table.
TEST_F(Kvstress, QuietKeepsOnlyTheVerdict) {
  Start({"--duration", "1s", "--tests", "prime", "--quiet"});
  ASSERT_EQ(Finish(), 0) << errors;
  ASSERT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_EQ(errors.rfind("PASSED: no fault in ", 0), 0u) << errors;
}

TEST_F(Kvstress, AWorkingSetThatDoesNotFitIsAnEnvironmentErrorWithTheSizes) {
  Start({"--tests", "memory", "--memory", "64T", "--duration", "1s"});
  EXPECT_EQ(Finish(), 2);
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_NE(errors.find("asked 67108864 MiB, available "), std::string::npos) << errors;
}

TEST_F(Kvstress, PerCoreRunFillsTheTableForEveryCpuAndRound) {
  Start({"--per-core", "--cpus", "0", "--tests", "vector", "--cycles", "2", "--step-time", "3s", "--json", SummaryPath()});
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
  for (std::size_t at = errors.find(", vector: "); at != std::string::npos; at = errors.find(", vector: ", at + 1)) ++steps;
  EXPECT_EQ(steps, 2u) << "a line for each of the two rounds: " << errors;
  EXPECT_NE(errors.find("Suspect cores: none"), std::string::npos) << errors;
  EXPECT_FALSE(LinesFrom("PASSED: no fault in ").empty()) << errors;
}

TEST_F(Kvstress, PerCoreRefusesACpuListTheMachineCannotRun) {
  Start({"--per-core", "--cpus", "0-100000"});
  EXPECT_EQ(Finish(), 2);
  EXPECT_NE(errors.find("--cpus: this machine has no CPU"), std::string::npos) << errors;
}

}  // namespace
