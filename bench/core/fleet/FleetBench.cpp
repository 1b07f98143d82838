// The fleet report over 10,000 summaries as kvstress writes them (pretty-printed, with the
// chart's series of a one-minute run of the six tests: 67 points a line), read from a folder
// per host, tabled and written as CSV and HTML; and the parse of one summary of a 24-hour run
// (2048 points a line, the most a summary holds), whose series the report skips.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "core/fleet/FleetReport.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kTests[] = {"peripherals", "quicksort", "whetstone", "fibonacci", "cache", "prime"};

std::string Summary(int machine, int points, std::mt19937& random) {
  std::normal_distribution<double> noise(1.0, 0.02);
  json tests = json::array(), scores = json::object();
  for (const char* test : kTests) {
    const double median = 1000 * noise(random) * (machine % 997 == 0 ? 0.7 : 1.0);
    tests.push_back({{"name", test},
                     {"passes", 400},
                     {"score", {{"min", median * 0.9}, {"median", median}, {"max", median * 1.1}, {"last", median}}}});
    json line = json::array();
    for (int i = 0; i < points; ++i) line.push_back({0.9 * i, median * noise(random)});
    scores[test] = line;
  }
  json series = {{"scores", scores}, {"temperature_c", scores["prime"]}, {"clock_mhz", scores["cache"]}};
  const json summary = {{"version", "6.0.0.154"},
                        {"machine", {{"host", "node" + std::to_string(machine)}, {"online_cpus", 64}}},
                        {"options", {{"mode", "normal"}}},
                        {"start", "2026-12-13T04:00:00Z"},
                        {"end", "2026-12-13T04:01:00Z"},
                        {"tests", tests},
                        {"faults", json::array()},
                        {"result", machine % 1000 == 0 ? "fault" : "stable"},
                        {"series", series}};
  return summary.dump(2);
}

// 10,000 hosts' folders of one summary each; removed when it goes.
class FleetFolder {
 public:
  explicit FleetFolder(int machines)
      : root_(fs::temp_directory_path() / ("kelvara-bench-fleet-" + std::to_string(std::random_device()()))) {
    std::mt19937 random(7);
    for (int machine = 0; machine < machines; ++machine) {
      const fs::path folder = root_ / ("node" + std::to_string(machine));
      fs::create_directories(folder);
      std::ofstream(folder / "summary.json") << Summary(machine, 67, random);
    }
  }
  ~FleetFolder() { fs::remove_all(root_); }
  std::string Path() const { return root_.string(); }

 private:
  fs::path root_;
};

void BM_FleetReportOf10000Summaries(benchmark::State& state) {
  static const FleetFolder folder(10000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const fleet::Fleet report = fleet::ReadFleet(fleet::SummaryFiles({folder.Path()}));
    const std::string csv = fleet::CsvText(report), page = fleet::HtmlPage(report, "bench");
    bytes = csv.size() + page.size();
    benchmark::DoNotOptimize(fleet::TableLines(report));
    if (report.machines.size() != 10000) state.SkipWithError("not every summary was read");
  }
  state.counters["output_bytes"] = double(bytes);
}
BENCHMARK(BM_FleetReportOf10000Summaries)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadOneSummaryOfA24HourRun(benchmark::State& state) {
  std::mt19937 random(7);
  const std::string text = Summary(1, 2048, random);
  for (auto _ : state) benchmark::DoNotOptimize(fleet::ReadSummary(text, "summary.json"));
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_ReadOneSummaryOfA24HourRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
