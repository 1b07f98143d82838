// Start-up offscreen: the main window's caption and thanks list, the About window, the Help
// menu's addresses, the command line, the file association through the Options menu and
// dropped files.

#include <algorithm>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include <QDesktopServices>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include "core/certificates/Association.h"
#include "core/run/RunText.h"
#include "core/certificates/Certificate.h"
#include "support/SampleCertificate.h"
#include "core/run/Journal.h"
#include "core/run/RunController.h"
#include "gui/main/Shell.h"
#include "gui/main/AboutWindow.h"
#include "ProgramFixture.h"
#include "core/sysinfo/SystemInfo.h"
#include "gui/widgets/Language.h"

namespace fs = std::filesystem;

inline void PrintTo(const QUrl& url, std::ostream* out) { *out << url.toString().toStdString(); }

namespace {

// Stands in for the desktop's handlers: notes every address the program opens.
class OpenedUrls : public QObject {
  Q_OBJECT
 public:
  OpenedUrls() {
    for (const char* scheme : {"file", "https", "mailto"})
      QDesktopServices::setUrlHandler(scheme, this, "open");
  }
  ~OpenedUrls() override {
    for (const char* scheme : {"file", "https", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  QList<QUrl> urls;

 public slots:
  void open(const QUrl& url) { urls.append(url); }
};

using StartUpTest = ProgramTest;

TEST_F(StartUpTest, MainWindowCarriesTheBuildCaptionAndTheThanksList) {
  // This test program carries no version record, so the build text is empty; the program's own
  // caption is checked on the real executable.
  EXPECT_EQ(form->windowTitle(), "Kelvara 6.0 (Build: )");
  ASSERT_EQ(form->Credits.size(), 11);
  EXPECT_EQ(form->Credits[0], "My thanks fly out to:");
  for (int line = 1; line <= 4; ++line) EXPECT_TRUE(form->Credits[line].startsWith(' '));
  EXPECT_EQ(form->Credits[5], " And to everyone else who have also beta tested this program.");
  EXPECT_EQ(form->Credits[6], "");
  EXPECT_EQ(form->Credits[9], "Copyright (c) 2026 the Kelvara developers");  // and the licence
  EXPECT_EQ(form->Credits[10], "MIT licence: see the LICENSE file");
  EXPECT_FALSE(form->CertificateViewForm->isVisible());
  EXPECT_FALSE(form->CreateCertificateForm->isVisible());
  EXPECT_FALSE(form->AboutForm->isVisible());
}

// The journal of the window: a run that never ended is told in the console at start, and the
// window's own runs are journaled from start to end.
TEST_F(StartUpTest, ConsoleTellsOfAnInterruptedRunAndTheWindowJournalsItsRuns) {
  const std::string journal = DefaultJournalPath();
  platform::CreateFolders(journal.substr(0, journal.rfind('/') + 1));
  std::ofstream(journal, std::ios::trunc)
      << R"({"type":"start","time":"2026-12-01T10:00:00Z","run":"r1","mode":"normal"})" << '\n'
      << R"({"type":"progress","time":"2026-12-01T10:00:10Z","run":"r1","elapsed":10,)"
      << R"("tests":[{"name":"prime","passes":3,"score":12.5}]})" << '\n';
  // Eight hours east of UTC, the run started at 18:00 local time.
  setenv("TZ", "CST-8", 1);
  tzset();
  form->StartUp({});
  unsetenv("TZ");
  tzset();
  const QStringList console = form->Screen->Lines();
  const auto has = [&console](const char* text) {
    return std::any_of(console.begin(), console.end(), [text](const QString& l) { return l.contains(text); });
  };
  EXPECT_TRUE(has("上次运行没有结束")) << console.join('\n').toStdString();
  // In the console's own form, local time as its markers give it (18:00 on 2026-12-01), not the
  // journal's UTC.
  const std::string started = "开始于:        " + runtext::ConsoleDateTime(46357.75) + " (模式 normal)";
  EXPECT_TRUE(has(started.c_str())) << started << " in\n" << console.join('\n').toStdString();
  const std::string last = "最后记录:      " + runtext::ConsoleDateTime(46357.75 + 10.0 / 86400) + " (progress), 运行了 10 秒";
  EXPECT_TRUE(has(last.c_str())) << last;
  EXPECT_FALSE(has("T10:00:00Z"));
  EXPECT_TRUE(has("prime 12.50"));
  EXPECT_FALSE(FindInterruptedRun(journal)) << "told once: the next start does not tell it again";
  EXPECT_NE(ReadFileBytes(journal).find(R"("result":"did-not-end","run":"r1")"), std::string::npos)
      << ReadFileBytes(journal);

  form->Run().PressStart(RunMode::Heat);
  form->Run().Stop();
  const auto run = FindInterruptedRun(journal);
  EXPECT_FALSE(run) << "the window's run has no end record";
  EXPECT_NE(ReadFileBytes(journal).find(R"("mode":"heat")"), std::string::npos);
}

TEST_F(StartUpTest, AboutWindowShowsTheCreditsAtTheMainWindowsCornerEachTime) {
  form->move(120, 90);
  form->show();
  form->About1->trigger();
  TAboutForm& about = *form->AboutForm;
  ASSERT_TRUE(about.isVisible());
  EXPECT_EQ(about.windowTitle(), "关于 Kelvara");
  EXPECT_EQ(about.size(), QSize(349, 236));
  EXPECT_EQ(about.Memo1->Lines(), form->Credits);
  EXPECT_EQ(about.pos(), form->pos());

  EXPECT_EQ(about.FlatButton1->text(), "确定");
  QTest::mouseClick(about.FlatButton1, Qt::LeftButton);
  EXPECT_FALSE(about.isVisible());

  form->move(300, 210);
  form->About1->trigger();
  EXPECT_TRUE(about.isVisible());
  EXPECT_EQ(about.pos(), form->pos());
}

TEST_F(StartUpTest, HelpCommandsAndLinksOpenTheManualTheHomePageAndTheMail) {
  OpenedUrls opened;
  form->show();
  form->Readme1->trigger();
  form->Checkforanewversion1->trigger();
  form->About1->trigger();
  QTest::mouseClick(form->AboutForm->Label1, Qt::LeftButton);
  QTest::mouseClick(form->AboutForm->Label2, Qt::LeftButton);

  const QList<QUrl> expected = {
      QUrl::fromLocalFile(InDir("program/Readme.htm")), QUrl(kHomePage), QUrl(kHomePage),
      QUrl(kMakerMail)};
  EXPECT_EQ(opened.urls, expected);
  EXPECT_TRUE(kMakerMail.startsWith("mailto:"));
}

// An installed program lives in <prefix>/bin and its manual in <prefix>/share/kelvara; a copy
// beside the program (a build tree) comes first.
TEST_F(StartUpTest, HelpTopicsOpensTheManualBesideTheProgramElseTheInstalledOne) {
  OpenedUrls opened;
  fs::create_directories(Dir() / "program");
  fs::create_directories(Dir() / "share" / "kelvara");
  std::ofstream(Dir() / "share" / "kelvara" / "Readme.htm") << "installed";
  form->Readme1->trigger();
  std::ofstream(Dir() / "program" / "Readme.htm") << "beside";
  form->Readme1->trigger();

  const QList<QUrl> expected = {QUrl::fromLocalFile(InDir("share/kelvara/Readme.htm")),
                                QUrl::fromLocalFile(InDir("program/Readme.htm"))};
  EXPECT_EQ(opened.urls, expected);
}

// In English the English manual comes first, beside the program or installed; without one the
// Chinese manual opens.
TEST_F(StartUpTest, HelpTopicsOpensTheManualOfTheWindowsLanguage) {
  OpenedUrls opened;
  fs::create_directories(Dir() / "program");
  fs::create_directories(Dir() / "share" / "kelvara");
  std::ofstream(Dir() / "program" / "Readme.htm") << "beside";
  std::ofstream(Dir() / "share" / "kelvara" / "Readme.en.htm") << "installed";
  InstallTranslations(UiLanguage::English);
  form->Readme1->trigger();
  std::ofstream(Dir() / "program" / "Readme.en.htm") << "beside";
  form->Readme1->trigger();
  fs::remove(Dir() / "program" / "Readme.en.htm");
  fs::remove(Dir() / "share" / "kelvara" / "Readme.en.htm");
  form->Readme1->trigger();
  InstallTranslations(UiLanguage::Chinese);
  std::ofstream(Dir() / "program" / "Readme.en.htm") << "beside";
  form->Readme1->trigger();

  const QList<QUrl> expected = {QUrl::fromLocalFile(InDir("share/kelvara/Readme.en.htm")),
                                QUrl::fromLocalFile(InDir("program/Readme.en.htm")),
                                QUrl::fromLocalFile(InDir("program/Readme.htm")),
                                QUrl::fromLocalFile(InDir("program/Readme.htm"))};
  EXPECT_EQ(opened.urls, expected);
}

// A desktop without a browser: Help > Topics says so in a message box in the window's language,
// with the path of the manual it tried, instead of doing nothing.
TEST_F(StartUpTest, HelpTopicsWithoutABrowserTellsWhereTheManualIs) {
  QList<QUrl> tried;
  SetShellOpener([&tried](const QUrl& target) {
    tried.append(target);
    return false;
  });
  fs::create_directories(Dir() / "program");
  std::ofstream(Dir() / "program" / "Readme.htm") << "beside";
  std::ofstream(Dir() / "program" / "Readme.en.htm") << "beside";
  form->show();
  form->Readme1->trigger();
  InstallTranslations(UiLanguage::English);
  form->Readme1->trigger();
  InstallTranslations(UiLanguage::Chinese);
  SetShellOpener({});

  const QList<QUrl> expected = {QUrl::fromLocalFile(InDir("program/Readme.htm")),
                                QUrl::fromLocalFile(InDir("program/Readme.en.htm"))};
  EXPECT_EQ(tried, expected);
  ASSERT_EQ(answerer.seen().size(), 2u);
  const TSeenMessage& chinese = answerer.seen()[0];
  EXPECT_EQ(chinese.title, "主题");
  EXPECT_TRUE(chinese.text.contains("浏览器")) << chinese.text.toStdString();
  EXPECT_TRUE(chinese.text.endsWith(InDir("program/Readme.htm"))) << chinese.text.toStdString();
  const TSeenMessage& english = answerer.seen()[1];
  EXPECT_EQ(english.title, "Topics");
  EXPECT_TRUE(english.text.contains("browser")) << english.text.toStdString();
  EXPECT_TRUE(english.text.endsWith(InDir("program/Readme.en.htm"))) << english.text.toStdString();
}

// A genuine certificate at a path longer than 100 characters, as the file association hands it
// over.
class CertificateStartTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    const fs::path folder = Dir() / std::string(110, 'd');
    fs::create_directories(folder);
    certificate = QString::fromStdString((folder / "machine.kvc").string());
    WriteCertificateFile(certificate.toStdString(), SampleCertificateBody());
    leftover = Dir() / "c" / "KVT6_Temp_7.tmp";
    std::ofstream(leftover) << "left over";
  }

  QString certificate;
  fs::path leftover;
};

TEST_F(CertificateStartTest, ShowsOnlyTheViewerWithTheWholePathAndNoSweep) {
  ASSERT_GT(certificate.size(), 100);
  form->StartUp({certificate.toStdString()});
  LetEventsRun();

  EXPECT_TRUE(form->CertificateViewForm->isVisible());
  const QStringList lines = ViewerLines();
  ASSERT_FALSE(lines.isEmpty()) << "the viewer did not get the whole path";
  EXPECT_EQ(lines.first(), "Kelvara 6.0 [Basalt]");
  EXPECT_FALSE(form->isVisible());
  EXPECT_LT(form->geometry().right(), 0) << "the main window waits off the screen";
  EXPECT_TRUE(fs::exists(leftover)) << "a certificate start sweeps nothing";
  EXPECT_TRUE(answerer.seen().empty());
}

TEST_F(CertificateStartTest, ClosingTheViewerEndsTheProgram) {
  form->StartUp({certificate.toStdString()});
  LetEventsRun();
  ASSERT_TRUE(form->CertificateViewForm->isVisible());

  QTimer close;
  close.setSingleShot(true);
  QObject::connect(&close, &QTimer::timeout, [this] {
    QTest::mouseClick(form->CertificateViewForm->findChild<QAbstractButton*>("FlatButton1"),
                      Qt::LeftButton);
  });
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] { QCoreApplication::exit(1); });
  close.start(50);
  giveUp.start(20000);
  EXPECT_EQ(QCoreApplication::exec(), 0) << "the program runs on after its only window closed";
}

