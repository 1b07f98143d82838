// The certificate creation dialog offscreen, with an injected processor and clock: the
// detected fields, what showing again restores, the replacements of empty fields, and the
// certificate that Create writes, as the viewer then shows it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <filesystem>
#include <fstream>

#include "core/certificates/Certificate.h"
#include "gui/certificates/CertificateWriter.h"
#include "gui/certificates/CertificateViewer.h"
#include "gui/certificates/CertificateDialog.h"
#include "gui/certificates/WindowTestSupport.h"
#include "core/platform/SystemFacts.h"
#include "core/platform/Time.h"
#include "support/TempDir.h"
#include "core/sysinfo/FedClock.h"
#include "core/sysinfo/SystemInfo.h"
#include "gui/widgets/Flat.h"
#include "gui/widgets/Language.h"

namespace {

constexpr std::uint32_t kTimeStampCounter = 1u << 4;
const char* const kInCommaLocale = "KELVARA_TEST_IN_COMMA_LOCALE";

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class CreateDialogTest : public ::testing::Test {
 protected:
  CreateDialogTest()
      : dialog_(nullptr, [] { return QStringLiteral("0 Days, 2 Hours"); },
                {[this] { consoleLines_.append("<banner>"); },
                 [this](const QString& line) { consoleLines_.append(line); }}) {}

  void SetUp() override { UseProbes(&cpu_, &clock_); }
  void TearDown() override {
    UseProbes(nullptr, nullptr);
    SetCertificateNameDialog({});
  }

  static void UseProbes(const TCpuIdProbe* cpu, TClockProbe* clock) {
    UseCpuIdProbe(cpu);
    UseClockProbe(clock);
  }

  QLineEdit* Field(const char* name) { return dialog_.findChild<QLineEdit*>(name); }
  QString Text(const char* name) { return Field(name)->text(); }
  QPlainTextEdit* Comments() { return dialog_.findChild<QPlainTextEdit*>("Memo1"); }
  void Click(const char* name) { dialog_.findChild<QAbstractButton*>(name)->click(); }

  // Shows the dialog afresh, as the main window's menu does.
  void ShowDialog() {
    dialog_.hide();
    dialog_.show();
  }

  QString SpeedShownWith(const TCpuIdProbe& cpu, std::uint32_t mhz) {
    FedClock clock({mhz});
    UseProbes(&cpu, &clock);
    ShowDialog();
    UseProbes(&cpu_, &clock_);
    return Text("Edit11");
  }

  // Makes Create write to path.
  void SaveTo(const std::string& path) {
    SetCertificateNameDialog([path](QWidget*) { return QString::fromStdString(path); });
  }

  std::string InDir(const std::string& name) const { return (dir_.path() / name).string(); }

  const TFixedCpuId cpu_{"GenuineIntel", CpuSignature(6, 8), kTimeStampCounter};
  FedClock clock_{{2400}};
  TempDir dir_;
  QStringList consoleLines_;
  TCreateCertificateForm dialog_;
  MessageBoxAnswerer answerer_;
};

TEST_F(CreateDialogTest, ShowingFillsTheDetectedFields) {
  ShowDialog();

  const TSystem system;
  EXPECT_EQ(Text("Edit1"), QString::fromStdString(system.Username()));
  const double megabytes = static_cast<double>(system.totalPhysmemory()) / (1024 * 1024);
  EXPECT_EQ(Text("Edit5"), QString::number(std::llround(megabytes)) + " MB");
  EXPECT_EQ(Text("Edit2"), "Pentium III \"Coppermine\"");
  EXPECT_EQ(Text("Edit7"), "Family: 6, Model: 8");
  EXPECT_EQ(Text("Edit8"), "Intel");
  EXPECT_EQ(Text("Edit11"), "2.4 GHz");
}

// The card a run tested is proposed in an empty comment box; what the user wrote stays, and a
// run without a card proposes nothing.
TEST_F(CreateDialogTest, ShowingProposesTheTestedGraphicsCardInAnEmptyComment) {
  ShowDialog();
  EXPECT_EQ(Comments()->toPlainText(), "");
  dialog_.SetTestedGraphicsCard("llvmpipe (LLVM 15.0.7, 256 bits)");
  ShowDialog();
  EXPECT_EQ(Comments()->toPlainText(), "Graphics card: llvmpipe (LLVM 15.0.7, 256 bits)");
  Comments()->setPlainText("rack 4");
  ShowDialog();
  EXPECT_EQ(Comments()->toPlainText(), "rack 4");
}

// A recent processor is named by its brand string, with its full model, not by the old table.
TEST_F(CreateDialogTest, ARecentProcessorIsNamedByItsBrand) {
  const TFixedCpuId xeon("GenuineIntel", 0x000A0671, kTimeStampCounter, "  Intel(R) Xeon(R) Processor");
  UseProbes(&xeon, &clock_);
  ShowDialog();
  EXPECT_EQ(Text("Edit2"), "Intel(R) Xeon(R) Processor");
  EXPECT_EQ(Text("Edit7"), "Family: 6, Model: 167");
}

// The motherboard from the firmware's tables and the operating system are proposed, and what
// the user types instead stays.
TEST_F(CreateDialogTest, ShowingProposesTheMotherboardAndTheOperatingSystem) {
  const std::filesystem::path dmi = std::filesystem::path(qEnvironmentVariable("KELVARA_SYSFS").toStdString()) /
                                    "class" / "dmi" / "id";
  std::filesystem::create_directories(dmi);
  WriteFileBytes(dmi / "board_vendor", "ASUSTeK COMPUTER INC.\n");
  WriteFileBytes(dmi / "board_name", "PRIME B450M-A  \n");
  ShowDialog();
  EXPECT_EQ(Text("Edit3"), "ASUSTeK COMPUTER INC. PRIME B450M-A");
  EXPECT_EQ(Text("Edit6"), QString::fromStdString(platform::OperatingSystemName()));
  EXPECT_FALSE(Text("Edit6").isEmpty());

  Field("Edit3")->setText("my board");
  Field("Edit6")->clear();
  ShowDialog();
  EXPECT_EQ(Text("Edit3"), "my board");
  EXPECT_EQ(Text("Edit6"), QString::fromStdString(platform::OperatingSystemName()));
}

TEST_F(CreateDialogTest, TheWindowHasItsCaptionSizeAndTabOrder) {
  ShowDialog();
  EXPECT_EQ(dialog_.windowTitle(), "创建一个鉴定");
  EXPECT_EQ(dialog_.size(), QSize(376, 472));
  EXPECT_EQ(dialog_.findChild<QAbstractButton*>("FlatButton1")->text(), "创建");
  EXPECT_EQ(dialog_.findChild<QAbstractButton*>("FlatButton2")->text(), "取消");
  EXPECT_EQ(dialog_.findChild<QLabel*>("Label1")->text(), "你的名字:");

  for (const char* detected : {"Edit7", "Edit8", "Edit11"}) {
    SCOPED_TRACE(detected);
    EXPECT_FALSE(Field(detected)->isEnabled());
    EXPECT_TRUE(Field(detected)->isReadOnly());
    EXPECT_EQ(Field(detected)->focusPolicy(), Qt::NoFocus);
  }

  QStringList order;
  QWidget* widget = Field("Edit1");
  do {
    if (widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
      order.append(widget->objectName());
    widget = widget->nextInFocusChain();
  } while (widget != Field("Edit1"));
  const QStringList expected = {"Edit1", "Edit9", "Edit2", "Edit3",       "Edit10",     "Edit4",
                                "Edit5", "Edit6", "Memo1", "FlatButton1", "FlatButton2"};
  EXPECT_EQ(order, expected);
}

TEST_F(CreateDialogTest, TheSpeedIsInMegahertzBelowOneThousandAndInGigahertzFromThere) {
  const struct {
    std::uint32_t mhz;
    const char* shown;
  } cases[] = {{999, "999 MHz"},   {1000, "1.0 GHz"}, {1049, "1.0 GHz"},
               {1050, "1.1 GHz"}, {2400, "2.4 GHz"}, {12345, "12.3 GHz"}};
  for (const auto& speed : cases) {
    SCOPED_TRACE(speed.mhz);
    EXPECT_EQ(SpeedShownWith(cpu_, speed.mhz), speed.shown);
  }
  // Without a time-stamp counter the clock is not measured.
  const TFixedCpuId noCounter("GenuineIntel", CpuSignature(6, 8), 0);
  EXPECT_EQ(SpeedShownWith(noCounter, 2400), "0 MHz");
}

// Runs in a child process of this test program under a generated German locale, since the C
// library's locale is chosen once per process.
TEST_F(CreateDialogTest, TheSpeedUsesTheDecimalCommaOfACommaLocale) {
  if (qEnvironmentVariableIsSet(kInCommaLocale)) {
    ASSERT_EQ(platform::DecimalSeparator(), ",");
    EXPECT_EQ(SpeedShownWith(cpu_, 2400), "2,4 GHz");
    return;
  }
  const std::filesystem::path locale = dir_.path() / "de_DE.UTF-8";
  QProcess localedef;
  localedef.start("localedef", {"-i", "de_DE", "-f", "UTF-8", QString::fromStdString(locale.string())});
  (void)localedef.waitForFinished(60000);
  if (!std::filesystem::exists(locale / "LC_NUMERIC"))
    GTEST_SKIP() << "no comma locale can be generated here (localedef and the de_DE source are needed)";

  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LOCPATH", QString::fromStdString(dir_.path().string()));
  environment.insert("LC_ALL", "de_DE.UTF-8");
  environment.insert(kInCommaLocale, "1");
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString output = QString::fromLocal8Bit(child.readAll());
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

TEST_F(CreateDialogTest, ShowingAgainRestoresOnlyTheDetectedFields) {
  ShowDialog();
  const QString detectedName = Text("Edit1");
  const QString detectedMemory = Text("Edit5");
  for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit9", "Edit10"})
    Field(name)->setText(QStringLiteral("typed ") + name);
  Comments()->setPlainText("my comment");

  ShowDialog();

  EXPECT_EQ(Text("Edit1"), detectedName);
  EXPECT_EQ(Text("Edit2"), "Pentium III \"Coppermine\"");
  EXPECT_EQ(Text("Edit5"), detectedMemory);
  for (const char* name : {"Edit3", "Edit4", "Edit6", "Edit9", "Edit10"})
    EXPECT_EQ(Text(name), QStringLiteral("typed ") + name);
  EXPECT_EQ(Comments()->toPlainText(), "my comment");
}

TEST_F(CreateDialogTest, CreateWritesACertificateThatTheViewerShows) {
  ShowDialog();
  for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit6", "Edit9"}) Field(name)->clear();
  Field("Edit10")->setText(" ");
  Comments()->clear();
  const std::string path = InDir("machine.kvc");
  SaveTo(path);

  Click("FlatButton1");

  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(consoleLines_, (QStringList{"<banner>", "稳定性鉴定已创建"}));
  for (const char* name : {"Edit1", "Edit2", "Edit3", "Edit4", "Edit6", "Edit9"})
    EXPECT_EQ(Text(name), "Unknown") << name;
  EXPECT_EQ(Text("Edit10"), " ");
  EXPECT_EQ(Comments()->toPlainText(), "None");

  TCertificateViewForm viewer(nullptr);
  RequestCertificateAndSettle(viewer, QString::fromStdString(path));
  ASSERT_TRUE(viewer.isVisible());
  const QStringList shown = viewer.findChild<TFlatMemo*>("Memo1")->Lines();
  const QStringList expectedStart = {
      "Kelvara 6.0 [Basalt]",
      "",
      "If you see just a screenshot of this it cannot be trusted, but",
      "if you downloaded this certificate, then you can be sure that is",
      "not a fake. This Certificate is Digitally Signed and Encrypted.",
      "",
      "Test Results:",
      " Tested: 0 Days, 2 Hours",
      " Errors: 0",
      " Stability: Rock Solid",
      "",
      "System info",
      " User´s name: Unknown",
      " Organization: Unknown",
      " CPU: Unknown",
      " -CPU ID: Family: 6, Model: 8",
      " -CPU Vendor: Intel",
      " -CPU Speed: 2.4 GHz",
      " Motherboard: Unknown",
      " -Chipset:  ",
      " Cooling: Unknown",
      " RAM: " + Text("Edit5"),
      " OS: Unknown",
      "",
      "Comments: ",
      "None",
      "",
  };
  ASSERT_EQ(shown.size(), expectedStart.size() + 1);
  EXPECT_EQ(shown.mid(0, expectedStart.size()), expectedStart);
  EXPECT_TRUE(shown.last().startsWith("Creation time and date: "));
  EXPECT_EQ(viewer.findChild<QWidget*>("FlatPanel2")->findChild<QLabel*>()->text(),
            "此鉴定被核实为可信的");
  EXPECT_TRUE(answerer_.seen().empty());
}

TEST_F(CreateDialogTest, CommentLinesKeepTheirNumberAndOrder) {
  const struct {
    const char* typed;
    std::vector<std::string> stored;
  } cases[] = {
      {"", {"None"}},
      {" ", {" "}},
      {"first\nsecond\n", {"first", "second"}},
      {"第一\n\nthird", {"\xB5\xDA\xD2\xBB", "", "third"}},  // 第一 in GBK
  };
  for (const auto& comment : cases) {
    SCOPED_TRACE(comment.typed);
    ShowDialog();
    Comments()->setPlainText(QString::fromUtf8(comment.typed));
    const std::string path = InDir("comments.kvc");
    SaveTo(path);

    Click("FlatButton1");

    const TCertificateReading reading = ReadCertificateFile(path);
    EXPECT_TRUE(reading.verified);
    const std::vector<std::string>& body = reading.body;
    // Exactly the comment's lines and one empty line lie between "Comments: " and the creation
    // line: a trailing line break of the typed text adds no line.
    ASSERT_GE(body.size(), 2u);
    const auto creation = body.end() - 2;
    ASSERT_TRUE(creation->starts_with("Creation time and date: "));
    const auto first = std::find(body.begin(), creation, "Comments: ") + 1;
    ASSERT_TRUE(first <= creation) << "no \"Comments: \" line";
    std::vector<std::string> expected = comment.stored;
    expected.emplace_back();
    EXPECT_EQ(std::vector<std::string>(first, creation), expected);
  }
}

// The language of the windows never reaches the file: the same fields give the same certificate
// in Chinese and in English, up to its creation time and its random salt (its last two lines).
TEST_F(CreateDialogTest, TheCertificateIsTheSameInBothLanguages) {
  std::vector<std::vector<std::string>> bodies;
  for (const UiLanguage language : {UiLanguage::Chinese, UiLanguage::English}) {
    InstallTranslations(language);
    TCreateCertificateForm dialog(nullptr, [] { return QStringLiteral("1 天, 2 时, 3 分"); }, {[] {}, [](const QString&) {}});
    dialog.show();
    dialog.findChild<QLineEdit*>("Edit3")->setText(QStringLiteral("主板 X"));
    dialog.findChild<QLineEdit*>("Edit4")->clear();
    const std::string path = InDir(language == UiLanguage::English ? "english.kvc" : "chinese.kvc");
    SaveTo(path);
    dialog.findChild<QAbstractButton*>("FlatButton1")->click();

    const TCertificateReading reading = ReadCertificateFile(path);
    ASSERT_TRUE(reading.verified);
    bodies.emplace_back(reading.body.begin(), reading.body.end() - 2);
  }
  InstallTranslations(UiLanguage::Chinese);
  EXPECT_EQ(bodies[0], bodies[1]);
  EXPECT_NE(std::find(bodies[1].begin(), bodies[1].end(), " Cooling: Unknown"), bodies[1].end());
}

TEST_F(CreateDialogTest, CancellingTheSaveDialogWritesNothingAndClosesTheDialog) {
  ShowDialog();
  Field("Edit3")->setText("Board");
  SaveTo("");

  Click("FlatButton1");

  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
  EXPECT_TRUE(consoleLines_.isEmpty());
  EXPECT_EQ(Text("Edit3"), "Board");
}

TEST_F(CreateDialogTest, TheCancelButtonClosesTheDialogAndKeepsTheFields) {
  ShowDialog();
  Field("Edit3")->setText("Board");
  SetCertificateNameDialog([](QWidget*) {
    ADD_FAILURE() << "Cancel asked for a file name";
    return QString();
  });

  Click("FlatButton2");

  EXPECT_FALSE(dialog_.isVisible());
  EXPECT_EQ(Text("Edit3"), "Board");
}

TEST_F(CreateDialogTest, AFileErrorLeavesTheDialogOpenWithItsFields) {
  ShowDialog();
  Field("Edit3")->setText("Board");
  const std::string path = InDir("no-such-folder/machine.kvc");
  SaveTo(path);

  Click("FlatButton1");

  ASSERT_EQ(answerer_.seen().size(), 1u);
  EXPECT_EQ(answerer_.seen().front().text, QString::fromStdString("无法创建文件 " + path));
  EXPECT_TRUE(dialog_.isVisible());
  EXPECT_EQ(Text("Edit3"), "Board");
  EXPECT_TRUE(consoleLines_.isEmpty());
}

}  // namespace
