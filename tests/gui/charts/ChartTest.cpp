// The chart of a recorded run, drawn offscreen, and its window.

#include <QAbstractButton>
#include <QChartView>
#include <QFileDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QMessageBox>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "gui/charts/ChartForm.h"
#include "gui/charts/RecordedRun.h"
#include "gui/charts/ScoreChart.h"
#include "gui/widgets/Flat.h"
#include "gui/widgets/SystemReason.h"
#include "core/sensors/SensorSource.h"
#include "support/ModalWindow.h"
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
    ExpectLineHolds(chart.TestLine(test.name), test.scores, secondsPerUnit);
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
  EXPECT_TRUE(form.Panel->SensorNote->isHidden());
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
  ChartPanel panel(EnglishLanguage());
  const ScoreChart& chart = *panel.Chart;
  panel.Update(record);
  ExpectChartHolds(chart, record);

  for (int t = 10; t < 4000; ++t) {
    record.AddScore("quicksort", t, 700);
    record.AddScore("whetstone", t, 120);
    record.AddSensors(t, 90.0, 2000.0);
    if (t % 500 == 0) panel.Update(record);
  }
  panel.Update(record);
  EXPECT_GT(record.tests[0].scores.Merges(), 0u);
  EXPECT_EQ(chart.TimeAxis()->titleText(), "time (min)");
  ExpectChartHolds(chart, record, 60);

  // The next run's lines replace the last run's, even where the new run has more points.
  const RunRecord longer = RecordedRun(30);
  ChartPanel panelOfShortRun(EnglishLanguage());
  panelOfShortRun.Update(RecordedRun(10));
  panelOfShortRun.Update(longer);
  ExpectChartHolds(*panelOfShortRun.Chart, longer);

  RunRecord next;
  next.AddScore("cache", 0.9, 300);
  next.sensorsUnavailable = Sentence::Words("no CPU temperature sensor (hwmon chips and thermal zones: none)");
  panel.Update(next);
  EXPECT_EQ(chart.TestLine("cache")->points().size(), 1);
  EXPECT_EQ(chart.TestLine("quicksort"), nullptr);
  EXPECT_EQ(chart.TemperatureLine(), nullptr);
  EXPECT_EQ(chart.TimeAxis()->titleText(), "time (s)");
}

// A machine without sensors: the scores alone, and the panel says why there are no more, in
// full, wrapped to its width.
TEST(ScoreChart, WithoutSensorsSaysSoInFull) {
  const TempDir sysfs;
  RunRecord record;
  record.AddScore("prime", 1, 400);
  record.sensorsUnavailable = sensors::SensorSource(sysfs.path().string()).UnavailableReason();
  ChartPanel panel(WindowLanguage());
  panel.resize(400, 300);
  panel.show();
  panel.Update(record);
  EXPECT_EQ(panel.SensorNote->text().toStdString(), view::ChartOf(record, WindowLanguage()).sensorNote);
  EXPECT_TRUE(panel.SensorNote->text().startsWith(QStringLiteral("无传感器: ")));
  EXPECT_TRUE(panel.SensorNote->isVisible());
  EXPECT_TRUE(panel.SensorNote->wordWrap());
  EXPECT_LE(panel.SensorNote->width(), panel.width());
  EXPECT_EQ(panel.Chart->TemperatureLine(), nullptr);
  EXPECT_EQ(panel.Chart->ClockLine(), nullptr);
  EXPECT_EQ(panel.Chart->axes(Qt::Vertical).size(), 1);
}

// Each test's line is drawn in its colour and under its name.
TEST(ScoreChart, EachTestsLineHasItsColourAndName) {
  const RunRecord record = RecordedRun();
  ChartPanel panel(WindowLanguage());
  panel.Update(record);
  for (const view::ChartLine& line : view::ChartOf(record, WindowLanguage()).lines) {
    SCOPED_TRACE(line.name);
    const QLineSeries* shown = line.scale == view::ChartScale::Score ? panel.Chart->TestLine(line.test)
                               : line.scale == view::ChartScale::Temperature ? panel.Chart->TemperatureLine()
                                                                            : panel.Chart->ClockLine();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->pen().color(), QColor(line.colour.red, line.colour.green, line.colour.blue));
    EXPECT_EQ(shown->pen().style(), line.pen == view::LinePen::Solid ? Qt::SolidLine : Qt::DashLine);
    EXPECT_EQ(shown->name().toStdString(), line.name);
  }
  EXPECT_EQ(panel.Chart->TestLine("prime")->name(), QStringLiteral("模块性测试"));
}

