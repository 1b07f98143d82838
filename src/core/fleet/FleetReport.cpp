#include "core/fleet/FleetReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include <nlohmann/json.hpp>

#include "core/fleet/Findings.h"
#include "core/platform/Files.h"
#include "core/run/Statistics.h"

namespace fleet {
namespace {

using nlohmann::json;

// A summary with its series of a long run stays well below this.
constexpr std::size_t kLargestSummary = 64u << 20;
// The report's fields of a summary; the rest (the chart's series above all) is skipped while parsing.
constexpr const char* kKeptKeys[] = {"version", "machine", "start", "tests", "faults", "result", "per_core",
                                     "hardware_errors"};

bool Kept(const std::string& key) {
  return std::any_of(std::begin(kKeptKeys), std::end(kKeptKeys), [&key](const char* k) { return key == k; });
}

json ParseSummary(const std::string& text, const std::string& source) {
  const json::parser_callback_t keepReportFields = [](int depth, json::parse_event_t event, json& parsed) {
    return !(depth == 1 && event == json::parse_event_t::key && !Kept(parsed.get<std::string>()));
  };
  try {
    return json::parse(text, keepReportFields);
  } catch (const json::parse_error& error) {
    throw SummaryError(source + ": not JSON (" + error.what() + ")");
  }
}

std::string Text(const json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void RequireSummary(const json& summary, const std::string& source) {
  if (!summary.is_object()) throw SummaryError(source + ": not a kvstress summary (not a JSON object)");
  const std::pair<const char*, bool (json::*)() const noexcept> required[] = {
      {"version", &json::is_string}, {"machine", &json::is_object}, {"tests", &json::is_array},
      {"faults", &json::is_array},   {"result", &json::is_string}};
  for (const auto& [key, ofKind] : required) {
    const auto it = summary.find(key);
    if (it == summary.end() || !((*it).*ofKind)())
      throw SummaryError(source + ": not a kvstress summary (no \"" + key + "\" of the right kind)");
  }
}

std::vector<int> SuspectCpus(const json& perCore) {
  std::vector<int> cpus;
  if (!perCore.is_array()) return cpus;
  for (const json& cpu : perCore) {
    if (!cpu.is_object() || !cpu.contains("tests") || !cpu["tests"].is_array()) continue;
    const bool faulted = std::any_of(cpu["tests"].begin(), cpu["tests"].end(), [](const json& test) {
      return test.is_object() && test.value("faults", 0) > 0;
    });
    if (faulted) cpus.push_back(cpu.value("cpu", -1));
  }
  return cpus;
}

// A module whose counters are not 0, or cannot be read, by its label where the board gives one.
std::vector<std::string> SuspectModules(const json& hardwareErrors) {
  std::vector<std::string> modules;
  if (!hardwareErrors.is_object() || !hardwareErrors.contains("modules") || !hardwareErrors["modules"].is_array())
    return modules;
  for (const json& module : hardwareErrors["modules"]) {
    if (!module.is_object()) continue;
    const auto nonZero = [&module](const char* key) {
      const auto it = module.find(key);
      return it != module.end() && !(it->is_number() && it->get<double>() == 0);
    };
    if (nonZero("corrected") || nonZero("uncorrected"))
      modules.push_back(Text(module, "label").empty() ? Text(module, "name") : Text(module, "label"));
  }
  return modules;
}

std::string OptionalNumber(double value, const char* format = "%.2f") {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string FindingsText(const MachineRow& row) {
  std::string text;
  for (const auto& [kind, count] : row.findings)
    text += (text.empty() ? "" : " ") + kind + (count > 1 ? "\u00d7" + std::to_string(count) : "");
  return text;
}

std::string SuspectsText(const MachineRow& row) {
  std::string text;
  for (const int cpu : row.suspectCpus) text += (text.empty() ? "CPU " : ",") + std::to_string(cpu);
  for (const std::string& module : row.suspectModules) text += (text.empty() ? "" : " ") + module;
  return text;
}

const char* OutlierMark(Outlier outlier) {
  return outlier == Outlier::Low ? "<" : outlier == Outlier::High ? ">" : "";
}

const char* OutlierName(Outlier outlier) {
  return outlier == Outlier::Low ? "low" : outlier == Outlier::High ? "high" : "";
}

Outlier OutlierOf(const MachineRow& row, const std::string& test) {
  const auto it = row.outliers.find(test);
  return it == row.outliers.end() ? Outlier::None : it->second;
}

// The cells of a machine's line, the tests' medians last; the table, the CSV and the page share them.
struct RowCells {
  std::vector<std::string> fixed;
  std::vector<std::pair<std::optional<double>, Outlier>> scores;
};

const char* const kFixedColumns[] = {"host", "verdict", "faults", "hung", "wrong results", "findings", "suspects"};

RowCells CellsOf(const MachineRow& row, const std::vector<FleetTest>& tests) {
  const auto count = [&row](const char* kind) {
    const auto it = row.findings.find(kind);
    return std::to_string(it == row.findings.end() ? 0 : it->second);
  };
  RowCells cells{{row.host, row.result, std::to_string(row.faults), count("hung"), count("wrong-result"),
                  FindingsText(row), SuspectsText(row)},
                 {}};
  for (const FleetTest& test : tests) {
    const auto median = row.medians.find(test.name);
    cells.scores.emplace_back(median == row.medians.end() ? std::nullopt : std::optional<double>(median->second),
                              OutlierOf(row, test.name));
  }
  return cells;
}

std::string CsvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

std::string Html(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      default: escaped += c;
    }
  }
  return escaped;
}

// One test's chart: a bar per machine, sorted by score, over the band of the fleet.
std::string ChartSvg(const Fleet& fleet, const FleetTest& test) {
  std::vector<std::pair<double, const MachineRow*>> bars;
  for (const MachineRow& row : fleet.machines)
    if (const auto it = row.medians.find(test.name); it != row.medians.end()) bars.emplace_back(it->second, &row);
  std::sort(bars.begin(), bars.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  constexpr double kWidth = 900, kHeight = 220, kLeft = 60, kTop = 10, kBottom = 20;
  // The scale spans the scores and the band with a margin, so that a few per cent show.
  double low = test.Low(), high = test.High();
  for (const auto& bar : bars) {
    low = std::min(low, bar.first);
    high = std::max(high, bar.first);
  }
  const double margin = std::max((high - low) * 0.1, std::fabs(high) * 0.01 + 1e-9);
  low = std::max(0.0, low - margin);
  high += margin;
  const double plot = kHeight - kTop - kBottom;
  const auto y = [&](double value) { return kTop + plot * (1 - std::clamp((value - low) / (high - low), 0.0, 1.0)); };
  const double step = (kWidth - kLeft) / double(std::max<std::size_t>(bars.size(), 1));
  std::ostringstream svg;
  svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" role=\"img\" aria-label=\"" << Html(test.name) << " scores\">\n";
  svg << "<rect x=\"" << kLeft << "\" y=\"" << y(test.High()) << "\" width=\"" << kWidth - kLeft << "\" height=\""
      << std::max(0.0, y(test.Low()) - y(test.High())) << "\" fill=\"#dfe8f5\"/>\n";
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const auto& [score, row] = bars[i];
    const bool outlier = OutlierOf(*row, test.name) != Outlier::None;
    svg << "<rect x=\"" << kLeft + step * double(i) + step * 0.1 << "\" y=\"" << y(score) << "\" width=\""
        << std::max(step * 0.8, 0.5) << "\" height=\"" << kTop + plot - y(score) << "\" fill=\""
        << (outlier ? "#c62828" : "#5b7fb5") << "\"><title>" << Html(row->host) << ": " << OptionalNumber(score)
        << "</title></rect>\n";
  }
  svg << "<line x1=\"" << kLeft << "\" x2=\"" << kWidth << "\" y1=\"" << y(test.median) << "\" y2=\""
      << y(test.median) << "\" stroke=\"#333\" stroke-dasharray=\"4 3\"/>\n";
  for (const double mark : {low, (low + high) / 2, high})
    svg << "<text x=\"" << kLeft - 6 << "\" y=\"" << y(mark) + 4 << "\" text-anchor=\"end\" font-size=\"11\">"
        << OptionalNumber(mark, "%.0f") << "</text>\n";
  svg << "<text x=\"" << kLeft << "\" y=\"" << kHeight - 4 << "\" font-size=\"11\">" << bars.size()
      << " machines, lowest to highest; the band is the median \u00b1 3 \u00d7 MAD; the scale starts at "
      << OptionalNumber(low, "%.0f") << "</text>\n</svg>\n";
  return svg.str();
}

void FindFolderSummaries(const std::string& folder, std::vector<std::string>& files) {
  std::vector<std::string> names;
  try {
    names = platform::FindFiles(folder, "*");
  } catch (const platform::FileError& error) {
    throw SummaryError(error.what());
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
    if (platform::DirectoryExists(path)) FindFolderSummaries(path, files);
    else if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0) files.push_back(path);
  }
}

// A summary's row; json::exception for a field of the wrong kind.
MachineRow RowOf(const json& summary, const std::string& source) {
  MachineRow row;
  row.source = source;
  row.host = Text(summary["machine"], "host");
  row.result = Text(summary, "result");
  row.start = Text(summary, "start");
  for (const json& fault : summary["faults"]) {
    if (!fault.is_object()) continue;
    ++row.faults;
    ++row.findings[FindingKind(Text(fault, "module"), Text(fault, "text"))];
  }
  for (const json& test : summary["tests"]) {
    if (!test.is_object() || !test.contains("score") || !test["score"].is_object()) continue;
    const auto median = test["score"].find("median");
    if (median != test["score"].end() && median->is_number()) row.medians[Text(test, "name")] = median->get<double>();
  }
  if (const auto perCore = summary.find("per_core"); perCore != summary.end()) row.suspectCpus = SuspectCpus(*perCore);
  if (const auto errors = summary.find("hardware_errors"); errors != summary.end())
    row.suspectModules = SuspectModules(*errors);
  return row;
}

}  // namespace

