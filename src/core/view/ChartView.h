#pragma once
// What the chart of a run (the window "性能曲线" and its PNG) shows, computed without a toolkit:
// each test's line under its name in the language given and in a colour of its own, the CPU
// temperature and clock on axes of their own on the right when the run has them, the axes'
// ranges and titles, and above the chart why there are no score lines (yet) and why there are no
// sensor lines. Qt Charts and a GDI chart draw the same ChartView.

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/Translatable.h"
#include "core/run/RunRecord.h"

namespace view {

struct Rgb {
  unsigned char red, green, blue;
  bool operator==(const Rgb&) const = default;
};

struct ChartAxis {
  std::string title;
  double min = 0, max = 0;
  int ticks = 5;  // tick marks from min to max, both ends included, evenly spaced
  const char* labelFormat = "%.0f";  // of a tick's label, for printf
};

// The vertical axis a line is drawn against.
enum class ChartScale { Score, Temperature, Clock };
enum class LinePen { Solid, Dashed, Dotted };

struct ChartLine {
  std::string name;  // in the legend
  Rgb colour;
  LinePen pen;
  ChartScale scale;
  // Its points, in seconds since the run started: the record's own series, which the view does
  // not copy (a window appends what it has not drawn yet; TimeSeries::Merges says when to reload).
  const TimeSeries* series;
  std::string test;  // the recorded name of a test's line ("quicksort"); empty for a sensor's
};

// A vertical line across the scores at a moment of the run, named in the legend: its first fault.
struct ChartMark {
  double at;  // in the time axis's unit
  std::string name;
  Rgb colour;
  LinePen pen;
};

struct ChartView {
  double secondsPerUnit = 1;  // of the time axis: seconds up to 5 minutes, minutes up to 5 hours, then hours
  ChartAxis time, score;
  std::optional<ChartAxis> temperature, clock;  // on the right, from the sensor's first point
  // The tests in the order their first score came, then the temperature and the clock.
  std::vector<ChartLine> lines;
  std::optional<ChartMark> mark;
  std::string scoreNote;   // why no test has a line: empty once one has scored
  std::string sensorNote;  // why there are no sensor lines: empty while the run has its sensors
};

// How a test's line is named: as the main window names the test ("Modular"), or for a chart read
// beside kvstress's output, with the name kvstress gives it too ("Modular (prime)").
enum class TestNaming { Window, WindowAndRecorded };

// The chart of record in language.
ChartView ChartOf(const RunRecord& record, const Language& language, TestNaming naming = TestNaming::Window);

// The fixed colour of a test's line, by its recorded name; grey for a name of no test.
Rgb TestColour(const std::string& test);

// The range [min, max] widened to round numbers, with the tick marks between them at a round step
// (1, 2 or 5 times a power of ten) that gives about `ticks` of them.
ChartAxis RoundAxis(std::string title, double min, double max, int ticks = 5);

// A window's caption and the "save as PNG" command of the chart window.
std::string ChartFormTitle(const Language& language);
std::string SavePngCaption(const Language& language);
// The start of the message that a PNG could not be written, before the file's name and the reason.
std::string CannotWriteCaption(const Language& language);

// ---- A recorded run's chart as a file (kvplot)

// What a PNG of a kvstress run shows beside its record.
struct PlotNotes {
  std::string title;                   // above the chart; empty for none
  std::optional<double> faultSeconds;  // the run's first fault, in seconds since it started
  std::string faultCaption;            // its line's name in the legend
};

// The notes of a kvstress summary: its machine, start and verdict as the title ("host
// (processor), started 2026-12-14 01:07:41 UTC: PASSED"), its first fault's moment and module.
// What the summary lacks is left out.
PlotNotes NotesOfSummary(const nlohmann::ordered_json& summary, const Language& language);

// Marks the notes' fault on chart; the time axis reaches it.
void MarkFault(ChartView& chart, const PlotNotes& notes);

// The name a PNG is written under: the name as given, with ".png" added when it has no suffix.
std::string PngFileName(const std::string& name);

}  // namespace view
