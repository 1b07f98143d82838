#include "core/fleet/FleetReport.h"

#include <fstream>

#include <gtest/gtest.h>

#include "FleetSummaries.h"
#include "support/TempDir.h"

using nlohmann::json;

namespace {

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// 20 machines with prime about 100 (+-2), node07 slow, node13 fast; quicksort on all alike.
fleet::Fleet SampleFleet() {
  fleet::Fleet sample;
  for (int i = 0; i < 20; ++i) {
    char host[16];
    std::snprintf(host, sizeof host, "node%02d", i);
    const double prime = i == 7 ? 80 : i == 13 ? 130 : 98 + i % 5;
    sample.machines.push_back(fleet::ReadSummary(MakeSummary({host, {{"prime", prime}, {"quicksort", 500}}}).dump(),
                                                 std::string(host) + ".json"));
  }
  fleet::MarkOutliers(sample);
  return sample;
}

const fleet::MachineRow& Row(const fleet::Fleet& sample, const std::string& host) {
  for (const fleet::MachineRow& row : sample.machines)
    if (row.host == host) return row;
  throw std::out_of_range(host);
}

}  // namespace

// A failed machine's row: its verdict, each finding by kind, the CPUs a per-core run found
// faulting and the memory modules with errors (by label where the board gives one).
TEST(FleetReport, ReadsAMachinesFindingsAndSuspects) {
  json summary = MakeSummary({"rack1-04", {{"prime", 4300}}, "fault",
                              {{{"module", "TPrime"}, {"text", "TPrime: no pass for 62 s"}, {"time", "t"}},
                               {{"module", "TPrime"}, {"text", "Wrong result: expected 1, found 2"}, {"time", "t"}},
                               {{"module", "TQuickSort"}, {"text", "Exception"}, {"time", "t"}}}});
  summary["per_core"] = json::parse(R"([
      {"cpu": 0, "core": 0, "tests": [{"name": "prime", "passes": 3, "faults": 0}]},
      {"cpu": 5, "core": 2, "tests": [{"name": "prime", "passes": 2, "faults": 1}]}])");
  summary["hardware_errors"] = json::parse(R"({"available": true, "controllers": [], "modules": [
      {"name": "mc0/dimm0", "label": "DIMM_A1", "corrected": 0, "uncorrected": 0},
      {"name": "mc0/dimm1", "label": "DIMM_A2", "corrected": 3, "uncorrected": 0},
      {"name": "mc1/dimm0", "corrected": null}]})");
  const fleet::MachineRow row = fleet::ReadSummary(summary.dump(), "a.json");
  EXPECT_EQ(row.host, "rack1-04");
  EXPECT_EQ(row.result, "fault");
  EXPECT_EQ(row.faults, 3u);
  EXPECT_EQ(row.findings, (std::map<std::string, int>{{"fault", 1}, {"hung", 1}, {"wrong-result", 1}}));
  EXPECT_EQ(row.suspectCpus, std::vector<int>{5});
  EXPECT_EQ(row.suspectModules, (std::vector<std::string>{"DIMM_A2", "mc1/dimm0"}));
  EXPECT_EQ(row.medians.at("prime"), 4300);
  EXPECT_TRUE(row.Suspect());

  // A run that passed is still suspect while a memory module counts errors.
  summary["result"] = "stable";
  summary["faults"] = json::array();
  summary.erase("per_core");
  EXPECT_TRUE(fleet::ReadSummary(summary.dump(), "b.json").Suspect());
  summary.erase("hardware_errors");
  EXPECT_FALSE(fleet::ReadSummary(summary.dump(), "b.json").Suspect());

  // A field of the wrong kind makes it no summary, named as such.
  summary["per_core"] = json::parse(R"([{"cpu": 1, "tests": [{"name": "prime", "faults": "many"}]}])");
  try {
    (void)fleet::ReadSummary(summary.dump(), "odd.json");
    ADD_FAILURE() << "read a per-core count that is a text";
  } catch (const fleet::SummaryError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("odd.json: not a kvstress summary (", 0), 0u) << error.what();
  }
}

