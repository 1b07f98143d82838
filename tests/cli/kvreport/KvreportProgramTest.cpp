// kvreport as a user runs it: a folder of summaries in, the table, CSV and HTML out, and the
// exit status that says whether a machine is suspect or a file could not be read.

#include <chrono>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "FleetSummaries.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string out, err;
};

Outcome RunKvreport(const std::vector<std::string>& arguments) {
  ChildCommand command{KVREPORT_PROGRAM};
  command.arguments = arguments;
  ChildProcess program(command);
  const ChildEnd end = program.Finish(std::chrono::seconds(120));
  EXPECT_TRUE(end.Exited()) << end;
  return {end.exitCode, program.TakeOut(), program.TakeErr()};
}

void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A fetched folder per host, as the Ansible role leaves them: node00..node11, node03 slow in
// prime, node05 failed with a hung worker.
class Kvreport : public testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 12; ++i) {
      const std::string host = "node" + std::string(i < 10 ? "0" : "") + std::to_string(i);
      SummaryFacts facts{host, {{"prime", i == 3 ? 70.0 : 100.0 + i % 3}, {"quicksort", 900.0 + i}}};
      if (i == 5) {
        facts.result = "fault";
        facts.faults = {{{"module", "TPrime"}, {"text", "TPrime: no pass for 62 s"}, {"time", "t"}}};
      }
      WriteText(dir.path() / "results" / host / "summary.json", MakeSummary(facts).dump(2));
      WriteText(dir.path() / "results" / host / "ocp.jsonl", "{}\n");  // not *.json: not read
    }
  }
  std::string Path(const std::string& name) const { return (dir.path() / name).string(); }

  TempDir dir;
};

}  // namespace

TEST_F(Kvreport, TablesAFleetAndMarksItsSuspects) {
  const Outcome run =
      RunKvreport({Path("results"), "--csv", Path("fleet.csv"), "--html", Path("fleet.html"), "--title", "Rack 7"});
  EXPECT_EQ(run.status, 1) << run.err;  // suspects found
  EXPECT_EQ(run.err, "kvreport: 12 machines, 2 suspect\n");
  EXPECT_NE(run.out.find("node03  stable"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("70.00<"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("node05  fault"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("hung"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("prime: 12 machines, median "), std::string::npos) << run.out;

  const std::string csv = ReadFileBytes(dir.path() / "fleet.csv");
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 13);
  EXPECT_NE(csv.find(",node03,stable,0,0,0,,,70,low,"), std::string::npos) << csv;
  const std::string page = ReadFileBytes(dir.path() / "fleet.html");
  EXPECT_NE(page.find("<h1>Rack 7</h1>"), std::string::npos);
  EXPECT_NE(page.find("</html>"), std::string::npos);
}

TEST_F(Kvreport, AFleetWithNoSuspectLeavesWithZero) {
  const Outcome run = RunKvreport({Path("results/node00"), Path("results/node01/summary.json"),
                                   Path("results/node02"), "--quiet"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "kvreport: 3 machines, 0 suspect\n");
}

// A file that is no summary is named with its reason, the others are still reported, and the
// status says so; so is an output that cannot be written, and a usage error.
TEST_F(Kvreport, NamesWhatItCannotReadOrWrite) {
  WriteText(dir.path() / "results" / "stray.json", "[1, 2");
  Outcome run = RunKvreport({Path("results"), "--csv", "-"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("kvreport: " + Path("results") + "/stray.json: not JSON ("), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("kvreport: 12 machines, 2 suspect, 1 files not read\n"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.rfind("file,host,verdict,", 0), 0u) << run.out;  // the CSV alone on standard output

  run = RunKvreport({Path("results/node00"), "--html", Path("missing/page.html")});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("kvreport: HTML: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("missing/page.html"), std::string::npos) << run.err;

  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {Path("nowhere")}, {Path("results"), "--bogus"}}) {
    run = RunKvreport(arguments);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err.rfind("kvreport: ", 0), 0u) << run.err;
  }
}
