// The chart of a recorded run, drawn offscreen, and its window.

#include <QChartView>
#include <QImage>
#include <QLineSeries>
#include <QValueAxis>

#include <gtest/gtest.h>

#include "charts/ChartForm.h"
#include "charts/RecordedRun.h"
#include "charts/ScoreChart.h"
#include "support/TempDir.h"

namespace {

// Each line holds exactly the series' points, in the chart's time unit.
void ExpectLineHolds(const QLineSeries* line, const TimeSeries& series, double secondsPerUnit) {
  ASSERT_NE(line, nullptr);
  const QList<QPointF> shown = line->points();
  ASSERT_EQ(shown.size(), static_cast<qsizetype>(series.Points().size())) << line->name().toStdString();
  for (qsizetype i = 0; i < shown.size(); ++i) {
    EXPECT_DOUBLE_EQ(shown[i].x(), series.Points()[i].seconds / secondsPerUnit);
    EXPECT_DOUBLE_EQ(shown[i].y(), series.Points()[i].value);
  }
}

void ExpectChartHolds(const ScoreChart& chart, const RunRecord& record, double secondsPerUnit = 1) {
  for (const auto& test : record.tests)
    ExpectLineHolds(chart.TestLine(QString::fromStdString(test.name)), test.scores, secondsPerUnit);
  ExpectLineHolds(chart.TemperatureLine(), record.temperature, secondsPerUnit);
  ExpectLineHolds(chart.ClockLine(), record.clockMhz, secondsPerUnit);
}

TEST(ScoreChart, DrawsEachRecordedSeriesWithSensorsOnAxesOfTheirOwn) {
  const RunRecord record = RecordedRun();
  TChartForm form;
  form.show();
  form.Refresh(record);

  ExpectChartHolds(*form.Chart, record);
  EXPECT_EQ(form.Chart->series().size(), 5);
  EXPECT_EQ(form.Chart->axes(Qt::Vertical).size(), 3);  // score; temperature and clock on the right
  EXPECT_EQ(form.Chart->axes(Qt::Vertical, form.Chart->TemperatureLine()).first()->alignment(), Qt::AlignRight);
  EXPECT_TRUE(form.Chart->title().isEmpty());
  // Every point is inside the axes' ranges.
  for (const auto* line : {form.Chart->TestLine("quicksort"), form.Chart->TemperatureLine(), form.Chart->ClockLine()}) {
    const auto* axis = static_cast<QValueAxis*>(form.Chart->axes(Qt::Vertical, const_cast<QLineSeries*>(line)).first());
    for (const QPointF& point : line->points()) {
      EXPECT_GE(point.y(), axis->min());
      EXPECT_LE(point.y(), axis->max());
      EXPECT_LE(point.x(), form.Chart->TimeAxis()->max());
    }
  }
}

// Heartbeat after heartbeat the chart follows the record: new points are appended, merged points
// and a longer time unit reload the lines, and a new run's record replaces the old run's.
TEST(ScoreChart, FollowsTheRecordAsTheRunGoesOn) {
  RunRecord record = RecordedRun(10);
  ScoreChart chart(EnglishCaptions);
  chart.Update(record);
  ExpectChartHolds(chart, record);

  for (int t = 10; t < 4000; ++t) {
    record.AddScore("quicksort", t, 700);
    record.AddScore("whetstone", t, 120);
    record.AddSensors(t, 90.0, 2000.0);
    if (t % 500 == 0) chart.Update(record);
  }
  chart.Update(record);
  EXPECT_GT(record.tests[0].scores.Merges(), 0u);
  EXPECT_EQ(chart.TimeAxis()->titleText(), EnglishCaptions.minutes);
  ExpectChartHolds(chart, record, 60);

  // The next run's lines replace the last run's, even where the new run has more points.
  const RunRecord longer = RecordedRun(30);
  ScoreChart chartOfShortRun(EnglishCaptions);
  chartOfShortRun.Update(RecordedRun(10));
  chartOfShortRun.Update(longer);
  ExpectChartHolds(chartOfShortRun, longer);

  RunRecord next;
  next.AddScore("cache", 0.9, 300);
  next.sensorsUnavailable = "no CPU temperature sensor (hwmon chips and thermal zones: none)";
  chart.Update(next);
  EXPECT_EQ(chart.TestLine("cache")->points().size(), 1);
  EXPECT_EQ(chart.TestLine("quicksort"), nullptr);
  EXPECT_TRUE(chart.TemperatureLine()->points().isEmpty());
  EXPECT_EQ(chart.TimeAxis()->titleText(), EnglishCaptions.seconds);
}

// A machine without sensors: the scores alone, and the chart says why there are no more.
TEST(ScoreChart, WithoutSensorsSaysSo) {
  RunRecord record;
  record.AddScore("prime", 1, 400);
  record.sensorsUnavailable = "no cpufreq clock under /sys/devices/system/cpu/";
  ScoreChart chart(ChineseCaptions);
  chart.Update(record);
  EXPECT_EQ(chart.title(), QStringLiteral("无传感器: no cpufreq clock under /sys/devices/system/cpu/"));
  EXPECT_EQ(chart.TemperatureLine(), nullptr);
  EXPECT_EQ(chart.ClockLine(), nullptr);
  EXPECT_EQ(chart.axes(Qt::Vertical).size(), 1);
}

TEST(ChartForm, SavesTheChartAsPng) {
  TempDir dir;
  TChartForm form;
  form.resize(640, 400);
  form.show();
  form.Refresh(RecordedRun());
  const QString path = QString::fromStdString((dir.path() / "run.png").string());
  EXPECT_EQ(form.SaveAs(path), QString());
  const QImage image(path, "PNG");
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), form.ChartView->size());

  const QString unwritable = QString::fromStdString((dir.path() / "none" / "run.png").string());
  const QString error = form.SaveAs(unwritable);
  EXPECT_TRUE(error.startsWith(QStringLiteral("Cannot write file \"") + unwritable + "\": ")) << error.toStdString();
}

}  // namespace