// After a normal run, a heat run (sensors only, no scores) is drawn on axes of its own: the
// normal run's lines are gone, the axes are the heat run's, and a run without sensors after one
// with them keeps no sensor axis.
TEST(ScoreChart, FitsTheAxesToTheRunShown) {
  ChartPanel panel(WindowLanguage());
  const ScoreChart& chart = *panel.Chart;
  RunRecord normal;
  for (int t = 0; t < 600; ++t) {
    normal.AddScore("quicksort", t, 5000);
    normal.AddSensors(t, 90.0, 3000.0);
  }
  panel.Update(normal);
  ASSERT_GE(static_cast<QValueAxis*>(chart.axes(Qt::Vertical).first())->max(), 5000);

  RunRecord heat;
  for (int t = 0; t < 20; ++t) heat.AddSensors(t, 45.0 + t, 2000.0);
  panel.Update(heat);
  const view::ChartView shown = view::ChartOf(heat, WindowLanguage());
  const auto expectAxis = [](const QAbstractAxis* axis, const view::ChartAxis& expected) {
    ASSERT_NE(axis, nullptr);
    const auto* values = static_cast<const QValueAxis*>(axis);
    EXPECT_EQ(values->titleText().toStdString(), expected.title);
    EXPECT_EQ(values->min(), expected.min);
    EXPECT_EQ(values->max(), expected.max);
    EXPECT_EQ(values->tickCount(), expected.ticks);
  };
  expectAxis(chart.axes(Qt::Vertical).first(), shown.score);
  expectAxis(chart.TimeAxis(), shown.time);
  expectAxis(chart.axes(Qt::Vertical, chart.TemperatureLine()).first(), *shown.temperature);
  expectAxis(chart.axes(Qt::Vertical, chart.ClockLine()).first(), *shown.clock);
  EXPECT_EQ(chart.TestLine("quicksort"), nullptr);

  RunRecord withoutSensors;
  withoutSensors.AddScore("cache", 1, 50);
  panel.Update(withoutSensors);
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
  EXPECT_EQ(image.size(), form.Panel->size());

  const QString unwritable = QString::fromStdString((dir.path() / "none" / "run.png").string());
  const QString error = form.SaveAs(unwritable);
  EXPECT_TRUE(error.startsWith(QStringLiteral("无法写入文件 \"") + unwritable + "\": 文件或文件夹不存在 (")) << error.toStdString();
}

// "保存为PNG" into a file that exists, under its name without the suffix: the dialog adds ".png"
// and asks before the file is replaced; "No" leaves it as it was.
TEST(ChartForm, SavingOverAnExistingFileAsksFirstUnderTheNameWithItsSuffix) {
  TempDir dir;
  const std::filesystem::path existing = dir.path() / "chartzh.png";
  std::ofstream(existing) << "an earlier chart";
  TChartForm form;
  form.show();
  form.Refresh(RecordedRun());
  QString asked;
  OnModalWindow<QFileDialog>([&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->defaultSuffix(), "png");
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    OnModalWindow<QMessageBox>([&](QMessageBox* box) {
      asked = box->text();
      box->button(QMessageBox::No)->click();
      OnModalWindow<QFileDialog>([](QFileDialog* again) { again->reject(); });
    });
    dialog->selectFile(QString::fromStdString((dir.path() / "chartzh").string()));
    QMetaObject::invokeMethod(dialog, "accept");  // as the Save button does
  });
  form.SaveButton->click();
  EXPECT_TRUE(asked.contains("chartzh.png")) << asked.toStdString();
  std::ifstream kept(existing);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "an earlier chart");
}

// The caption of "保存为PNG" keeps clear of its button's frame.
TEST(ChartForm, TheSaveButtonsCaptionHasRoomInsideItsFrame) {
  TChartForm form;
  form.show();
  const QFontMetrics metrics(form.SaveButton->font());
  const QSize caption = metrics.size(Qt::TextSingleLine, form.SaveButton->text());
  EXPECT_GE(form.SaveButton->width() - caption.width(), 16);
  EXPECT_GE(form.SaveButton->height() - caption.height(), 4);
}

// A run without scores (the heat mode's) says why the chart has no score line; the first score
// takes the note away.
TEST(ScoreChart, ARunWithoutScoresSaysWhy) {
  ChartPanel panel(WindowLanguage());
  panel.resize(400, 300);
  panel.show();
  EXPECT_TRUE(panel.ScoreNote->isHidden()) << "before the first record";
  RunRecord heat;
  heat.sensorsUnavailable = Sentence::Words("no CPU temperature sensor");
  panel.Update(heat);
  EXPECT_TRUE(panel.ScoreNote->isVisible());
  EXPECT_EQ(panel.ScoreNote->text().toStdString(), view::ChartOf(heat, WindowLanguage()).scoreNote);
  RunRecord normal;
  normal.AddScore("prime", 1, 400);
  panel.Update(normal);
  EXPECT_TRUE(panel.ScoreNote->isHidden());
}

}  // namespace
