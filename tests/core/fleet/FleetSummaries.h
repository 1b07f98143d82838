#pragma once
// Summaries of many machines as kvstress writes them, made by the tests of the fleet report.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

struct SummaryFacts {
  std::string host;
  std::map<std::string, double> medians;  // each test's median score
  std::string result = "stable";
  nlohmann::json faults = nlohmann::json::array();
};

// A kvstress summary with its keys and a chart's series (which the report skips).
inline nlohmann::json MakeSummary(const SummaryFacts& facts) {
  nlohmann::json tests = nlohmann::json::array();
  for (const auto& [name, median] : facts.medians)
    tests.push_back({{"name", name},
                     {"passes", 12},
                     {"score", {{"min", median * 0.9}, {"median", median}, {"max", median * 1.1}, {"last", median}}}});
  nlohmann::json series = nlohmann::json::array();
  for (int i = 0; i < 200; ++i) series.push_back({0.9 * i, 100.0 + i % 7});
  return {{"version", "6.0.0.154"},
          {"machine", {{"host", facts.host}, {"online_cpus", 2}, {"os", "Debian GNU/Linux 12"}}},
          {"options", {{"mode", "normal"}, {"duration_seconds", 3600}}},
          {"start", "2026-12-13T04:00:00Z"},
          {"end", "2026-12-13T05:00:00Z"},
          {"tests", tests},
          {"faults", facts.faults},
          {"sensors", {{"available", false}, {"reason", "none"}}},
          {"result", facts.result},
          {"certificate_possible", facts.result == "stable"},
          {"series", {{"scores", {{"prime", series}}}, {"temperature_c", nlohmann::json::array()}}}};
}
