#pragma once
// The chart of a run: each test's score on the left axis, the CPU temperature and clock on axes
// of their own on the right when the run has them, over the run's time. The window and the PNG
// renderer draw the same chart.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <QChart>
#include <QString>

#include "charts/RunRecord.h"

class QChartView;
class QLineSeries;
class QValueAxis;

struct ChartCaptions {
  QString score, temperature, clock;
  QString seconds, minutes, hours;  // time axis, by the run's length
  QString noSensors;                // the chart's title when there are no sensor series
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

  // The line of a test (by its recorded name), of the temperature, of the clock; nullptr when the
  // record has none yet.
  QLineSeries* TestLine(const QString& name) const;
  QLineSeries* TemperatureLine() const { return temperature_.line; }
  QLineSeries* ClockLine() const { return clock_.line; }
  QValueAxis* TimeAxis() const { return timeAxis_; }

 private:
  struct Shown {
    QLineSeries* line = nullptr;
    std::size_t count = 0;
    unsigned merges = 0;
  };
  void Show(const TimeSeries& source, Shown& shown, bool reload);
  void ShowSensor(const TimeSeries& source, Shown& shown, QValueAxis*& axis, const QString& caption,
                  const QColor& colour, bool fromZero, bool reload);
  void ChooseTimeUnit(double span, bool& reload);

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

// Writes what view shows into a PNG file. Empty on success, else the reason with the file's name.
QString SaveChartPng(QChartView& view, const QString& path);