bool MachineRow::Suspect() const {
  return result != "stable" || faults > 0 || !suspectCpus.empty() || !suspectModules.empty() ||
         std::any_of(outliers.begin(), outliers.end(), [](const auto& o) { return o.second != Outlier::None; });
}

MachineRow ReadSummary(const std::string& text, const std::string& source) {
  const json summary = ParseSummary(text, source);
  RequireSummary(summary, source);
  try {
    return RowOf(summary, source);
  } catch (const json::exception& error) {  // a field of the wrong kind
    throw SummaryError(source + ": not a kvstress summary (" + error.what() + ")");
  }
}

std::vector<std::string> SummaryFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    if (platform::DirectoryExists(path)) FindFolderSummaries(path, files);
    else if (platform::FileExists(path)) files.push_back(path);
    else throw SummaryError(path + ": no such file or folder");
  }
  return files;
}

Fleet ReadFleet(const std::vector<std::string>& files) {
  Fleet fleet;
  for (const std::string& file : files) {
    try {
      fleet.machines.push_back(ReadSummary(platform::ReadRegularFile(file, kLargestSummary), file));
    } catch (const platform::FileError& error) {
      fleet.problems.push_back(error.what());
    } catch (const SummaryError& error) {
      fleet.problems.push_back(error.what());
    }
  }
  std::sort(fleet.machines.begin(), fleet.machines.end(), [](const MachineRow& a, const MachineRow& b) {
    return std::tie(a.host, a.source) < std::tie(b.host, b.source);
  });
  MarkOutliers(fleet);
  return fleet;
}

