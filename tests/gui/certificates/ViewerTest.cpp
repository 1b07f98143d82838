// The certificate viewer offscreen, driven as the program drives it: a genuine certificate is
// shown, a changed one is reported as fake, unusable files close the viewer, and the file is
// never changed by viewing.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QFileInfo>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/certificates/Certificate.h"
#include "gui/certificates/CertificateViewer.h"
#include "gui/certificates/WindowTestSupport.h"
#include "core/platform/Files.h"
#include "support/SameBytes.h"
#include "support/TempDir.h"
#include "gui/widgets/Flat.h"
#include "gui/widgets/Language.h"

namespace {

std::vector<std::string> SampleBody() {
  TCertificateText text;
  text.testedText = "0 Days, 2 Hours, 5 Minutes";
  text.systemInfoLines = SystemInfoLines({"王五", "Acme", "Pentium III", "Family: 6, Model: 8",
                                          "Intel", "1.0 GHz", "Board", "Chipset", "Fan",
                                          "512 MB", "Linux"});
  text.commentLines = {CertificateUserText("稳定"), "second"};
  return BuildCertificateBody(text, "Creation time and date: 12:00:00, 12.12.2026", "saltsalt");
}

class ViewerTest : public ::testing::Test {
 protected:
  ViewerTest() : viewer_(nullptr) {
    WriteCertificateFile(genuinePath_, SampleBody());
    genuineBytes_ = platform::ReadWholeFile(genuinePath_);
  }

  std::string InDir(const std::string& name) const { return (dir_.path() / name).string(); }

  void Request(const std::string& path) { RequestCertificateAndSettle(viewer_, QString::fromStdString(path)); }

  void WriteBytes(const std::string& path, const std::string& bytes) const {
    platform::WriteWholeFile(path, bytes);
  }

  QStringList MemoLines() { return viewer_.findChild<TFlatMemo*>("Memo1")->Lines(); }

  QString BottomCaption() {
    return viewer_.findChild<QWidget*>("FlatPanel2")->findChild<QLabel*>()->text();
  }

