// The Chinese window shows no English sentence on its own: in the situations that bring texts
// of the code without Qt to the screen, every text the windows and boxes show is read, and three
// or more Latin words in a row outside brackets fail the test. The fault block's fixed lines,
// the banner, paths and module names read the same in every language and are left out.

#include <fstream>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QChartView>
#include <QGroupBox>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QAbstractAxis>

#include "MainFormFixture.h"
#include "core/platform/Faults.h"
#include "core/run/Journal.h"
#include "core/run/RunText.h"
#include "gui/charts/ChartForm.h"
#include "gui/widgets/Language.h"
#include "support/ModalWindow.h"
#include "support/ScopedVariable.h"

namespace {

// Lines that read the same in every language: the fault block's and the banner's.
bool IsFixedLine(const QString& line) {
  using namespace platform::FaultBlock;
  for (const char* start : {Module, Error, " Error caused by:", Fatal, End, Unstable, Stopped})
    if (line.startsWith(QString::fromUtf8(start))) return true;
  for (const std::string& banner : runtext::Banner())
    if (!banner.empty() && line == QString::fromStdString(banner)) return true;
  return false;
}

// line without what stands in brackets or quotes: the system's words, paths and names.
QString OutsideBrackets(const QString& line) {
  static const QRegularExpression quoted(QStringLiteral(R"("[^"]*"|“[^”]*”)"));
  static const QRegularExpression innermost(QStringLiteral(R"(\([^()]*\)|（[^（）]*）|\[[^\[\]]*\])"));
  QString text = line;
  text.remove(quoted);
  for (qsizetype length = -1; length != text.size();) {
    length = text.size();
    text.remove(innermost);
  }
  return text;
}

// A word of an English sentence: Latin letters with the punctuation of a sentence; a path, a
// number, a name with digits or a module's class name ("TQuickSort") is none.
bool IsLatinWord(const QString& token) {
  static const QRegularExpression word(QStringLiteral(R"(^[A-Za-z]+(['-][A-Za-z]+)*[,.:;!?]*$)"));
  static const QRegularExpression module(QStringLiteral(R"(^T[A-Z][A-Za-z]+[,.:;]*$)"));
  return word.match(token).hasMatch() && !module.match(token).hasMatch();
}

// The lines of text that hold three or more Latin words in a row outside brackets.
QStringList EnglishSentences(const QString& text) {
  QStringList found;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    if (IsFixedLine(line)) continue;
    int inRow = 0;
    for (const QString& token : OutsideBrackets(line).split(QRegularExpression(QStringLiteral(R"(\s+)")), Qt::SkipEmptyParts)) {
      inRow = IsLatinWord(token) ? inRow + 1 : 0;
      if (inRow == 3) {
        found.append(line);
        break;
      }
    }
  }
  return found;
}

// Every text a window shows: its title, labels, buttons, group titles, fields, the console and
// other memos, the menus' items and the chart's titles and legend. (The windows that it owns are
// among its children: those hidden are left out.)
QStringList TextsOf(const QWidget* window) {
  QStringList texts{window->windowTitle()};
  for (const QWidget* control : window->findChildren<QWidget*>()) {
    if (!control->isVisible()) continue;
    if (const auto* label = qobject_cast<const QLabel*>(control)) texts.append(label->text());
    else if (const auto* button = qobject_cast<const QAbstractButton*>(control)) texts.append(button->text());
    else if (const auto* box = qobject_cast<const QGroupBox*>(control)) texts.append(box->title());
    else if (const auto* edit = qobject_cast<const QLineEdit*>(control)) texts.append(edit->text());
    else if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control)) texts.append(memo->toPlainText());
    else if (const auto* view = qobject_cast<const QChartView*>(control)) {
      const QChart* chart = view->chart();
      texts.append(chart->title());
      for (const QAbstractAxis* axis : chart->axes()) texts.append(axis->titleText());
      for (const QLegendMarker* marker : chart->legend()->markers()) texts.append(marker->label());
    }
  }
  // The window's own menus, closed or open.
  for (const QMenu* menu : window->findChildren<QMenu*>()) {
    if (menu->parentWidget()->window() != window) continue;
    texts.append(menu->title());
    for (const QAction* action : menu->actions()) texts.append(action->text());
  }
  return texts;
}

class ChineseWindowTest : public MainFormTest {
 protected:
  void SetUp() override {
    InstallTranslations(UiLanguage::Chinese);
    MainFormTest::SetUp();
  }

  // A new window, made after the test has set up the environment it reads as it is made.
  void NewWindow() {
    form.reset();
    form = std::make_unique<RecordingMainForm>();
    form->show();
  }

  // The texts of every window shown now, and of the boxes collected so far.
  QStringList ShownTexts() const {
    QStringList texts = boxTexts_;
    for (const QWidget* window : QApplication::topLevelWidgets())
      if (window->isVisible()) texts.append(TextsOf(window));
    return texts;
  }