TEST_F(CertificateStartTest, AShortArgumentStartsNormallyAndSweeps) {
  form->StartUp({"abc"});
  LetEventsRun();
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->CertificateViewForm->isVisible());
  EXPECT_FALSE(fs::exists(leftover));
}

// The Options menu's commands run as the menu runs them: through the application's event
// handling, so that an error reaches the application's error handler.
class AssociationMenuTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    // The desktop's database tools are not what is tested here.
    setenv("PATH", InDir("no-tools").toUtf8().constData(), 1);
    form->show();
  }

  void Choose(QAction* item) {
    QMetaObject::invokeMethod(item, &QAction::trigger, Qt::QueuedConnection);
    LetEventsRun();
  }
};

TEST_F(AssociationMenuTest, SetAssociatesCertificatesWithThisProgramAndRemoveUndoesIt) {
  Choose(form->Set1);
  EXPECT_TRUE(answerer.seen().empty());
  const std::string entry = ReadFileBytes(association::DesktopEntryPath());
  EXPECT_NE(entry.find("Exec=" + association::ExecLine(platform::ProgramPath()) + "\n"),
            std::string::npos)
      << entry;
  EXPECT_NE(ReadFileBytes(association::MimePackagePath()).find("*.kvc"), std::string::npos);
  EXPECT_NE(ReadFileBytes(association::MimeAppsListPath()).find("application/x-kelvara-certificate="),
            std::string::npos);

  Choose(form->Remove1);
  EXPECT_FALSE(fs::exists(association::DesktopEntryPath()));
  EXPECT_FALSE(fs::exists(association::MimePackagePath()));
}

