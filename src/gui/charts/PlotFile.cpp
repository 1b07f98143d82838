#include "gui/charts/PlotFile.h"

#include <cstdio>

#include <QApplication>

#include "core/view/Languages.h"
#include "gui/charts/ScoreChart.h"

namespace {

// Qt's own notes on the way (no runtime folder for a service, say) tell the user nothing about
// the file, whose result is returned; only its errors still reach standard error.
void ErrorsOnly(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The chart in the language asked for; its errors, on a command line's standard error, in English.
std::string Draw(const RunRecord& record, const std::string& path, UiLanguage language, const view::PlotNotes& notes) {
  ChartPanel panel(PlotLanguage(language), view::TestNaming::WindowAndRecorded);
  panel.resize(1200, 700);
  view::ChartView chart = view::ChartOf(record, PlotLanguage(language), view::TestNaming::WindowAndRecorded);
  view::MarkFault(chart, notes);
  panel.Draw(chart, record.serial);
  QFont titleFont = panel.Chart->titleFont();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  titleFont.setBold(true);
  panel.Chart->setTitleFont(titleFont);
  panel.Chart->setTitle(QString::fromStdString(notes.title));
  return SaveChartPng(panel, QString::fromStdString(path), UiLanguage::English).toStdString();
}

}  // namespace

std::string PlotRunToPng(const RunRecord& record, const std::string& path, UiLanguage language,
                         const view::PlotNotes& notes) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return Draw(record, path, language, notes);
  if (QCoreApplication::instance())
    return "Cannot draw \"" + path + "\": the program's application object has no widgets";
  int argc = 3;
  char program[] = "kelvara-plot", option[] = "-platform", platform[] = "offscreen";
  char* argv[] = {program, option, platform, nullptr};
  const QtMessageHandler previous = qInstallMessageHandler(ErrorsOnly);
  std::string result;
  {
    const QApplication application(argc, argv);
    result = Draw(record, path, language, notes);
  }
  qInstallMessageHandler(previous);
  return result;
}

const Language& PlotLanguage(UiLanguage language) {
  return language == UiLanguage::Chinese ? view::ChineseLanguage() : EnglishLanguage();
}
