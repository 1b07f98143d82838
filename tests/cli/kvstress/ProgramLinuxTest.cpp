// kvstress as a user runs it on Linux: the sensors of sysfs, the memory controllers' error
// counters and the kernel log's machine checks, the chart drawn by kvplot, an interrupt by
// SIGINT, resource limits, POSIX permissions, the page map that needs root.

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "ProgramFixture.h"

namespace {

// A fake Intel desktop: 71 °C, clocks 800 to 3400 MHz, throttle counters that do not move.
TEST_F(Kvstress, SensorsReachTheStatusLineSummaryMetricsJournalAndChart) {
  UseSysfs(IntelDesktop);
  const fs::path metrics = dir.path() / "kvstress.prom";
  const fs::path plot = dir.path() / "run.png";
  Start(Joined({"--duration", "2s", "--tests", "prime", "--json", SummaryPath(), "--metrics", metrics.string()},
               PlotArguments(plot)));
  ASSERT_EQ(Finish(), 0) << errors;

  EXPECT_NE(errors.find("left  CPU 71 \u00b0C, 800-3400 MHz  prime"), std::string::npos) << errors;
  EXPECT_EQ(Summary()["sensors"], json::parse(R"({"available": true,
      "temperature": {"min": 71.0, "max": 71.0, "mean": 71.0},
      "clock_mhz": {"min": 800, "max": 3400}, "throttle_events": 0})"));
  const std::string text = ReadFileBytes(metrics);
  for (const char* sample : {"kvstress_sensors_available 1\n", "kvstress_temperature_max_celsius 71\n",
                             "kvstress_clock_min_mhz 800\n", "kvstress_clock_max_mhz 3400\n",
                             "kvstress_throttle_events_total 0\n"})
    EXPECT_NE(text.find(sample), std::string::npos) << sample << text;
  EXPECT_EQ(JournalRecords().back()["sensors"]["temperature"]["max"], 71.0) << "the end record";
  if (KVPLOT_BUILT) EXPECT_EQ(ReadFileBytes(plot).substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

// On a terminal the status line is redrawn in place: it never reaches the last column (a
// terminal that wraps there would leave a stale line at each redraw), and its width counts
// columns, not the bytes of "°C". Standard error is a terminal of 40 columns, too narrow for
// the short line of four tests, so the line is cut, to 39 columns.
TEST_F(Kvstress, TheStatusLineLeavesTheTerminalsLastColumnFree) {
  UseSysfs(IntelDesktop);
  constexpr std::size_t kColumns = 40;
  command.errTerminalColumns = kColumns;
  Start({"--duration", "2s", "--tests", "quicksort,whetstone,fibonacci,prime"});
  ASSERT_EQ(Finish(), 0) << errors;

  std::string shown = errors;
  for (std::size_t at; (at = shown.find("\x1b[K")) != std::string::npos;) shown.erase(at, 3);
  std::size_t statusLines = 0;
  std::size_t widest = 0;
  std::istringstream pieces(shown);
  for (std::string line; std::getline(pieces, line);) {
    std::istringstream redraws(line);
    for (std::string piece; std::getline(redraws, piece, '\r');) {
      if (piece.find(" left ") == std::string::npos) continue;
      ++statusLines;
      widest = std::max(widest, CodePoints(piece).size());
    }
  }
  EXPECT_GT(statusLines, 0u) << errors;
  EXPECT_EQ(widest, kColumns - 1) << errors;
}

// A virtual machine offers no sensor: the status line says so, the summary gives the reason.
TEST_F(Kvstress, AMachineWithoutSensorsSaysSo) {
  UseSysfs(VirtualMachine);
  const fs::path plot = dir.path() / "run.png";
  Start(Joined({"--duration", "1s", "--tests", "prime", "--json", SummaryPath()}, PlotArguments(plot)));
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_NE(errors.find("left  no sensors  prime"), std::string::npos) << errors;
  EXPECT_NE(errors.find("kvstress: no sensors: no CPU temperature sensor"), std::string::npos) << errors;
  const json sensors = Summary()["sensors"];
  EXPECT_EQ(sensors["available"], false);
  EXPECT_NE(sensors["reason"].get<std::string>().find("no cpufreq clock"), std::string::npos) << sensors;
  if (KVPLOT_BUILT) EXPECT_TRUE(fs::exists(plot)) << "the scores are plotted all the same";
  const json hardware = Summary()["hardware_errors"];
  EXPECT_EQ(hardware["available"], false) << "no EDAC is never \"0 errors\"";
  EXPECT_NE(hardware["reason"].get<std::string>().find("no EDAC memory controller"), std::string::npos) << hardware;
}

// The memory error counters of a fake server rise while the run goes on: a fault of module EDAC
// that names the DIMM, status 1, the verdict FAILED with the module.
TEST_F(Kvstress, MemoryErrorsThatRiseDuringTheRunAreAFault) {
  UseSysfs(EdacServer);  // no sensors: their reason is told once the counters have been read
  Start({"--duration", "2s", "--tests", "prime", "--json", SummaryPath()});
  WaitForError("kvstress: no sensors: ");
  WriteSysfs(dir.Sub("sysfs"), {{"devices/system/edac/mc/mc0/ce_count", "5\n"},
                                {"devices/system/edac/mc/mc0/dimm1/dimm_ce_count", "5\n"}});
  ASSERT_EQ(Finish(), 1) << errors;
  const std::string rise = "corrected memory errors: +3 on DIMM \"CPU_SrcID#0_Ha#0_Chan#1_DIMM#0\"";
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "fault");
  ASSERT_EQ(summary["faults"].size(), 1u) << summary["faults"];
  EXPECT_EQ(summary["faults"][0]["module"], "EDAC");
  EXPECT_EQ(summary["faults"][0]["text"], rise);
  EXPECT_EQ(summary["hardware_errors"]["modules"][1]["corrected"], 5);
  EXPECT_EQ(LinesFrom("FAILED: ").at(0).substr(0, 14 + rise.size()), "FAILED: EDAC: " + rise) << errors;
}

TEST_F(Kvstress, HardwareErrorsPrintsTheCountersOfEachModule) {
  UseSysfs(EdacCsrows);
  Start({"--hardware-errors"});
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_EQ(program->TakeOut(),
            "memory controller mc0: corrected 5, uncorrected 1\n"
            "  mc0/csrow0/ch0 \"DIMM_A1\": corrected 4\n"
            "  mc0/csrow0/ch1 \"DIMM_B1\": corrected 1\n"
            "machine checks in the kernel log: 0\n");
}

// A machine check logged while the run goes on: a fault of module MCE that names the CPU and
// bank, status 1, the verdict FAILED with the module; the one logged before the run is none.
TEST_F(Kvstress, AMachineCheckDuringTheRunIsAFault) {
  AppendKernelRecords(kernelLog, CorrectedMachineCheck);
  Start({"--duration", "2s", "--tests", "prime", "--json", SummaryPath()});
  WaitForError("kvstress: no sensors: ");  // said once the log has been opened
  AppendKernelRecords(kernelLog, CorrectedMachineCheck);
  ASSERT_EQ(Finish(), 1) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "fault");
  ASSERT_EQ(summary["faults"].size(), 1u) << summary["faults"];
  EXPECT_EQ(summary["faults"][0]["module"], "MCE");
  EXPECT_EQ(summary["faults"][0]["text"], CorrectedMachineCheckText);
  EXPECT_EQ(summary["hardware_errors"]["machine_checks"],
            json({{"available", true}, {"count", 1}, {"latest", {CorrectedMachineCheckText}}}));
  EXPECT_EQ(LinesFrom("FAILED: ").at(0).substr(0, 13 + CorrectedMachineCheckText.size()),
            "FAILED: MCE: " + CorrectedMachineCheckText) << errors;
}

// A kernel log that cannot be read is said once; the run goes on and passes.
TEST_F(Kvstress, AKernelLogThatCannotBeReadIsSaidOnce) {
  const std::string missing = (dir.path() / "missing").string();
  command.SetVariable("KELVARA_KMSG", missing);
  Start({"--duration", "1s", "--tests", "prime", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  const std::string said = "kvstress: machine checks: no kernel log at " + missing + "\n";
  ASSERT_NE(errors.find(said), std::string::npos) << errors;
  EXPECT_EQ(errors.find(said, errors.find(said) + 1), std::string::npos) << errors;
  EXPECT_EQ(Summary()["hardware_errors"]["machine_checks"],
            json({{"available", false}, {"reason", "no kernel log at " + missing}}));
}

TEST_F(Kvstress, HardwareErrorsPrintsTheMachineChecksSinceBoot) {
  AppendKernelRecords(kernelLog, CorrectedMachineCheck);
  Start({"--hardware-errors"});
  ASSERT_EQ(Finish(), 0) << errors;
  const std::string out = program->TakeOut();
  EXPECT_NE(out.find("machine checks in the kernel log: 1\n  " + CorrectedMachineCheckText + "\n"), std::string::npos)
      << out;
}

// The summary ends with the chart's lines: a point per heartbeat of each test's score and of the
// fake desktop's 71 °C and mean clock.
TEST_F(Kvstress, TheSummaryHoldsTheSeriesOfTheChart) {
  UseSysfs(IntelDesktop);
  Start({"--duration", "3s", "--tests", "prime", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  const json series = Summary()["series"];
  ASSERT_EQ(series["scores"].size(), 1u) << series;
  const json& prime = series["scores"]["prime"];
  ASSERT_GE(prime.size(), 1u) << series;
  ASSERT_GE(series["temperature_c"].size(), prime.size()) << "sensors from the first heartbeat, scores from the first pass";
  for (std::size_t i = 0; i < series["temperature_c"].size(); ++i) {
    EXPECT_EQ(series["temperature_c"][i][1], 71.0) << series;
    const double clock = series["clock_mhz"][i][1].get<double>();
    EXPECT_TRUE(clock >= 800 && clock <= 3400) << series;
    if (i > 0) EXPECT_GT(series["temperature_c"][i][0].get<double>(), series["temperature_c"][i - 1][0].get<double>());
  }
  EXPECT_GT(prime.back()[1].get<double>(), 0);
  EXPECT_LE(prime.back()[0].get<double>(), 3.5);
  EXPECT_TRUE(series["sensors_unavailable"].is_null());
}

// A user's locale that writes a decimal comma changes how a score is shown, never its number: the
// summary's scores keep their decimals, and the series the chart draws lies within them. The
// locale is generated for this test alone (LOCPATH), from the C library's locale sources that the
// locales package installs.
TEST_F(Kvstress, ScoresKeepTheirValueInADecimalCommaLocale) {
  const fs::path locales = dir.Sub("locales");
  ChildCommand define("localedef", {"-i", "de_DE", "-f", "UTF-8", (locales / "de_DE.UTF-8").string()});
  ChildProcess localedef(define);
  const ChildEnd defined = localedef.Finish(kWait);
  ASSERT_TRUE(defined.Exited() && defined.exitCode == 0) << "localedef: " << localedef.TakeErr();
  command.SetVariable("LOCPATH", locales.string());
  command.SetVariable("LC_ALL", "de_DE.UTF-8");
  Start({"--duration", "3s", "--tests", "quicksort,prime", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  const json summary = Summary();
  for (const json& test : summary["tests"]) {
    const std::string name = test["name"];
    SCOPED_TRACE(name);
    const json& score = test["score"];
    const double min = score["min"], median = score["median"], max = score["max"];
    const auto whole = [](double value) { return value == std::floor(value); };
    EXPECT_FALSE(whole(min) && whole(median) && whole(max)) << "the decimals were dropped: " << score;
    const json& series = summary["series"]["scores"][name];
    ASSERT_GE(series.size(), 1u) << summary["series"];
    for (const json& point : series) {
      EXPECT_GE(point[1].get<double>(), min) << score;
      EXPECT_LE(point[1].get<double>(), max) << score;
    }
  }
}

// Many chains: the run keeps the rhythm of its heartbeat (a sensor point each 0.9 s, whatever
// the reports) and ends on time.
TEST_F(Kvstress, ManyCopiesEndOnTimeWithTheHeartbeatsRhythm) {
  UseSysfs(IntelDesktop);
  const auto start = std::chrono::steady_clock::now();
  Start({"--tests", "prime", "--copies", "256", "--duration", "4s", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  const json summary = Summary();
  ASSERT_GE(summary["tests"][0]["passes"].get<int>(), 1);
  EXPECT_GT(summary["tests"][0]["score"]["min"].get<double>(), 1.0) << "each chain reads its own pass's result";
  // Four beats in 4 s; on a starved machine the late beats come in a burst, and the run's end may
  // come before the last of them. A loop that starved its beats gave one point.
  EXPECT_GE(summary["series"]["temperature_c"].size(), 3u) << summary["series"];
}

// A build without the window has no kvplot: --plot is then a usage error that names it, before
// any test starts.
TEST_F(Kvstress, PlotWithoutKvplotBesideItIsAUsageErrorBeforeTheRun) {
  const fs::path alone = dir.Sub("alone") / "kvstress";
  fs::copy_file(KVSTRESS_PROGRAM, alone);
  Start({"--duration", "1s", "--tests", "prime", "--json", SummaryPath(), "--plot", (dir.path() / "run.png").string()},
        alone.string());
  EXPECT_EQ(Finish(), 2) << errors;
  EXPECT_NE(errors.find("kvstress: plot: --plot needs the program kvplot beside kvstress, and there is none: " +
                        (dir.path() / "alone" / "kvplot").string() + " is missing"),
            std::string::npos) << errors;
  EXPECT_EQ(errors.find("Testing started at"), std::string::npos) << "no run started";
  EXPECT_FALSE(fs::exists(dir.path() / "summary.json"));
}

// A fault as a worker's thread ends, outside every recovery point, inside no part of the worker:
// it is the fault of that thread all the same, and the run ends with its outputs.
TEST_F(Kvstress, AFaultAsAWorkersThreadEndsIsThatWorkersFault) {
  command.SetVariable("KELVARA_TEST_FAULT", "end:null:TPrime");
  Start({"--tests", "prime", "--duration", "1m", "--json", SummaryPath()}, FAULTING_KVSTRESS_PROGRAM);
  ASSERT_EQ(Finish(), 1) << errors;
  EXPECT_NE(errors.find("Error message recieved from module TPrime\n Error: Exception\n"
                        " Error caused by: Access violation at address "),
            std::string::npos) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "fault");
  EXPECT_EQ(summary["faults"][0]["module"], "TPrime");
  EXPECT_EQ(JournalRecords().back()["type"], "end");
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// SIGTERM with a worker wedged in its pass: the others drain, and after the drain limit the run
// ends as a fault that names it, with its summary, its end record, and the files swept.
TEST_F(Kvstress, TerminationWithAWedgedWorkerNamesItAndEndsTheRun) {
  command.SetVariable("KELVARA_TEST_FAULT", "pass:wedge:TCache");
  Start({"--tests", "peripherals,cache", "--json", SummaryPath()}, FAULTING_KVSTRESS_PROGRAM);
  WaitForError("a worker is wedged");
  const auto signalled = std::chrono::steady_clock::now();
  program->Signal(SIGTERM);
  ASSERT_EQ(Finish(), 1) << errors;
  EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(30));
  EXPECT_EQ(LinesFrom("FAILED: ").at(0).find("FAILED: not stopped after 10 s: TCache"), 0u) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "fault");
  EXPECT_EQ(summary["not_stopped"], json::array({"TCache"}));
  EXPECT_EQ(JournalRecords().back()["type"], "end");
  EXPECT_EQ(JournalRecords().back()["result"], "fault");
  EXPECT_TRUE(fs::is_empty(dir.path() / "c")) << "the wedged worker's file is swept all the same";
}

TEST_F(Kvstress, InterruptStopsTheRunAsStopDoes) {
  const fs::path certificate = dir.path() / "run.kvc";
  Start({"--duration", "1h", "--json", SummaryPath(), "--certificate", certificate.string()});
  WaitForError("Testing started at");
  program->Signal(SIGINT);
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_NE(errors.find("Testing ended at"), std::string::npos) << errors;  // the end marker of Stop
  EXPECT_EQ(Summary()["result"], "interrupted");
  EXPECT_EQ(Summary()["certificate_possible"], false);
  EXPECT_FALSE(LinesFrom("INTERRUPTED after ").empty()) << errors;
  EXPECT_FALSE(fs::exists(certificate));
  EXPECT_NE(errors.find("no certificate written: the run was interrupted"), std::string::npos) << errors;
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

TEST_F(Kvstress, SecondInterruptLeavesWithTheFilesSwept) {
  Start({"--json", SummaryPath()});
  WaitForError("Testing started at");
  program->Signal(SIGINT);
  program->Signal(SIGINT);
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_EQ(Summary()["result"], "interrupted");
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// A file that a test cannot make is an error of the environment, never the machine's fault: the
// block ends "Testing Stopped.", the result is environment-error, the status 2, and the journal
// has the run's end. Here the program lies in a folder that is not the user's, as when it is
// installed, so the cache test's first file goes to the cache folder, where a file is in the way.
TEST_F(Kvstress, AFileThatCannotBeMadeIsAnEnvironmentError) {
  const fs::path installed = dir.Sub("installed");
  fs::copy_file(KVSTRESS_PROGRAM, installed / "kvstress");
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(installed.c_str(), 65534, 65534), 0);
  } else {
    fs::permissions(installed, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const fs::path blocker = dir.path() / "blocker";
  std::ofstream(blocker) << "not a folder";
  command.SetVariable("XDG_CACHE_HOME", blocker.string());

  Start({"--tests", "cache", "--duration", "10m", "--json", SummaryPath()},
        (installed / "kvstress").string());
  EXPECT_EQ(Finish(), 2) << errors;
  if (!root) fs::permissions(installed, fs::perms::owner_all);
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "environment-error");
  ASSERT_EQ(summary["faults"].size(), 1u);
  EXPECT_EQ(summary["faults"][0]["module"], "TCache");
  EXPECT_NE(summary["faults"][0]["text"].get<std::string>().find("Not a directory: " + blocker.string()),
            std::string::npos) << summary["faults"];
  EXPECT_NE(errors.find("Testing Stopped.\n"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("unstable"), std::string::npos) << errors;
  EXPECT_EQ(JournalRecords().back()["type"], "end");
  EXPECT_EQ(JournalRecords().back()["result"], "environment-error");
}

// No thread can be started for the workers (here: a stack limit no thread stack can meet): an
// error of the environment that ends the run with its end record, so that the next start does
// not call it a crash.
TEST_F(Kvstress, AThreadThatCannotStartEndsTheRunWithItsEndRecord) {
  command.softLimits = {{RLIMIT_STACK, rlim_t(1) << 44}};
  Start({"--tests", "prime", "--duration", "10m", "--json", SummaryPath()});
  EXPECT_EQ(Finish(), 2) << errors;
  EXPECT_EQ(Summary()["result"], "environment-error");
  EXPECT_NE(errors.find("cannot start a thread for TPrime"), std::string::npos) << errors;
  EXPECT_EQ(JournalRecords().back()["type"], "end");
  EXPECT_EQ(JournalRecords().back()["result"], "environment-error");

  command.softLimits.clear();
  errors.clear();
  Start({"--tests", "prime", "--duration", "1s", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_EQ(errors.find("did not end"), std::string::npos) << errors;
}

// A reader of the output that leaves at once (`kvstress 2>&1 | true`) ends the output, not the
// run: it still sweeps its files, writes its summary and its end record, and exits as it would.
TEST_F(Kvstress, AClosedOutputEndsTheOutputNotTheRun) {
  command.arguments = {"-c", "exec 3>&1; { \"$0\" \"$@\" 2>&1; echo \"status $?\" >&3; } | true", KVSTRESS_PROGRAM,
                       "--duration", "2s", "--tests", "peripherals,prime", "--json", SummaryPath()};
  Start(command.arguments, "/bin/sh");
  ASSERT_EQ(Finish(), 0) << errors;
  EXPECT_EQ(program->TakeOut(), "status 0\n");
  EXPECT_EQ(Summary()["result"], "stable");
  EXPECT_EQ(JournalRecords().back()["type"], "end");
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// A drive that cannot take the peripherals test's file (here the file size limit stands in for a
// full disk: its writes fail with EFBIG) is not tested; when no drive at all could be written,
// nothing on the disks was tested, and the run ends as an error of the environment (status 2).
TEST_F(Kvstress, NoDriveWrittenIsAnEnvironmentError) {
  command.softLimits = {{RLIMIT_FSIZE, rlim_t(64) << 10}};
  Start({"--duration", "2s", "--tests", "peripherals", "--json", SummaryPath()});
  EXPECT_EQ(Finish(), 2) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "environment-error");
  ASSERT_EQ(summary["drives_not_written"].size(), 1u) << summary;
  EXPECT_EQ(summary["drives_not_written"][0]["drive"], "c");
  EXPECT_EQ(summary["drives_not_written"][0]["reason"], "File too large");
  EXPECT_FALSE(LinesFrom("STOPPED: environment error: the peripherals test could not write to any drive (after ")
                   .empty()) << errors;
  EXPECT_NE(errors.find("; not tested: drive c (not written)\n"), std::string::npos) << errors;
  EXPECT_EQ(JournalRecords().back()["type"], "end");
  EXPECT_EQ(JournalRecords().back()["result"], "environment-error") << "the journal ends the run as the summary does";
  EXPECT_TRUE(fs::is_empty(dir.path() / "c"));
}

// A clean memory run as root knows the physical addresses; --offline-bad-pages then has no page
// to take out of use and leaves the kernel's file (here in a fake sysfs tree) alone.
TEST_F(Kvstress, AMemoryRunWithoutErrorsOfflinesNothing) {
  const fs::path offline = dir.Sub("sysfs/devices/system/memory") / "soft_offline_page";
  std::ofstream{offline};
  command.SetVariable("KELVARA_SYSFS", (dir.path() / "sysfs").string());
  Start({"--tests", "memory", "--memory", "64M", "--duration", "2s", "--offline-bad-pages", "--json", SummaryPath()});
  ASSERT_EQ(Finish(), 0) << errors;
  const json memory = Summary()["memory"];
  EXPECT_EQ(memory["error_count"], 0);
  EXPECT_EQ(memory["physical_addresses"]["available"], ::geteuid() == 0) << memory;
  EXPECT_EQ(memory["bad_pages"], json::array());
  EXPECT_EQ(memory["memmap"], "");
  EXPECT_FALSE(memory.contains("offlined"));
  EXPECT_EQ(Summary()["options"]["offline_bad_pages"], true);
  EXPECT_EQ(ReadFileBytes(offline), "");
  EXPECT_EQ(errors.find("bad pages"), std::string::npos) << errors;
}

// Without CAP_SYS_ADMIN the page map hides the frames: the run says so once, in its summary too.
TEST_F(Kvstress, WithoutTheRightTheMemoryRunSaysOnceThatPhysicalAddressesNeedRoot) {
  const fs::path setpriv = "/usr/bin/setpriv";
  if (!fs::exists(setpriv)) GTEST_SKIP() << "no setpriv to start kvstress without CAP_SYS_ADMIN";
  Start({"--bounding-set", "-sys_admin", "--inh-caps", "-sys_admin", "--", KVSTRESS_PROGRAM, "--tests", "memory",
         "--memory", "16M", "--duration", "1s", "--json", SummaryPath()},
        setpriv.string());
  ASSERT_EQ(Finish(), 0) << errors;
  const std::string note = "physical addresses need root (CAP_SYS_ADMIN)";
  std::size_t told = 0;
  for (std::size_t at = errors.find(note); at != std::string::npos; at = errors.find(note, at + 1)) ++told;
  EXPECT_EQ(told, 1u) << errors;
  EXPECT_EQ(Summary()["memory"]["physical_addresses"], json({{"available", false}, {"reason", note}}));
}

TEST_F(Kvstress, AnInterruptStopsAPerCoreRunAndStartsNoFurtherStep) {
  Start({"--per-core", "--tests", "vector", "--step-time", "1h", "--json", SummaryPath()});
  WaitForError("one CPU at a time: ");
  program->Signal(SIGINT);
  ASSERT_EQ(Finish(), 0) << errors;
  const json summary = Summary();
  EXPECT_EQ(summary["result"], "interrupted");
  for (std::size_t cpu = 1; cpu < summary["per_core"].size(); ++cpu)
    EXPECT_EQ(summary["per_core"][cpu]["tests"][0]["passes"], 0) << "a CPU after the stop: " << summary["per_core"][cpu];
  EXPECT_FALSE(LinesFrom("INTERRUPTED after ").empty()) << errors;
}

}  // namespace
