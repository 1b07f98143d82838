#include "gui/charts/PlotFile.h"

#include <cstdio>
#include <filesystem>

#include <QApplication>

#include "core/platform/Time.h"
#include "core/workers/TestTable.h"
#include "gui/charts/ScoreChart.h"

namespace {

// Qt's own notes on the way (no runtime folder for a service, say) tell the user nothing about
// the file, whose result is returned; only its errors still reach standard error.
void ErrorsOnly(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) std::fprintf(stderr, "%s\n", qPrintable(message));
}

// A test's line under the name the window gives it and the name kvstress gives it.
template <const ChartCaptions& Captions>
QString BothNames(const TestEntry& test) {
  return Captions.testCaption(test) + QStringLiteral(" (%1)").arg(QLatin1String(test.name));
}

// The chart in the language asked for; its errors, on a command line's standard error, in English.
ChartCaptions PlotCaptions(UiLanguage language) {
  ChartCaptions captions = language == UiLanguage::Chinese ? ChineseCaptions : EnglishCaptions;
  captions.testCaption = language == UiLanguage::Chinese ? &BothNames<ChineseCaptions> : &BothNames<EnglishCaptions>;
  captions.cannotWrite = EnglishCaptions.cannotWrite;
  captions.language = UiLanguage::English;
  return captions;
}

std::string Draw(const RunRecord& record, const std::string& path, const PlotNotes& notes) {
  ChartPanel panel(PlotCaptions(notes.language));
  panel.resize(1200, 700);
  panel.Update(record);
  QFont titleFont = panel.Chart->titleFont();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  titleFont.setBold(true);
  panel.Chart->setTitleFont(titleFont);
  panel.Chart->setTitle(QString::fromStdString(notes.title));
  if (notes.faultSeconds) panel.Chart->MarkFault(*notes.faultSeconds, QString::fromStdString(notes.faultCaption));
  return SaveChartPng(panel, QString::fromStdString(path)).toStdString();
}

// The verdict of a summary's result, in the words of kvstress's last line.
std::string VerdictText(const std::string& result, UiLanguage language) {
  const bool chinese = language == UiLanguage::Chinese;
  if (result == "stable") return chinese ? "通过" : "PASSED";  // (not translated)
  if (result == "fault") return chinese ? "失败：故障" : "FAILED: fault";  // (not translated)
  if (result == "timing-error") return chinese ? "失败：计时错误" : "FAILED: timing error";  // (not translated)
  if (result == "environment-error") return chinese ? "停止：环境错误" : "STOPPED: environment error";  // (not translated)
  if (result == "interrupted") return chinese ? "中断，无故障" : "INTERRUPTED, no fault";  // (not translated)
  return result;
}

// A member of an object; null for anything else (a summary of an older kvstress lacks some).
nlohmann::ordered_json Member(const nlohmann::ordered_json& json, const char* key) {
  return json.is_object() && json.contains(key) ? json[key] : nlohmann::ordered_json();
}

// A text member without the blanks around it (a processor's brand string has some); empty for
// anything else.
std::string Text(const nlohmann::ordered_json& json, const char* key) {
  const nlohmann::ordered_json member = Member(json, key);
  if (!member.is_string()) return "";
  const std::string text = member.get<std::string>();
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "host (processor), started 2026-12-14 01:07:41 UTC: PASSED": the machine, the date and the
// verdict, from what the summary holds of them.
std::string Title(const nlohmann::ordered_json& summary, UiLanguage language) {
  const nlohmann::ordered_json machine = Member(summary, "machine");
  std::string processor = Text(Member(machine, "cpu"), "brand");
  if (processor.empty()) processor = Text(Member(machine, "cpu"), "name");
  std::string title = Text(machine, "host");
  if (!processor.empty()) title += (title.empty() ? "" : " ") + ("(" + processor + ")");
  std::string start = Text(summary, "start");
  if (start.size() == 20) start = start.substr(0, 10) + " " + start.substr(11, 8) + " UTC";
  if (!start.empty())
    title += language == UiLanguage::Chinese ? "，" + start + " 开始" : ", started " + start;  // (not translated)
  const std::string verdict = VerdictText(Text(summary, "result"), language);
  if (!title.empty() && !verdict.empty()) title += language == UiLanguage::Chinese ? "：" : ": ";  // (not translated)
  return title + verdict;
}

// The moment of the run's first fault and its line's name; nothing without a fault or times.
void MarkFirstFault(const nlohmann::ordered_json& summary, PlotNotes& notes) {
  const nlohmann::ordered_json faults = Member(summary, "faults");
  if (!faults.is_array() || faults.empty()) return;
  const auto start = platform::UnixSecondsOfIso8601(Text(summary, "start"));
  const auto fault = platform::UnixSecondsOfIso8601(Text(faults[0], "time"));
  if (!start || !fault || *fault < *start) return;
  notes.faultSeconds = double(*fault - *start);
  const std::string module = Text(faults[0], "module");
  notes.faultCaption = (notes.language == UiLanguage::Chinese ? "故障" : "fault") +  // (not translated)
                       (module.empty() ? "" : " (" + module + ")");
}

}  // namespace

std::string PlotRunToPng(const RunRecord& record, const std::string& path, const PlotNotes& notes) {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return Draw(record, path, notes);
  if (QCoreApplication::instance())
    return "Cannot draw \"" + path + "\": the program's application object has no widgets";
  int argc = 3;
  char program[] = "kelvara-plot", option[] = "-platform", platform[] = "offscreen";
  char* argv[] = {program, option, platform, nullptr};
  const QtMessageHandler previous = qInstallMessageHandler(ErrorsOnly);
  std::string result;
  {
    const QApplication application(argc, argv);
    result = Draw(record, path, notes);
  }
  qInstallMessageHandler(previous);
  return result;
}

std::string PngFileName(const std::string& name) {
  if (name.empty() || std::filesystem::path(name).has_extension()) return name;
  return name + ".png";
}

PlotNotes NotesOfSummary(const nlohmann::ordered_json& summary, UiLanguage language) {
  PlotNotes notes;
  notes.language = language;
  notes.title = Title(summary, language);
  MarkFirstFault(summary, notes);
  return notes;
}