TEST_F(AssociationMenuTest, AFailedWriteIsShownInAMessageBoxAndTheProgramRunsOn) {
  // A file where the applications folder belongs makes the desktop entry unwritable.
  const fs::path applications = fs::path(association::DesktopEntryPath()).parent_path();
  fs::create_directories(applications.parent_path());
  std::ofstream(applications) << "not a folder";

  Choose(form->Set1);
  ASSERT_EQ(answerer.seen().size(), 1u);
  EXPECT_EQ(answerer.seen()[0].text,
            QString::fromStdString("Failed to set data for '" + association::DesktopEntryPath() + "'"));
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->FlatSpeedButton1->isEnabled());
}

struct DropOutcome {
  bool enterAccepted;
  bool dropAccepted;
};

// Drags the files onto a bare part of the window and drops them there, as the window system
// delivers it.
DropOutcome DropOntoWindow(const QWidget& form, const std::vector<std::string>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const std::string& path : paths) urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
  data.setUrls(urls);
  QWindow* window = form.windowHandle();
  const QPoint bare(4, 200);
  QDragEnterEvent enter(bare, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &enter);
  QDropEvent drop(bare, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window, &drop);
  return {enter.isAccepted(), drop.isAccepted()};
}

TEST_F(StartUpTest, DroppedFilesFillDroppedFilesAndNothingElseHappens) {
  form->show();
  const QStringList console = form->Screen->Lines();
  const std::vector<std::string> paths = {"/tmp/one.kvc", "/tmp/two files.kvc"};

  const DropOutcome outcome = DropOntoWindow(*form, paths);

  EXPECT_TRUE(outcome.enterAccepted);
  EXPECT_TRUE(outcome.dropAccepted);
  EXPECT_EQ(form->System1->DroppedFiles(), paths);
  EXPECT_EQ(form->Screen->Lines(), console);
  EXPECT_FALSE(form->CertificateViewForm->isVisible());
}

// The dialog reads the system through a TSystem of its own: showing it again and again leaves
// nothing with the main window, and drops still go to the window's TSystem.
TEST_F(StartUpTest, ShowingTheCertificateDialogAgainLeavesNothingBehindAndDropsWithTheWindow) {
  form->show();
  const qsizetype children = form->children().size();
  for (int showing = 0; showing < 3; ++showing) {
    form->CreateCertificateForm->show();
    form->CreateCertificateForm->close();
  }
  EXPECT_EQ(form->children().size(), children);

  EXPECT_TRUE(DropOntoWindow(*form, {"/tmp/one.kvc"}).dropAccepted);
  EXPECT_EQ(form->System1->DroppedFiles(), std::vector<std::string>{"/tmp/one.kvc"});
}

}  // namespace

#include "StartUpTest.moc"