void MarkOutliers(Fleet& fleet) {
  fleet.tests.clear();
  std::map<std::string, std::vector<double>> scores;
  for (const MachineRow& row : fleet.machines)
    for (const auto& [test, median] : row.medians) {
      if (!scores.count(test)) fleet.tests.push_back({test});
      scores[test].push_back(median);
    }
  for (FleetTest& test : fleet.tests) {
    const std::vector<double>& values = scores[test.name];
    test.machines = values.size();
    test.median = *stats::Median(values);
    test.deviation = *stats::RobustDeviation(values);
  }
  for (MachineRow& row : fleet.machines) {
    row.outliers.clear();
    for (const FleetTest& test : fleet.tests) {
      const auto it = row.medians.find(test.name);
      if (it == row.medians.end() || test.machines < 3) continue;
      if (it->second < test.Low()) row.outliers[test.name] = Outlier::Low;
      else if (it->second > test.High()) row.outliers[test.name] = Outlier::High;
    }
  }
}

std::vector<std::string> TableLines(const Fleet& fleet) {
  std::vector<std::vector<std::string>> grid;
  std::vector<std::string> header(std::begin(kFixedColumns), std::end(kFixedColumns));
  for (const FleetTest& test : fleet.tests) header.push_back(test.name);
  grid.push_back(header);
  for (const MachineRow& row : fleet.machines) {
    RowCells cells = CellsOf(row, fleet.tests);
    for (const auto& [score, outlier] : cells.scores)
      cells.fixed.push_back(score ? OptionalNumber(*score) + OutlierMark(outlier) : "-");
    grid.push_back(std::move(cells.fixed));
  }
  std::vector<std::size_t> widths(header.size(), 0);
  for (const auto& line : grid)
    for (std::size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
  std::vector<std::string> lines;
  for (const auto& line : grid) {
    std::string text;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const bool number = i >= 2 && i != 5 && i != 6;
      const std::string pad(widths[i] - line[i].size(), ' ');
      text += (i ? "  " : "") + (number ? pad + line[i] : line[i] + (i + 1 < line.size() ? pad : ""));
    }
    lines.push_back(text);
  }
  for (const FleetTest& test : fleet.tests)
    lines.push_back(test.name + ": " + std::to_string(test.machines) + " machines, median " +
                    OptionalNumber(test.median) + ", outside " + OptionalNumber(test.Low()) + " .. " +
                    OptionalNumber(test.High()) + " an outlier (< low, > high)" +
                    (test.machines < 3 ? "; too few machines to mark any" : ""));
  return lines;
}

