#pragma once
// The chart of a run: each test's score on the left axis, in a colour of its own that never
// changes and under the name the main window gives it, the CPU temperature and clock on axes of
// their own on the right when the run has them, over the run's time. Above the chart, why there
// are no score lines (yet) and why there are no sensor lines, wrapped to the width. The window and the PNG renderer draw the
// same panel.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QChart>
#include <QString>
#include <QWidget>

#include "core/run/RunRecord.h"
#include "gui/widgets/Language.h"

class QChartView;
class QLabel;
class QLineSeries;
class QValueAxis;
struct TestEntry;

struct ChartCaptions {
  QString score, temperature, clock;
  QString seconds, minutes, hours;  // time axis, by the run's length
  QString noSensors;                // before the reason when there are no sensor series
  QString noScores;                 // while no test has scored (a heat run never does)
  QString cannotWrite;              // before the PNG file's name and the reason
  QString (*testCaption)(const TestEntry& test);  // a test's line in the legend
  UiLanguage language;              // of the reasons of the system's errors (with cannotWrite)
};
// The window's captions.
extern const ChartCaptions ChineseCaptions;
// The command line's captions, for terminals and machines without CJK fonts.
extern const ChartCaptions EnglishCaptions;

class ScoreChart : public QChart {
 public:
  explicit ScoreChart(const ChartCaptions& captions);

  // Brings the chart up to the record: appends the points it has not shown yet, reloads a series
  // whose record merged its points (and every series for another run's record), adds series for
  // new tests and sensors, rescales the axes.
  void Update(const RunRecord& record);

  // A vertical line across the scores at seconds since the run started, named caption in the
  // legend: the moment of the run's fault. Marked after the last Update.
  void MarkFault(double seconds, const QString& caption);

  // The line of a test (by its recorded name, "quicksort"), of the temperature, of the clock;
  // nullptr when the record has none yet.
  QLineSeries* TestLine(const std::string& name) const;
  QLineSeries* TemperatureLine() const { return temperature_.line; }
  QLineSeries* ClockLine() const { return clock_.line; }
  QValueAxis* TimeAxis() const { return timeAxis_; }

 private:
  struct Shown {
    QLineSeries* line = nullptr;
    std::string test;  // the recorded name of a test's line
    std::size_t count = 0;
    unsigned merges = 0;
  };
  void Show(const TimeSeries& source, Shown& shown, bool reload);
  void ShowSensor(const TimeSeries& source, Shown& shown, QValueAxis*& axis, const QString& caption,
                  const QColor& colour, bool fromZero, bool reload);
  void ChooseTimeUnit(double span, bool& reload);
  void AddTestLine(const std::string& test);
  // Forgets the run shown: its lines, its sensor axes, the time unit and the score axis's range.
  void Clear();

  ChartCaptions captions_;
  QValueAxis* timeAxis_;
  QValueAxis* scoreAxis_;
  QValueAxis* temperatureAxis_ = nullptr;
  QValueAxis* clockAxis_ = nullptr;
  std::vector<Shown> tests_;
  Shown temperature_, clock_;
  double secondsPerUnit_ = 1;
  std::uint64_t run_ = 0;  // serial of the record shown
};

// The chart with the notes about missing scores and sensors above it.
class ChartPanel : public QWidget {
 public:
  explicit ChartPanel(const ChartCaptions& captions, QWidget* parent = nullptr);
  void Update(const RunRecord& record);

  const ChartCaptions& Captions() const { return captions_; }

  ScoreChart* Chart;
  QChartView* View;
  QLabel* ScoreNote;   // hidden once a test has scored
  QLabel* SensorNote;  // hidden while the run has its sensors

 private:
  ChartCaptions captions_;
};

// The fixed colour of a test's line, by its recorded name; grey for a name of no test.
QColor TestColour(const std::string& name);

// Writes what panel shows into a PNG file. Empty on success, else the reason with the file's
// name, in the panel's language.
QString SaveChartPng(ChartPanel& panel, const QString& path);
