// The chart as a PNG file without a display and without an application object of the caller's.

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