  TempDir dir_;
  const std::string genuinePath_ = InDir("genuine.kvc");
  std::string genuineBytes_;
  TCertificateViewForm viewer_;
  MessageBoxAnswerer answerer_;
};

TEST_F(ViewerTest, AGenuineCertificateShowsItsBodyWithoutDigestsAndSaltLine) {
  Request(genuinePath_);

  EXPECT_TRUE(viewer_.isVisible());
  EXPECT_TRUE(answerer_.seen().empty());
  const QStringList lines = MemoLines();
  const std::vector<std::string> body = SampleBody();
  ASSERT_EQ(lines.size(), static_cast<qsizetype>(body.size() - 1));
  EXPECT_EQ(lines.first(), "Kelvara 6.0 [Basalt]");
  EXPECT_EQ(lines[7], " Tested: 0 Days, 2 Hours, 5 Minutes");
  EXPECT_EQ(lines[12], " User´s name: 王五");
  EXPECT_EQ(lines[25], "稳定");
  EXPECT_EQ(lines.last(), "Creation time and date: 12:00:00, 12.12.2026");
  EXPECT_FALSE(lines.contains("saltsalt"));
  EXPECT_EQ(BottomCaption(), "此鉴定被核实为可信的");
  EXPECT_EQ(viewer_.windowTitle(), "鉴定查看器 - " + QFileInfo(QString::fromStdString(genuinePath_)).fileName());
  EXPECT_EQ(viewer_.size(), QSize(518, 343));
  EXPECT_TRUE(SameBytes(platform::ReadWholeFile(genuinePath_), genuineBytes_));

  viewer_.findChild<QAbstractButton*>("FlatButton1")->click();
  EXPECT_FALSE(viewer_.isVisible());
}

// The fake box in a Chinese window, and in an English one in the program's English words.
TEST_F(ViewerTest, TheFakeBoxSpeaksTheWindowsLanguage) {
  std::string changed = genuineBytes_;
  changed[changed.size() - 20] ^= 0x01;
  WriteBytes(genuinePath_, changed);
  Request(genuinePath_);
  InstallTranslations(UiLanguage::English);
  Request(genuinePath_);
  InstallTranslations(UiLanguage::Chinese);
  ASSERT_EQ(answerer_.seen().size(), 2u);
  EXPECT_EQ(answerer_.seen()[0].title, "错误!!");
  EXPECT_EQ(answerer_.seen()[0].text, "此鉴定是伪造的!!");
  EXPECT_EQ(answerer_.seen()[1].title, "Error!!");
  EXPECT_EQ(answerer_.seen()[1].text, "This Certificate is FAKE!!");
}

TEST_F(ViewerTest, ACertificateChangedInOneByteIsReportedAsFake) {
  const struct {
    const char* where;
    std::size_t position;
  } cases[] = {
      {"a byte of the body", genuineBytes_.size() - 20},
      {"a byte of the first digest line", 5},
      {"a byte of the last digest line", genuineBytes_.find('\x0a', 100) - 5},
  };
  for (const auto& change : cases) {
    SCOPED_TRACE(change.where);
    std::string changed = genuineBytes_;
    changed[change.position] ^= 0x01;
    WriteBytes(genuinePath_, changed);
    const std::size_t before = answerer_.seen().size();

    Request(genuinePath_);

    ASSERT_EQ(answerer_.seen().size(), before + 1);
    const TSeenMessage& message = answerer_.seen().back();
    EXPECT_EQ(message.title, "错误!!");
    EXPECT_EQ(message.text, "此鉴定是伪造的!!");
    EXPECT_EQ(message.icon, QMessageBox::NoIcon);
    EXPECT_EQ(message.buttons, QMessageBox::Ok);
    EXPECT_TRUE(MemoLines().isEmpty());
    EXPECT_FALSE(viewer_.isVisible());
    EXPECT_TRUE(SameBytes(platform::ReadWholeFile(genuinePath_), changed));
  }
}

TEST_F(ViewerTest, UnusableFilesCloseTheViewerSilentlyAndLeaveNothingOnDisplay) {
  std::string nineLines = JoinLines({"a", "b", "c", "d", "e", "f", "g", "h", "i"});
  ScrambleBytes(nineLines, kCertificateKey);
  WriteBytes(InDir("short.kvc"), nineLines);
  WriteBytes(InDir("empty.kvc"), "");
  const struct {
    const char* what;
    std::string path;
  } cases[] = {
      {"fewer than ten lines", InDir("short.kvc")},
      {"an empty file", InDir("empty.kvc")},
      {"a missing file", InDir("missing.kvc")},
      {"a folder", dir_.path().string()},
  };
  for (const auto& unusable : cases) {
    SCOPED_TRACE(unusable.what);
    Request(genuinePath_);
    ASSERT_TRUE(viewer_.isVisible());

    Request(unusable.path);

    EXPECT_FALSE(viewer_.isVisible());
    EXPECT_TRUE(MemoLines().isEmpty());
  }
  EXPECT_TRUE(answerer_.seen().empty());
  EXPECT_TRUE(SameBytes(platform::ReadWholeFile(InDir("short.kvc")), nineLines));
}

TEST_F(ViewerTest, TheSameFileRequestedAgainIsProcessedAgain) {
  Request(genuinePath_);
  ASSERT_TRUE(viewer_.isVisible());

  std::string changed = genuineBytes_;
  changed[genuineBytes_.size() - 20] ^= 0x01;
  WriteBytes(genuinePath_, changed);
  Request(genuinePath_);
  EXPECT_EQ(answerer_.seen().size(), 1u);
  EXPECT_FALSE(viewer_.isVisible());

  Request(genuinePath_);
  EXPECT_EQ(answerer_.seen().size(), 2u);

  WriteBytes(genuinePath_, genuineBytes_);
  Request(genuinePath_);
  EXPECT_EQ(answerer_.seen().size(), 2u);
  EXPECT_TRUE(viewer_.isVisible());
  EXPECT_FALSE(MemoLines().isEmpty());
}

TEST_F(ViewerTest, AFileThatCannotBeReadShowsWhyAndClosesTheViewer) {
  std::string path = InDir("locked.kvc");
  WriteBytes(path, genuineBytes_);
  std::filesystem::permissions(path, std::filesystem::perms::none);
  // A privileged user reads it all the same; this file exists and cannot be read by anyone.
  if (std::ifstream(path).is_open()) path = "/proc/self/mem";

  Request(path);

  ASSERT_EQ(answerer_.seen().size(), 1u);
  const TSeenMessage& message = answerer_.seen().front();
  EXPECT_EQ(message.icon, QMessageBox::Critical);
  EXPECT_TRUE(message.text.contains(QString::fromStdString(path))) << message.text.toStdString();
  EXPECT_FALSE(viewer_.isVisible());
  EXPECT_TRUE(MemoLines().isEmpty());
}

// A named pipe would hold the viewer up for good and a huge file would exhaust the memory:
// both are refused at once, with the reason.
TEST_F(ViewerTest, APipeOrAnOversizedFileIsRefusedWithTheReason) {
  const std::string pipe = InDir("pipe.kvc");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string huge = InDir("huge.kvc");
  WriteBytes(huge, std::string(kLargestCertificate + 1, '\n'));
  const struct {
    std::string path;
    QString reason;
    QString chinese;  // the window's language first, the system's words after it
  } cases[] = {{pipe, "not a regular file", "不是普通文件 (not a regular file)"},
               {huge, "larger than", "超过 " + QString::number(kLargestCertificate) + " 字节"}};
  for (const auto& refused : cases) {
    SCOPED_TRACE(refused.path);
    const std::size_t before = answerer_.seen().size();

    Request(refused.path);

    ASSERT_EQ(answerer_.seen().size(), before + 1);
    const TSeenMessage& message = answerer_.seen().back();
    EXPECT_EQ(message.icon, QMessageBox::Critical);
    EXPECT_TRUE(message.text.contains(QString::fromStdString(refused.path))) << message.text.toStdString();
    EXPECT_TRUE(message.text.contains(refused.reason)) << message.text.toStdString();
    EXPECT_TRUE(message.text.contains(refused.chinese)) << message.text.toStdString();
    EXPECT_TRUE(MemoLines().isEmpty());
  }
}

// In command-line mode the viewer is the only window; the test runs the program's event loop
// and sees whether closing the viewer ends it.
class CommandLineViewerTest : public ViewerTest {
 protected:
  void SetUp() override { QApplication::setQuitOnLastWindowClosed(false); }
  void TearDown() override { QApplication::setQuitOnLastWindowClosed(true); }

