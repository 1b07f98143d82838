// The chart as a PNG file without a display and without an application object of the caller's.

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <utility>

#include "gui/charts/PlotFile.h"
#include "gui/charts/RecordedRun.h"
#include "support/TempDir.h"

namespace {

// Pixels of the temperature line's red.
int RedPixels(const QImage& image) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++count;
    }
  return count;
}

TEST(PlotFile, DrawsTheRunIntoAPngFile) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  TempDir dir;
  const std::string path = (dir.path() / "run.png").string();
  EXPECT_EQ(PlotRunToPng(RecordedRun(), path), "");
  const QImage withSensors(QString::fromStdString(path), "PNG");
  ASSERT_EQ(withSensors.size(), QSize(1200, 700));
  EXPECT_GT(RedPixels(withSensors), 100);

  RunRecord scoresOnly = RecordedRun();
  scoresOnly.temperature = TimeSeries();
  EXPECT_EQ(PlotRunToPng(scoresOnly, path), "");  // a second drawing in the same process
  EXPECT_EQ(RedPixels(QImage(QString::fromStdString(path), "PNG")), 0);

  const std::string unwritable = (dir.path() / "none" / "run.png").string();
  EXPECT_EQ(PlotRunToPng(RecordedRun(), unwritable).rfind("Cannot write file \"" + unwritable + "\": ", 0), 0u);
}

// kvplot writes a PNG file whatever the name given: a name without a suffix gets ".png".
TEST(PlotFile, ANameWithoutSuffixGetsPng) {
  const std::pair<std::string, std::string> names[] = {
      {"en-chart", "en-chart.png"},
      {"/home/user/run.v2/chart", "/home/user/run.v2/chart.png"},
      {"/home/user/chart.png", "/home/user/chart.png"},
      {"/home/user/chart.PNG", "/home/user/chart.PNG"},
      {"", ""},
  };
  for (const auto& [given, written] : names) EXPECT_EQ(PngFileName(given), written) << given;
}

// The title and the fault's line of a summary, in either language; what the summary lacks is
// left out, never made up.
TEST(PlotFile, NotesOfASummary) {
  const auto summary = nlohmann::ordered_json::parse(R"({
      "machine": {"cpu": {"name": "Core i7", "brand": "Intel(R) Core(TM) i7-8700  "}, "host": "bench1"},
      "start": "2026-12-14T01:07:41Z", "result": "fault",
      "faults": [{"module": "TQuickSort", "text": "Exception", "time": "2026-12-14T01:09:11Z"}]})");
  const PlotNotes english = NotesOfSummary(summary, UiLanguage::English);
  EXPECT_EQ(english.title, "bench1 (Intel(R) Core(TM) i7-8700), started 2026-12-14 01:07:41 UTC: FAILED: fault");
  EXPECT_EQ(english.faultSeconds, 90.0);
  EXPECT_EQ(english.faultCaption, "fault (TQuickSort)");
  const PlotNotes chinese = NotesOfSummary(summary, UiLanguage::Chinese);
  EXPECT_EQ(chinese.title, "bench1 (Intel(R) Core(TM) i7-8700)，2026-12-14 01:07:41 UTC 开始：失败：故障");
  EXPECT_EQ(chinese.faultCaption, "故障 (TQuickSort)");

  const PlotNotes bare = NotesOfSummary(nlohmann::ordered_json::parse(R"({"result": "stable", "faults": []})"),
                                        UiLanguage::English);
  EXPECT_EQ(bare.title, "PASSED");
  EXPECT_FALSE(bare.faultSeconds.has_value());
}

}  // namespace
