// kvplot as kvstress --plot and a user run it: the chart of a summary's series as a PNG file,
// and a clear message and status for every summary or file it cannot use.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QImage>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/run/RunRecordJson.h"
#include "gui/charts/RecordedRun.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kWait{60};

// Pixels of a colour within a small distance of want.
int PixelsOf(const QImage& image, QColor want) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - want.red()) + std::abs(c.green() - want.green()) + std::abs(c.blue() - want.blue()) < 40)
        ++count;
    }
  return count;
}

class Kvplot : public testing::Test {
 protected:
  // Runs kvplot with arguments (input on its standard input); its exit status.
  int Run(const std::vector<std::string>& arguments, const std::string& input = {}) {
    ChildCommand command(KVPLOT_PROGRAM, arguments);
    command.RemoveVariable("QT_QPA_PLATFORM");  // it needs no display whatever the environment says
    command.RemoveVariable("DISPLAY");
    command.RemoveVariable("WAYLAND_DISPLAY");
    command.SetVariable("KELVARA_LANG", language);
    command.input = input;
    ChildProcess program(command);
    const ChildEnd end = program.Finish(kWait);
    EXPECT_FALSE(end.timedOut);
    EXPECT_TRUE(end.Exited()) << end;
    output = program.TakeOut();
    errors = program.TakeErr();
    return end.exitCode;
  }

  // A file of dir holding text; its path.
  std::string Write(const std::string& name, const std::string& text) const {
    const fs::path path = dir.path() / name;
    std::ofstream(path) << text;
    return path.string();
  }
  std::string InDir(const std::string& name) const { return (dir.path() / name).string(); }
  QImage Png(const std::string& name) const { return QImage(QString::fromStdString(InDir(name)), "PNG"); }

  TempDir dir;
  std::string language = "en";
  std::string output, errors;
};

std::string SummaryOf(const RunRecord& record) {
  return nlohmann::ordered_json{{"result", "stable"}, {"series", SeriesJson(record)}}.dump(2);
}

TEST_F(Kvplot, DrawsTheSeriesOfASummaryAsTheWindowDoes) {
  const std::string summary = Write("summary.json", SummaryOf(RecordedRun()));
  ASSERT_EQ(Run({summary, InDir("run.png")}), 0) << errors;
  EXPECT_EQ(errors, "");
  const QImage chart = Png("run.png");
  ASSERT_EQ(chart.size(), QSize(1200, 700));
  EXPECT_GT(PixelsOf(chart, Qt::red), 100) << "the temperature";
  EXPECT_GT(PixelsOf(chart, QColor(0x1f, 0x77, 0xb4)), 100) << "quicksort's blue";
  EXPECT_GT(PixelsOf(chart, QColor(0x94, 0x67, 0xbd)), 100) << "prime's purple";

  // The same from standard input, a run without sensors: its scores and no sensor line.
  RunRecord scoresOnly = RecordedRun();
  scoresOnly.temperature = TimeSeries();
  scoresOnly.clockMhz = TimeSeries();
  scoresOnly.sensorsUnavailable = Sentence::Words("no CPU temperature sensor");
  ASSERT_EQ(Run({"-", InDir("scores.png")}, SummaryOf(scoresOnly)), 0) << errors;
  const QImage scores = Png("scores.png");
  ASSERT_EQ(scores.size(), QSize(1200, 700));
  EXPECT_GT(PixelsOf(scores, QColor(0x1f, 0x77, 0xb4)), 100);
  EXPECT_EQ(PixelsOf(scores, Qt::red), 0);
}

TEST_F(Kvplot, SaysWhyItDrewNothing) {
  const std::string good = Write("summary.json", SummaryOf(RecordedRun()));
  const std::string png = InDir("run.png");
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string message;
  } cases[] = {
      {{InDir("missing.json"), png}, 1, "kvplot: Cannot open file \"" + InDir("missing.json") + "\": "},
      {{Write("torn.json", R"({"series": {"scores": )"), png}, 1, "kvplot: the summary \"" + InDir("torn.json") + "\" is not JSON: "},
      {{Write("per-core.json", R"({"result": "stable", "per_core": {}})"), png}, 1, "no \"series\" in it"},
      {{Write("odd.json", R"({"series": {"clock_mhz": [[1, 2, 3]]}})"), png}, 1, "series.clock_mhz[0]: not a [seconds, value] pair"},
      {{good, InDir("missing/run.png")}, 1, "kvplot: Cannot write file \"" + InDir("missing/run.png") + "\": "},
      {{good}, 2, "kvplot: needs the summary and the PNG file"},
      {{good, png, png}, 2, "kvplot: needs the summary and the PNG file"},
      {{"--size", good, png}, 2, "kvplot: unknown option --size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front() + (c.arguments.size() > 1 ? " " + c.arguments[1] : ""));
    EXPECT_EQ(Run(c.arguments), c.status) << errors;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(output, "");
  }
  EXPECT_FALSE(fs::exists(dir.path() / "run.png"));

  ASSERT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(output.rfind("Usage: kvplot SUMMARY.json FILE.png\n", 0), 0u) << output;
  EXPECT_EQ(errors, "");
}

// A run that faulted, drawn in Chinese into a name without a suffix: the file gets ".png", and a
// dotted black line marks the fault that the same run without its fault lacks.
TEST_F(Kvplot, MarksTheFaultInEitherLanguageAndAddsTheSuffix) {
  nlohmann::ordered_json summary = nlohmann::ordered_json::parse(SummaryOf(RecordedRun()));
  summary["start"] = "2026-12-14T01:07:41Z";
  summary["result"] = "fault";
  summary["faults"] = nlohmann::ordered_json::parse(
      R"([{"module": "TQuickSort", "text": "Exception", "time": "2026-12-14T01:08:01Z"}])");
  language = "zh";
  ASSERT_EQ(Run({Write("fault.json", summary.dump()), InDir("chartzh")}), 0) << errors;
  EXPECT_FALSE(fs::exists(dir.path() / "chartzh"));
  const QImage faulted = Png("chartzh.png");
  ASSERT_EQ(faulted.size(), QSize(1200, 700));

  summary.erase("faults");
  ASSERT_EQ(Run({Write("clean.json", summary.dump()), InDir("clean.png")}), 0) << errors;
  EXPECT_GT(PixelsOf(faulted, Qt::black), PixelsOf(Png("clean.png"), Qt::black) + 150) << "the fault's line";

  // Its errors, on standard error, stay English whatever the chart's language.
  EXPECT_EQ(Run({InDir("clean.json"), InDir("missing/chart.png")}), 1);
  EXPECT_NE(errors.find("kvplot: Cannot write file \"" + InDir("missing/chart.png") + "\": No such file"),
            std::string::npos) << errors;
}

}  // namespace