  // Gives the command and collects the texts of the message box it opens, then closes the box.
  void CollectBoxOf(QAction* command) {
    bool shown = false;
    OnModalWindow<QMessageBox>([this, &shown](QMessageBox* box) {
      boxTexts_ << box->windowTitle() << box->text() << box->informativeText();
      for (const QAbstractButton* button : box->buttons()) boxTexts_ << button->text();
      shown = true;
      box->close();
    });
    command->trigger();
    EXPECT_TRUE(shown) << command->text().toStdString() << " opened no box";
  }

  void ExpectNoEnglishSentence() const {
    QStringList english;
    for (const QString& text : ShownTexts()) english.append(EnglishSentences(text));
    EXPECT_TRUE(english.isEmpty()) << english.join('\n').toStdString();
  }

  // A short normal run, stopped once every test has scored.
  void RunUntilEveryTestScored() {
    StartNormalRun();
    ASSERT_TRUE(WaitForAllScores());
    Click(form->FlatSpeedButton2);
    ASSERT_TRUE(WaitForDrainedRun());
  }

  TempDir elsewhere_;

 private:
  QStringList boxTexts_;
};

// The finder itself: today's kinds of English texts are found, the fixed and bracketed ones not.
TEST(EnglishSentences, FindsSentencesButNotFixedLinesPathsOrBracketedWords) {
  EXPECT_EQ(EnglishSentences("无传感器: no CPU temperature sensor").size(), 1);
  EXPECT_EQ(EnglishSentences("没有可测试的显卡:\nno Vulkan loader: /x/libvulkan.so.1").size(), 1);
  EXPECT_EQ(EnglishSentences("Not stopped after 10 s: TCache").size(), 1);
  for (const char* shown : {"Error message recieved from module TQuickSort", " Error: cannot write the file here",
                            "Testing Stopped, your system is unstable.", "Kelvara 6.0 [Basalt]",
                            "没有权限 (Permission denied by the system)", "未测试: 驱动器 c (/tmp/a b/c) 未写入",
                            "CPU 71 °C, 800-3400 MHz", "模块 TQuickSort TCache TPrime", "“no usable value here”"})
    EXPECT_TRUE(EnglishSentences(shown).isEmpty()) << shown;
}

TEST_F(ChineseWindowTest, AnInterruptedRunInTheJournal) {
  const std::string journal = DefaultJournalPath();
  platform::CreateFolders(journal.substr(0, journal.rfind('/') + 1));
  std::ofstream(journal, std::ios::trunc)
      << R"({"type":"start","time":"2026-12-01T10:00:00Z","run":"r1","mode":"normal"})" << '\n'
      << R"({"type":"progress","time":"2026-12-01T11:02:05Z","run":"r1","elapsed":3725,)"
      << R"("tests":[{"name":"prime","passes":3,"score":12.5}]})" << '\n';
  form->StartUp({});
  ASSERT_GT(Console().size(), int(runtext::Banner().size()) + 1) << "the interrupted run is told";
  ExpectNoEnglishSentence();
}

TEST_F(ChineseWindowTest, TheMemoryErrorBoxWithoutEdacOrMachineChecks) {
  CollectBoxOf(form->HardwareErrors1);
  ExpectNoEnglishSentence();
}

TEST_F(ChineseWindowTest, TheGraphicsCardBoxWithTheVulkanLoaderPointedAway) {
  const ScopedVariable loader("KELVARA_VULKAN_LOADER", (elsewhere_.path() / "libvulkan.so.1").string());
  CollectBoxOf(form->TestGpu1);
  ExpectNoEnglishSentence();
}

TEST_F(ChineseWindowTest, TheChartAfterAShortRunWithoutSensors) {
  RunUntilEveryTestScored();
  form->PerformanceChart1->trigger();
  ASSERT_TRUE(WaitFor([this] { return form->ChartForm->isVisible(); }));
  ExpectNoEnglishSentence();
  form->ChartForm->close();
}

// Neither the drives nor the journal can be written: the run tells both in the console.
TEST_F(ChineseWindowTest, ARunWhoseDrivesAndJournalCannotBeWritten) {
  const std::string blocker = (elsewhere_.path() / "file").string();
  platform::WriteWholeFile(blocker, "");
  const ScopedVariable state("XDG_STATE_HOME", blocker);
  const ScopedVariable drives("KELVARA_DRIVES", "c=" + (elsewhere_.path() / "missing").string() + ":fixed");
  NewWindow();
  RunUntilEveryTestScored();
  EXPECT_TRUE(ConsoleHasLineStarting(QStringLiteral("未测试: 驱动器 c"))) << Console().join('\n').toStdString();
  EXPECT_TRUE(ConsoleHasLineStarting(QStringLiteral("日志: "))) << Console().join('\n').toStdString();
  ExpectNoEnglishSentence();
}

}  // namespace
