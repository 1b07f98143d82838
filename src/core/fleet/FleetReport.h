#pragma once
// The fleet report: many kvstress summaries read into one row per machine (verdict, findings,
// suspect CPUs and memory modules, each test's median score), each test's scores set against
// the fleet's (a machine outside the median +- 3 x MAD is an outlier: all machines of a fleet
// should perform alike), written as a table, CSV, or a self-contained HTML page with a chart
// of each test's scores across the fleet.

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fleet {

// A file that cannot be read or is no kvstress summary: what() names the file and the reason.
class SummaryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Outlier { None, Low, High };

struct MachineRow {
  std::string source;  // the summary's file
  std::string host;
  std::string result;  // the summary's: "stable", "fault", ...
  std::string start;
  std::size_t faults = 0;
  std::map<std::string, int> findings;  // by kind (see FindingKind)
  std::vector<int> suspectCpus;          // a per-core run's CPUs with a fault
  std::vector<std::string> suspectModules;  // memory modules whose error counters are not 0
  std::map<std::string, double> medians;    // each test's median score
  std::map<std::string, Outlier> outliers;  // set by MarkOutliers

  // A machine to look at: its run did not pass, it has findings or suspect parts, or it is an
  // outlier in a test.
  bool Suspect() const;
};

// Where a test's scores lie across the fleet.
struct FleetTest {
  std::string name;
  std::size_t machines = 0;
  double median = 0, deviation = 0;  // the machines' MAD scaled to a standard deviation
  double Low() const { return median - 3 * deviation; }
  double High() const { return median + 3 * deviation; }
};

struct Fleet {
  std::vector<MachineRow> machines;  // by host, then file
  std::vector<FleetTest> tests;      // in the order they first appear
  std::vector<std::string> problems;  // the files that could not be read, with the reason
};

// One summary's row; text is the file's content. Throws SummaryError.
MachineRow ReadSummary(const std::string& text, const std::string& source);

// The summary files of paths: a file as it is, a folder's *.json files at any depth (sorted).
// Throws SummaryError for a path that does not exist or a folder that cannot be read.
std::vector<std::string> SummaryFiles(const std::vector<std::string>& paths);

// Reads the files (a file that fails goes to problems), sorts the rows and marks the outliers.
Fleet ReadFleet(const std::vector<std::string>& files);
// Each test's median and deviation over the machines that ran it, and every machine's outliers; a
// test that fewer than 3 machines ran marks none.
void MarkOutliers(Fleet& fleet);

// The table for a terminal: a line per machine, an outlier's score marked "<" (low) or ">" (high),
// then a line per test with the fleet's median and its band.
std::vector<std::string> TableLines(const Fleet& fleet);
// The same table as CSV (RFC 4180), a header line first.
std::string CsvText(const Fleet& fleet);
// A page that needs nothing else: the table, then a chart (inline SVG) per test of each
// machine's score, sorted, over the fleet's band, the outliers in red.
std::string HtmlPage(const Fleet& fleet, const std::string& title);

}  // namespace fleet