// A machine outside the median +- 3 x MAD of a test is an outlier, low or high; a test that
// fewer than three machines ran marks none.
TEST(FleetReport, MarksTheMachinesOutsideTheFleetsBand) {
  const fleet::Fleet sample = SampleFleet();
  ASSERT_EQ(sample.tests.size(), 2u);
  EXPECT_EQ(sample.tests[0].name, "prime");
  EXPECT_EQ(sample.tests[0].machines, 20u);
  EXPECT_EQ(Row(sample, "node07").outliers.at("prime"), fleet::Outlier::Low);
  EXPECT_EQ(Row(sample, "node13").outliers.at("prime"), fleet::Outlier::High);
  std::size_t suspects = 0;
  for (const fleet::MachineRow& row : sample.machines) suspects += row.Suspect();
  EXPECT_EQ(suspects, 2u);

  fleet::Fleet two;
  two.machines = {sample.machines[0], sample.machines[7]};
  fleet::MarkOutliers(two);
  for (const fleet::MachineRow& row : two.machines) EXPECT_TRUE(row.outliers.empty()) << row.host;
}

// The table, the CSV and the page hold the same rows; the page escapes what the summaries say.
TEST(FleetReport, WritesTheTableAsTextCsvAndHtml) {
  fleet::Fleet sample = SampleFleet();
  sample.machines[0].host = "<b>node00</b>, rack \"1\"";
  sample.problems.push_back("broken.json: not JSON");

  const std::vector<std::string> table = fleet::TableLines(sample);
  EXPECT_EQ(table[0].rfind("host", 0), 0u);
  EXPECT_NE(table[0].find("prime"), std::string::npos);
  ASSERT_GE(table.size(), 21u);
  EXPECT_NE(table[8].find("80.00<"), std::string::npos) << table[8];
  EXPECT_NE(table[14].find("130.00>"), std::string::npos) << table[14];

  const std::string csv = fleet::CsvText(sample);
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
            "file,host,verdict,faults,hung,wrong results,findings,suspects,prime median,prime outlier,"
            "quicksort median,quicksort outlier");
  EXPECT_NE(csv.find("\"<b>node00</b>, rack \"\"1\"\"\""), std::string::npos);
  EXPECT_NE(csv.find("node07.json,node07,stable,0,0,0,,,80,low,500,\r\n"), std::string::npos) << csv;

  const std::string page = fleet::HtmlPage(sample, "Rack 1 & 2");
  EXPECT_NE(page.find("<title>Rack 1 &amp; 2</title>"), std::string::npos);
  EXPECT_EQ(page.find("<b>node00"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;node00&lt;/b&gt;"), std::string::npos);
  EXPECT_NE(page.find("broken.json: not JSON"), std::string::npos);
  EXPECT_NE(page.find("<td class=\"n low\">80.00&lt;</td>"), std::string::npos);
  std::size_t charts = 0;
  for (std::size_t at = page.find("<svg"); at != std::string::npos; at = page.find("<svg", at + 1)) ++charts;
  EXPECT_EQ(charts, 2u);
  EXPECT_EQ(page.find("src="), std::string::npos);  // nothing loaded from elsewhere
}

// Folders are searched at any depth for *.json, in order; a foreign or broken file is a problem
// that names the file, and the others are still read.
TEST(FleetReport, ReadsFoldersAndNamesTheFilesItCannotRead) {
  TempDir dir;
  WriteText(dir.path() / "b" / "node02" / "kvstress.json", MakeSummary({"node02", {{"prime", 1}}}).dump());
  WriteText(dir.path() / "a" / "node01.json", MakeSummary({"node01", {{"prime", 1}}}).dump());
  WriteText(dir.path() / "a" / "notes.txt", "not a summary");
  WriteText(dir.path() / "a" / "ocp.json", R"({"schemaVersion": {"major": 2, "minor": 0}})");
  WriteText(dir.path() / "a" / "torn.json", R"({"version": "6.0.0.154", "machine": {)");
  const std::string top = dir.path().string();
  const std::vector<std::string> files = fleet::SummaryFiles({top});
  ASSERT_EQ(files, (std::vector<std::string>{top + "/a/node01.json", top + "/a/ocp.json", top + "/a/torn.json",
                                             top + "/b/node02/kvstress.json"}));
  const fleet::Fleet read = fleet::ReadFleet(files);
  ASSERT_EQ(read.machines.size(), 2u);
  EXPECT_EQ(read.machines[0].host, "node01");
  ASSERT_EQ(read.problems.size(), 2u);
  EXPECT_EQ(read.problems[0], top + "/a/ocp.json: not a kvstress summary (no \"version\" of the right kind)");
  EXPECT_EQ(read.problems[1].rfind(top + "/a/torn.json: not JSON (", 0), 0u) << read.problems[1];
  EXPECT_THROW((void)fleet::SummaryFiles({top + "/missing"}), fleet::SummaryError);
}
