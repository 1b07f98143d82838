#pragma once
// The chart of a run drawn with Qt Charts from what core/view/ChartView.h says it shows: each
// test's line, the CPU temperature and clock on axes of their own on the right, and above the
// chart why there are no score lines (yet) and why there are no sensor lines, wrapped to the
// width. The window and the PNG renderer draw the same panel.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QChart>
#include <QString>
#include <QWidget>

#include "core/run/RunRecord.h"
#include "core/view/ChartView.h"
#include "gui/widgets/Language.h"

class QChartView;
class QLabel;
class QLineSeries;
class QValueAxis;

class ScoreChart : public QChart {
 public:
  ScoreChart();

  // Brings the chart up to chart, the view of the record whose serial is run: appends the points
  // it has not shown yet, reloads a series whose record merged its points (every series for
  // another run's record or another time unit), adds lines and axes that are new, sets the axes.
  void Draw(const view::ChartView& chart, std::uint64_t run);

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
  Shown& ShownOf(const view::ChartLine& line);
  QLineSeries* NewLine(const view::ChartLine& line, QValueAxis* axis);
  void Follow(const TimeSeries& source, Shown& shown, bool reload);
  void DrawMark(const view::ChartMark& mark);
  // Forgets the run shown: its lines, its sensor axes and its mark.
  void Clear();

  QValueAxis* timeAxis_;
  QValueAxis* scoreAxis_;
  QValueAxis* temperatureAxis_ = nullptr;
  QValueAxis* clockAxis_ = nullptr;
  std::vector<Shown> tests_;
  Shown temperature_, clock_;
  QLineSeries* mark_ = nullptr;
  double secondsPerUnit_ = 1;
  std::uint64_t run_ = 0;  // serial of the record shown
};

// The chart with the notes about missing scores and sensors above it, in language.
class ChartPanel : public QWidget {
 public:
  explicit ChartPanel(const Language& language, view::TestNaming naming = view::TestNaming::Window,
                      QWidget* parent = nullptr);
  void Update(const RunRecord& record);
  // Shows chart, the view of the record whose serial is run, with what its caller added (a mark).
  void Draw(const view::ChartView& chart, std::uint64_t run);

  ScoreChart* Chart;
  QChartView* View;
  QLabel* ScoreNote;   // hidden once a test has scored
  QLabel* SensorNote;  // hidden while the run has its sensors

 private:
  const Language& language_;
  view::TestNaming naming_;
};

// Writes what panel shows into a PNG file. Empty on success, else the reason with the file's
// name, in errorLanguage.
QString SaveChartPng(ChartPanel& panel, const QString& path, UiLanguage errorLanguage = InstalledLanguage());