std::string CsvText(const Fleet& fleet) {
  std::string csv;
  const auto line = [&csv](const std::vector<std::string>& fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) csv += (i ? "," : "") + CsvField(fields[i]);
    csv += "\r\n";
  };
  std::vector<std::string> header = {"file"};
  for (const char* column : kFixedColumns) header.emplace_back(column);
  for (const FleetTest& test : fleet.tests) {
    header.push_back(test.name + " median");
    header.push_back(test.name + " outlier");
  }
  line(header);
  for (const MachineRow& row : fleet.machines) {
    RowCells cells = CellsOf(row, fleet.tests);
    std::vector<std::string> fields = {row.source};
    fields.insert(fields.end(), cells.fixed.begin(), cells.fixed.end());
    for (const auto& [score, outlier] : cells.scores) {
      fields.push_back(score ? OptionalNumber(*score, "%.6g") : "");
      fields.emplace_back(OutlierName(outlier));
    }
    line(fields);
  }
  return csv;
}

std::string HtmlPage(const Fleet& fleet, const std::string& title) {
  std::ostringstream page;
  page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << Html(title)
       << "</title>\n<style>\n"
          "body{font-family:sans-serif;margin:1.5em;color:#222}\n"
          "table{border-collapse:collapse;font-size:13px}\n"
          "th,td{border:1px solid #ccc;padding:3px 7px}th{background:#eee}\n"
          "td.n{text-align:right;font-variant-numeric:tabular-nums}\n"
          "tr.suspect td:first-child{border-left:4px solid #c62828}\n"
          "td.low,td.high{background:#fbe3e3;color:#c62828;font-weight:bold}\n"
          "td.fail{color:#c62828;font-weight:bold}\n"
          "</style>\n</head>\n<body>\n<h1>"
       << Html(title) << "</h1>\n<p>" << fleet.machines.size()
       << " summaries. A machine is an outlier in a test when its median score lies outside the fleet's median "
          "\u00b1 3 \u00d7 MAD (the median absolute deviation scaled to a standard deviation; marked &lt; low, "
          "&gt; high).</p>\n";
  if (!fleet.problems.empty()) {
    page << "<h2>Files not read</h2>\n<ul>\n";
    for (const std::string& problem : fleet.problems) page << "<li>" << Html(problem) << "</li>\n";
    page << "</ul>\n";
  }
  page << "<table>\n<tr>";
  for (const char* column : kFixedColumns) page << "<th>" << column << "</th>";
  for (const FleetTest& test : fleet.tests) page << "<th>" << Html(test.name) << "</th>";
  page << "</tr>\n";
  for (const MachineRow& row : fleet.machines) {
    const RowCells cells = CellsOf(row, fleet.tests);
    page << "<tr" << (row.Suspect() ? " class=\"suspect\"" : "") << " title=\"" << Html(row.source) << "\">";
    for (std::size_t i = 0; i < cells.fixed.size(); ++i) {
      const char* kind = i == 1 && row.result != "stable" ? " class=\"fail\"" : (i >= 2 && i <= 4 ? " class=\"n\"" : "");
      page << "<td" << kind << ">" << Html(cells.fixed[i]) << "</td>";
    }
    for (const auto& [score, outlier] : cells.scores)
      page << "<td class=\"n" << (outlier != Outlier::None ? std::string(" ") + OutlierName(outlier) : "") << "\">"
           << (score ? OptionalNumber(*score) + Html(OutlierMark(outlier)) : "-") << "</td>";
    page << "</tr>\n";
  }
  page << "</table>\n";
  for (const FleetTest& test : fleet.tests)
    page << "<h2>" << Html(test.name) << "</h2>\n<p>median " << OptionalNumber(test.median) << ", band "
         << OptionalNumber(test.Low()) << " .. " << OptionalNumber(test.High()) << "</p>\n"
         << ChartSvg(fleet, test);
  page << "</body>\n</html>\n";
  return page.str();
}

}  // namespace fleet