  static constexpr int kNotEnded = 7;

  // Runs the event loop with close started in it; the exit code tells whether the loop was
  // ended by the viewer (0) or by the time limit. An end that is expected gets a minute, however
  // busy the machine; one that must not come gets two seconds to show itself.
  template <class Close>
  int RunUntilEnded(Close close, int limitMilliseconds = 60000) {
    QTimer::singleShot(0, close);
    // Scoped, so that it cannot end some later test's event loop.
    QTimer timeLimit;
    timeLimit.setSingleShot(true);
    QObject::connect(&timeLimit, &QTimer::timeout, [] { QApplication::exit(kNotEnded); });
    timeLimit.start(limitMilliseconds);
    return QApplication::exec();
  }
};

TEST_F(CommandLineViewerTest, ClosingTheViewerByAnyMeansEndsTheProgram) {
  viewer_.SetClosesProgram(true);
  std::string changed = genuineBytes_;
  changed[5] ^= 0x01;
  WriteBytes(InDir("fake.kvc"), changed);

  EXPECT_EQ(RunUntilEnded([this] { viewer_.RequestCertificate(QString::fromStdString(InDir("fake.kvc"))); }), 1)
      << "a fake certificate ends the program with 1";
  EXPECT_EQ(answerer_.seen().size(), 1u);

  Request(genuinePath_);
  EXPECT_EQ(RunUntilEnded([this] { viewer_.findChild<QAbstractButton*>("FlatButton1")->click(); }), 0);

  Request(genuinePath_);
  EXPECT_EQ(RunUntilEnded([this] { viewer_.close(); }), 0);
}

// Named on the command line, a file that cannot be shown is explained in a message box and on
// standard error, with its path and the reason; the program ends with 2 once the box is closed.
TEST_F(CommandLineViewerTest, AnUnusableFileIsExplainedThenTheProgramEnds) {
  viewer_.SetClosesProgram(true);
  WriteBytes(InDir("short.kvc"), JoinLines({"only", "three", "lines"}));
  const struct {
    const char* what;
    std::string path;
    std::string reason;
  } cases[] = {
      {"a missing file", InDir("missing.kvc"), std::strerror(ENOENT)},
      {"a folder", dir_.path().string(), ""},
      {"fewer than ten lines", InDir("short.kvc"), "太短, 不是鉴定"},
  };
  for (const auto& unusable : cases) {
    SCOPED_TRACE(unusable.what);
    const std::size_t seenBefore = answerer_.seen().size();
    testing::internal::CaptureStderr();
    const int ended = RunUntilEnded([&] { viewer_.RequestCertificate(QString::fromStdString(unusable.path)); });
    const std::string errorOutput = testing::internal::GetCapturedStderr();

    EXPECT_EQ(ended, 2) << "the program did not end with 2 when the box closed";
    ASSERT_EQ(answerer_.seen().size(), seenBefore + 1);
    const TSeenMessage& message = answerer_.seen().back();
    EXPECT_EQ(message.icon, QMessageBox::Critical);
    EXPECT_TRUE(message.text.startsWith("无法")) << "in the window's language: " << message.text.toStdString();
    EXPECT_TRUE(message.text.contains(QString::fromStdString(unusable.path))) << message.text.toStdString();
    EXPECT_TRUE(message.text.contains(QString::fromStdString(unusable.reason))) << message.text.toStdString();
    EXPECT_GT(message.text.size(), QString::fromStdString(unusable.path).size() + 12) << "no reason given";
    // Qt's own notes may follow on standard error; the explanation comes first, as one line.
    EXPECT_TRUE(errorOutput.starts_with(message.text.toStdString() + "\n")) << errorOutput;
    EXPECT_FALSE(viewer_.isVisible()) << "an empty viewer flashed up";
  }
}

TEST_F(CommandLineViewerTest, OtherwiseClosingTheViewerLeavesTheProgramRunning) {
  Request(genuinePath_);
  EXPECT_EQ(RunUntilEnded([this] { viewer_.close(); }, 2000), kNotEnded);
}

}  // namespace
