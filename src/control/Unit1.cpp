#include "control/Unit1.h"

#include <algorithm>
#include <charconv>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>

#include "certificates/Association.h"
#include "charts/ChartForm.h"
#include "certificates/Unit2.h"
#include "certificates/Unit6.h"
#include "control/CommandLine.h"
#include "control/RunText.h"
#include "control/Shell.h"
#include "control/TempFiles.h"
#include "control/Unit7.h"
#include "platform/Files.h"
#include "platform/Threads.h"
#include "platform/Time.h"
#include "sysinfo/AppVerInfo.h"
#include "sysinfo/System2.h"
#include "widgets/Flat.h"
#include "widgets/PaintThrottle.h"
#include "workers/CPUWarmer.h"
#include "workers/TestState.h"
#include "workers/TestTable.h"

namespace {

const QString StartCaption = QStringLiteral("开始");
const QString NextCaption = QStringLiteral("下个");
const QString WaitingStatus = QStringLiteral("等待操作");
const QString ClosingStatus = QStringLiteral("关闭...");
const QString TroubleshootingStatus = QStringLiteral("发现故障");

const std::string NormalMode = "Test";
const std::string HeatMode = "Warming";
const std::string TroubleshootingMode = "Troubleshooting, test: ";
constexpr int LastTroubleshootingStep = 6;

// Steps of the tests in the orders the controller walks them.
constexpr int NormalStartOrder[] = {1, 3, 4, 5, 2, 6};  // peripherals first, prime last
constexpr int StopOrder[] = {6, 1, 2, 3, 4, 5};
constexpr int MonitorOrder[] = {3, 4, 5, 6, 2, 1};      // qMips ... peMips, top to bottom
constexpr int RepaintWatchedSteps[] = {3, 4, 5, 6};      // qMips, wMips, fMips, pMips

constexpr int HeartbeatMilliseconds = 900;
constexpr std::uint32_t DrainPollMilliseconds = 100;
constexpr int WindowFontPixels = 12;
// The window paints at most 25 times a second, however fast the workers report.
constexpr int PaintIntervalMilliseconds = 40;
// Where the main window waits, out of sight, while the program only shows a certificate.
constexpr int OffScreenLeft = -1000;

const QStringList CreditLines = {
    QStringLiteral("My thanks fly out to:"),
    QStringLiteral(" Mira Okafor, for the encryption components."),
    QStringLiteral(" Tomas Reinholt, for the timing routines."),
    QStringLiteral(" Ines Vardanyan, for the CPU and system information routines."),
    QStringLiteral(" Kenji Hallberg, for his help with the beta testing."),
    QStringLiteral(" And to everyone else who have also beta tested this program."),
    QString(),
    QStringLiteral("Kelvara is freeware, written in the author's spare time."),
};

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Shows a window not modally; one that is open already comes to the front.
void ShowInFront(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

// A path of the file system as the windows show it.
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// Readme.htm beside the program (a build tree, an unpacked copy), else the copy that an installed
// package keeps in <prefix>/share/kelvara, since the program folder /usr/bin holds programs only.
QString ManualPath() {
  const std::string folder = platform::ProgramFolder();
  const std::string beside = folder + "Readme.htm";
  const std::string installed = folder + "../share/kelvara/Readme.htm";
  const bool useInstalled = !platform::FileExists(beside) && platform::FileExists(installed);
  return QDir::cleanPath(PathText(useInstalled ? installed : beside));
}

std::string TroubleshootingKey(int step) { return TroubleshootingMode + std::to_string(step); }

// A score as written by a worker, with the user's decimal separator. Anything that is not a
// number counts as 0: reading a score must never fail inside a worker's report.
double ScoreValue(const QString& text) {
  std::string number = text.toStdString();
  const std::string separator = platform::DecimalSeparator();
  if (separator != ".") {
    for (std::size_t at = number.find(separator); at != std::string::npos; at = number.find(separator))
      number.replace(at, separator.size(), ".");
  }
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  return error == std::errc() && end == number.data() + number.size() ? value : 0;
}

QLabel* MakeLabel(const QString& name, const QString& caption, QWidget* parent, int left, int top,
                  int width = 0) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  label->move(left, top);
  if (width > 0) label->resize(width, label->sizeHint().height());
  else label->adjustSize();
  return label;
}

template <class Control>
Control* Place(Control* control, const QString& name, int left, int top, int width, int height) {
  control->setObjectName(name);
  control->setGeometry(left, top, width, height);
  return control;
}

QString AskForCertificate(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QStringLiteral("Kelvara Certificates (*.kvc)"));
  dialog.setDefaultSuffix(QStringLiteral("kvc"));
  dialog.setDirectory(PathText(platform::ProgramFolder()));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

TCertificateOpenDialog& OpenDialog() {
  static TCertificateOpenDialog dialog;
  return dialog;
}

}  // namespace

QString BuildText(const QString& fileVersion) {
  // 0-based: the character four after the first one of "0.", or the fourth without it.
  const qsizetype start = fileVersion.indexOf(QStringLiteral("0.")) + 4;
  return fileVersion.mid(start, 10);
}

void SetCertificateOpenDialog(TCertificateOpenDialog dialog) { OpenDialog() = std::move(dialog); }

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Kelvara 6.0"));
  setFont(SongTypeface(WindowFontPixels));
  setStyleSheet(FlatStyleSheet({}, WindowFontPixels));
  new TPaintThrottle(this, PaintIntervalMilliseconds);

  auto* client = new QWidget(this);
  setCentralWidget(client);
  CreateMenus();
  CreateConsole(client);
  CreatePerformanceMonitor(client);
  CreateControlPanel(client);
  CreateModes(client);
  CreateStatusPanel(client);

  Controller = new QTimer(this);
  Controller->setObjectName(QStringLiteral("Controller"));
  Controller->setInterval(HeartbeatMilliseconds);
  connect(Controller, &QTimer::timeout, this, &TMainForm::ControllerTimer);
  Controller->start();

  SetTestHost(this);
  FormCreate();
  System1 = new TSystem(this);
  CreateOtherForms();
  ConnectMenuCommands();
}

TMainForm::~TMainForm() { SetTestHost(nullptr); }

void TMainForm::CreateMenus() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  const auto addItem = [this](QMenu* menu, const char* name, const QString& caption,
                              const QKeySequence& shortcut) {
    QAction* item = menu->addAction(caption);
    item->setObjectName(QLatin1String(name));
    item->setShortcut(shortcut);
    return item;
  };
  File1 = MainMenu1->addMenu(QStringLiteral("文件"));
  File1->setObjectName(QStringLiteral("File1"));
  CreateCertificate1 = addItem(File1, "CreateCertificate1", QStringLiteral("创建鉴定"), QKeySequence(Qt::CTRL | Qt::Key_S));
  CreateCertificate1->setEnabled(false);
  ViewCertificate1 = addItem(File1, "ViewCertificate1", QStringLiteral("查看鉴定"), QKeySequence(Qt::CTRL | Qt::Key_V));
  Exit1 = addItem(File1, "Exit1", QStringLiteral("退出"), QKeySequence(Qt::CTRL | Qt::Key_Q));
  connect(Exit1, &QAction::triggered, this, [this] { FlatSpeedButton4->click(); });

  Options1 = MainMenu1->addMenu(QStringLiteral("选项"));
  Options1->setObjectName(QStringLiteral("Options1"));
  ShellExtension1 = Options1->addMenu(QStringLiteral("文件关联"));
  ShellExtension1->setObjectName(QStringLiteral("ShellExtension1"));
  Set1 = addItem(ShellExtension1, "Set1", QStringLiteral("设置"), {});
  Remove1 = addItem(ShellExtension1, "Remove1", QStringLiteral("删除"), {});
  PerformanceChart1 = addItem(Options1, "PerformanceChart1", QStringLiteral("性能曲线"), {});

  Help1 = MainMenu1->addMenu(QStringLiteral("帮助"));
  Help1->setObjectName(QStringLiteral("Help1"));
  About1 = addItem(Help1, "About1", QStringLiteral("关于"), QKeySequence(Qt::Key_F1));
  Readme1 = addItem(Help1, "Readme1", QStringLiteral("主题"), QKeySequence(Qt::Key_F2));
  Checkforanewversion1 = addItem(Help1, "Checkforanewversion1", QStringLiteral("检查新版本"), QKeySequence(Qt::Key_F3));
}

void TMainForm::ConnectMenuCommands() {
  connect(CreateCertificate1, &QAction::triggered, this, &TMainForm::CreateCertificate1Click);
  connect(ViewCertificate1, &QAction::triggered, this, &TMainForm::ViewCertificate1Click);
  connect(Set1, &QAction::triggered, this, &TMainForm::Set1Click);
  connect(Remove1, &QAction::triggered, this, &TMainForm::Remove1Click);
  connect(PerformanceChart1, &QAction::triggered, this, [this] {
    ChartForm->show();
    ChartForm->raise();
  });
  connect(About1, &QAction::triggered, this, &TMainForm::About1Click);
  connect(Readme1, &QAction::triggered, this, &TMainForm::Readme1Click);
  connect(Checkforanewversion1, &QAction::triggered, this, &TMainForm::Checkforanewversion1Click);
}

// The console stays enabled, unlike the other display-only containers, so that the user can
// scroll, select and copy what it says; its presses are its own and never drag the window.
void TMainForm::CreateConsole(QWidget* client) {
  FlatGroupBox3 = Place(new TFlatGroupBox({}, client), QStringLiteral("FlatGroupBox3"), 0, 0, 360, 185);
  MakeBorderless(FlatGroupBox3);
  FlatGroupBox2 = Place(new TFlatGroupBox(QStringLiteral("控制台"), FlatGroupBox3), QStringLiteral("FlatGroupBox2"), 5, 0, 350, 177);
  Screen = Place(new TFlatMemo(FlatGroupBox2), QStringLiteral("Screen"), 8, 16, 337, 153);
  // Focus (and its caret) only once the user clicks into it: it is no field to type into.
  Screen->setFocusPolicy(Qt::ClickFocus);
}

void TMainForm::CreatePerformanceMonitor(QWidget* client) {
  FlatGroupBox5 = Place(new TFlatGroupBox({}, client), QStringLiteral("FlatGroupBox5"), 5, 180, 188, 125);
  MakeBorderless(FlatGroupBox5);
  FlatGroupBox5->setEnabled(false);
  // The fields hold every score up to 99999.99 whole; the group box widens with them.
  FlatGroupBox1 = Place(new TFlatGroupBox(QStringLiteral("性能监控"), FlatGroupBox5), QStringLiteral("FlatGroupBox1"), 0, 0, 156, 121);
  int row = 0;
  for (const int step : MonitorOrder) {
    const TestEntry& test = TestOfStep(step);
    MakeLabel(QLatin1String(test.labelName), QString::fromUtf8(test.label), FlatGroupBox1, 9, 21 + 16 * row);
    auto* field = Place(new TFlatEdit(QStringLiteral("0"), FlatGroupBox1), QLatin1String(test.field), 91, 20 + 16 * row, 60, 13);
    field->setReadOnly(true);
    MakeBorderless(field);
    connect(field, &QLineEdit::textChanged, this, [this, &test] { ScoreFieldChange(test); });
    scoreFields_[step - 1] = field;
    ++row;
  }
}

void TMainForm::CreateControlPanel(QWidget* client) {
  FlatGroupBox4 = Place(new TFlatGroupBox(QStringLiteral("控制面板"), client), QStringLiteral("FlatGroupBox4"), 205, 180, 150, 117);
  FlatSpeedButton1 = Place(new TFlatSpeedButton(StartCaption, FlatGroupBox4), QStringLiteral("FlatSpeedButton1"), 8, 24, 78, 25);
  FlatSpeedButton2 = Place(new TFlatSpeedButton(QStringLiteral("停止"), FlatGroupBox4), QStringLiteral("FlatSpeedButton2"), 8, 48, 78, 25);
  FlatSpeedButton2->setEnabled(false);
  FlatSpeedButton4 = Place(new TFlatSpeedButton(QStringLiteral("退出"), FlatGroupBox4), QStringLiteral("FlatSpeedButton4"), 8, 80, 78, 25);
  // The minimise glyph; the button is drawn bold like a caption-bar symbol.
  FlatSpeedButton3 = Place(new TFlatSpeedButton(QStringLiteral("_"), FlatGroupBox4), QStringLiteral("FlatSpeedButton3"), 125, 10, 22, 19);
  QFont bold = FlatSpeedButton3->font();
  bold.setBold(true);
  FlatSpeedButton3->setFont(bold);
  connect(FlatSpeedButton1, &QPushButton::clicked, this, &TMainForm::FlatSpeedButton1Click);
  connect(FlatSpeedButton2, &QPushButton::clicked, this, &TMainForm::FlatSpeedButton2Click);
  connect(FlatSpeedButton3, &QPushButton::clicked, this, &TMainForm::FlatSpeedButton3Click);
  connect(FlatSpeedButton4, &QPushButton::clicked, this, &TMainForm::FlatSpeedButton4Click);
}

void TMainForm::CreateModes(QWidget* client) {
  FlatGroupBox7 = Place(new TFlatGroupBox(QStringLiteral("模式"), client), QStringLiteral("FlatGroupBox7"), 5, 304, 156, 81);
  FlatRadioButton1 = Place(new TFlatRadioButton(QStringLiteral("普通测试"), FlatGroupBox7), QStringLiteral("FlatRadioButton1"), 8, 24, 144, 16);
  FlatRadioButton3 = Place(new TFlatRadioButton(QStringLiteral("达到CPU最大热负荷"), FlatGroupBox7), QStringLiteral("FlatRadioButton3"), 8, 40, 144, 16);
  FlatRadioButton4 = Place(new TFlatRadioButton(QStringLiteral("发现故障"), FlatGroupBox7), QStringLiteral("FlatRadioButton4"), 8, 56, 144, 16);
  FlatRadioButton1->setChecked(true);
  connect(FlatRadioButton1, &QRadioButton::clicked, this, &TMainForm::FlatRadioButton1Click);
  connect(FlatRadioButton3, &QRadioButton::clicked, this, &TMainForm::FlatRadioButton3Click);
  connect(FlatRadioButton4, &QRadioButton::clicked, this, &TMainForm::FlatRadioButton4Click);

  Panel1 = Place(new QWidget(client), QStringLiteral("Panel1"), 165, 304, 201, 89);
  Panel1->setEnabled(false);
  FlatGroupBox6 = Place(new TFlatGroupBox(QStringLiteral("信息"), Panel1), QStringLiteral("FlatGroupBox6"), 0, 0, 190, 81);
  Memo1 = Place(new TFlatMemo(FlatGroupBox6), QStringLiteral("Memo1"), 8, 16, 177, 57);
  MakeBorderless(Memo1);
  Memo1->setPlainText(QStringLiteral("使用此特征来测试你系统的稳定性"));
}

void TMainForm::CreateStatusPanel(QWidget* client) {
  FlatPanel1 = Place(new TFlatPanel(client), QStringLiteral("FlatPanel1"), 5, 394, 350, 39);
  FlatPanel1->setEnabled(false);
  Label6 = MakeLabel(QStringLiteral("Label6"), QStringLiteral("线程:"), FlatPanel1, 7, 3);
  Label8 = MakeLabel(QStringLiteral("Label8"), QStringLiteral("0"), FlatPanel1, 55, 3, 32);
  Label2 = MakeLabel(QStringLiteral("Label2"), QStringLiteral("运行:"), FlatPanel1, 89, 3);
  Label1 = MakeLabel(QStringLiteral("Label1"), QStringLiteral("否"), FlatPanel1, 127, 3, 220);
  Label10 = MakeLabel(QStringLiteral("Label10"), QStringLiteral("状态:"), FlatPanel1, 7, 19);
  Status = MakeLabel(QStringLiteral("Status"), WaitingStatus, FlatPanel1, 44, 19, 300);
}

// What the window does once its controls exist.
void TMainForm::FormCreate() {
  SetTestMode({});
  SetBuildCaption();
  const QRect panel = FlatPanel1->geometry();
  centralWidget()->setFixedSize(panel.width() + 2 * panel.left(),
                                panel.height() + panel.top() + panel.left());
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  WriteBanner();
  Credits = CreditLines;
  CertificateViewForm = new TCertificateViewForm(this);
}

// "Kelvara 6.0 (Build: 154)", from the version record of the program's own file.
void TMainForm::SetBuildCaption() {
  TAppVerInfo versionInfo;
  versionInfo.ReadVersionInfo(versionInfo.FileName());
  const QString fileVersion = QString::fromStdString(versionInfo.FileVersion());
  setWindowTitle(windowTitle() + QStringLiteral(" (Build: ") + BuildText(fileVersion) + QLatin1Char(')'));
}

void TMainForm::CreateOtherForms() {
  TCertificateConsole console{[this] { WriteBanner(); },
                              [this](const QString& line) { AppendLine(line); }};
  CreateCertificateForm = new TCreateCertificateForm(this, [this] { return Label1->text(); },
                                                     std::move(console));
  AboutForm = new TAboutForm(this, Credits);
  ChartForm = new TChartForm(this);
}

void TMainForm::StartUp(const QStringList& arguments) {
  const QString programPath = PathText(platform::ProgramPath());
  const auto certificate =
      CertificatePathOf(programPath, RebuildCommandLine(programPath, arguments));
  if (!certificate) {
    RemoveTempFiles();
    adjustSize();
    CentreOnScreen(this);
    show();
    return;
  }
  move(OffScreenLeft, y());
  CertificateViewForm->SetClosesProgram(true);
  CertificateViewForm->RequestCertificate(*certificate);
}

TFlatEdit* TMainForm::ScoreField(int step) const { return scoreFields_.at(step - 1); }

void TMainForm::AppendLine(const QString& line) { Screen->AddLine(line); }

void TMainForm::WriteBanner() {
  Screen->ClearLines();
  AppendLine(QStringLiteral("Kelvara 6.0 [Basalt]"));
  AppendLine(QStringLiteral("Copyright (C) 2001-2026 the Kelvara developers"));
  AppendLine({});
}

void TMainForm::AppendMarker(const QString& marker) {
  const double now = CurrentDateTime();
  AppendLine(marker + Text(platform::FormatLongTime(now) + ", " + platform::FormatShortDate(now)));
}

// ---- Start and Next

void TMainForm::FlatSpeedButton1Click() {
  BeginPress();
  if (FlatSpeedButton1->text() == NextCaption) Next();
  else Start();
}

// What every press of the start button does before the mode's own steps.
void TMainForm::BeginPress() {
  SavedErrorMode = platform::SetErrorMode(platform::SEM_FAILCRITICALERRORS);
  Status->setText(QStringLiteral("开始..."));
  CreateCertificate1->setEnabled(false);
  Status->repaint();
  watchdog_.Reset();
  SetMenusEnabled(false);
  calculator_ = std::make_unique<TDTCalc>();
  calculator_->SetStartTime(CurrentDateTime());
  TestHalted = false;
  FlatSpeedButton1->setEnabled(false);
  FlatSpeedButton2->setEnabled(true);
  FlatGroupBox7->setEnabled(false);
}

void TMainForm::Start() {
  WriteBanner();
  if (FlatRadioButton4->isChecked()) StartTroubleshooting();
  else if (FlatRadioButton3->isChecked()) StartHeatLoad();
  else StartNormalTest();
}

void TMainForm::StartTroubleshooting() {
  SetTestMode(TroubleshootingKey(1));
  RunningThreads = 1;
  AppendMarker(QStringLiteral("发现故障开始于             "));
  AppendLine(QStringLiteral("想要继续下个测试请按 下个             ."));
  AppendLine(QString::fromUtf8(TestOfStep(1).consoleLine));
  StartCountedWorkers(1, [this](int) { StartWorker(1); });
  FlatSpeedButton1->setText(NextCaption);
  FlatSpeedButton1->setEnabled(true);
  SetStatus(TroubleshootingStatus);
}

void TMainForm::StartHeatLoad() {
  SetTestMode(HeatMode);
  RunningThreads = 2;
  AppendMarker(QStringLiteral("CPU 热负荷开始于       "));
  // The heat-load workers are not kept: nothing ever asks them to terminate.
  StartCountedWorkers(2, [](int) { (void)TThread::Create<TCPUWarmer>(); });
  SetStatus(QStringLiteral("CPU 热负荷"));
}

void TMainForm::StartNormalTest() {
  SetTestMode(NormalMode);
  RunningThreads = 6;
  AppendMarker(QStringLiteral("测试开始于         "));
  StartCountedWorkers(std::ssize(NormalStartOrder), [this](int index) { StartWorker(NormalStartOrder[index]); });
  SetStatus(QStringLiteral("测试"));
}

// Starts count workers that RunningThreads counts already. When one cannot be started (the
// system has no thread left), those not started are counted off again before the error goes
// on to the user: Stop waits only for workers that run.
void TMainForm::StartCountedWorkers(int count, const std::function<void(int index)>& start) {
  for (int started = 0; started < count; ++started) {
    try {
      start(started);
    } catch (...) {
      RunningThreads -= count - started;
      throw;
    }
  }
}

// The troubleshooting sequence: each press moves on to the next test; after the last one
// the sequence ends.
void TMainForm::Next() {
  const int step = TestMode()->back() - '0' + 1;
  SetTestMode(TroubleshootingKey(step));
  if (step >= 2 && step <= LastTroubleshootingStep) {
    TerminateWorker(step - 1);
    AppendLine(QString::fromUtf8(TestOfStep(step).consoleLine));
    StartWorker(step);
  }
  TestHalted = false;
  RunningThreads = 1;
  if (step > LastTroubleshootingStep) {
    TerminateWorker(LastTroubleshootingStep);
    AppendMarker(QStringLiteral("发现故障结束于              "));
    SetTestMode({});
    TestHalted = true;
    RunningThreads = 0;
    FlatSpeedButton1->setText(StartCaption);
    FlatGroupBox7->setEnabled(true);
  }
  FlatSpeedButton1->setEnabled(true);
  SetStatus(TroubleshootingStatus);
}

// ---- Stop

void TMainForm::FlatSpeedButton2Click() {
  if (TestHalted) return;
  TestHalted = true;
  Status->setText(QStringLiteral("停止..."));
  // The drain serves the window's events: a Next pressed meanwhile would start another step.
  FlatSpeedButton1->setEnabled(false);
  FlatSpeedButton2->setEnabled(false);
  for (const int step : StopOrder) TerminateWorker(step);
  if (DrainWorkers()) FinishStop();
}

// Keeps serving the workers' reports until every worker has ended; false when Exit was
// pressed meanwhile, which leaves Stop at once. A worker whose report this Stop interrupted
// waits for that report to return and counts itself off only then, so it is not waited for.
bool TMainForm::DrainWorkers() {
  while (RunningThreads > handOversInService_) {
    TestHalted = true;
    QCoreApplication::processEvents();
    platform::Sleep(DrainPollMilliseconds);
    (void)ElapsedText();  // keeps the timing watchdog running
    ShowRunningThreads();
    if (Status->text() == ClosingStatus) return false;
  }
  return true;
}

void TMainForm::FinishStop() {
  const std::string mode = *TestMode();
  if (mode == NormalMode) {
    AppendMarker(QStringLiteral("测试结束于         "));
    if (watchdog_.WatchdogRun() == 0) CreateCertificate1->setEnabled(true);
  }
  if (mode == HeatMode) AppendMarker(QStringLiteral("CPU 热负荷结束于       "));
  for (const int step : MonitorOrder) ScoreField(step)->setText(QStringLiteral("0"));
  SetMenusEnabled(true);
  calculator_.reset();
  FlatSpeedButton1->setEnabled(true);
  FlatGroupBox7->setEnabled(true);
  Status->setText(WaitingStatus);
  RemoveTempFiles();
  (void)platform::SetErrorMode(SavedErrorMode);
  FlatSpeedButton1->setText(StartCaption);
}

// ---- Exit, minimise, closing

void TMainForm::FlatSpeedButton4Click() {
  TestHalted = true;
  Controller->stop();
  SetStatus(ClosingStatus);
  QCoreApplication::processEvents();
  // Running workers are not waited for: the program leaves without them.
  QCoreApplication::exit(0);
}

void TMainForm::FlatSpeedButton3Click() { showMinimized(); }

// Closing the window by the window manager is Exit: testing halts first.
void TMainForm::closeEvent(QCloseEvent* event) {
  FlatSpeedButton4Click();
  event->accept();
}

// ---- Modes

void TMainForm::FlatRadioButton1Click() {
  FlatGroupBox1->setEnabled(true);
  Memo1->setPlainText(QStringLiteral("使用此特性来测试你系统的稳定性."));
}

void TMainForm::FlatRadioButton3Click() {
  FlatGroupBox1->setEnabled(false);
  Memo1->setPlainText(QStringLiteral("使用此特性来达到CPU最大热负荷."));
}

void TMainForm::FlatRadioButton4Click() {
  FlatGroupBox1->setEnabled(true);
  Memo1->setPlainText(QStringLiteral("使用此特性来找出测试中失败的部分."));
}

// ---- Menu commands

void TMainForm::ViewCertificate1Click() {
  const TCertificateOpenDialog& dialog = OpenDialog();
  const QString name = dialog ? dialog(this) : AskForCertificate(this);
  // A file that vanished after it was picked is ignored, like a cancelled dialog.
  if (name.isEmpty() || !platform::FileExists(QFile::encodeName(name).toStdString())) return;
  CertificateViewForm->RequestCertificate(name);
}

void TMainForm::CreateCertificate1Click() { ShowInFront(CreateCertificateForm); }

void TMainForm::About1Click() { ShowInFront(AboutForm); }

void TMainForm::Readme1Click() {
  (void)ShellOpen(QUrl::fromLocalFile(ManualPath()));
}

void TMainForm::Checkforanewversion1Click() { (void)ShellOpen(QUrl(kHomePage)); }

// A file that cannot be written raises AssociationError, which the application's error
// handler shows.
void TMainForm::Set1Click() { SetCertificateAssociation(platform::ProgramPath()); }

void TMainForm::Remove1Click() { RemoveCertificateAssociation(); }

// ---- Heartbeat

void TMainForm::ControllerTimer() {
  ShowRunningThreads();
  QCoreApplication::processEvents();
  // During troubleshooting the reports alone refresh the elapsed time.
  if (TestMode()->starts_with("Troubleshooting")) return;
  const std::int32_t running = RunningThreads;
  if (running == 0) {
    FlatSpeedButton1->setEnabled(true);
    FlatSpeedButton2->setEnabled(false);
    FlatSpeedButton3->setEnabled(true);
    Status->setText(WaitingStatus);
  } else if (running > 0) {
    FlatSpeedButton1->setEnabled(false);
    FlatSpeedButton2->setEnabled(true);
    ShowElapsedTime();
  }
}

// ---- Scores and successors

void TMainForm::ScoreFieldChange(const TestEntry& test) {
  ShowRunningThreads();
  // Only what changed is painted: the field and the labels ask for their own update, which the
  // event loop serves. A full synchronous repaint per report cost more than the reports.
  if (NoWatchedScoreIsZero() && !TestHalted) QCoreApplication::processEvents();
  ShowElapsedTime();
  StartSuccessor(test);
}

bool TMainForm::NoWatchedScoreIsZero() const {
  for (const int step : RepaintWatchedSteps) {
    if (ScoreValue(ScoreField(step)->text()) == 0) return false;
  }
  return true;
}

// Every test is a chain of one-pass workers: each report starts the next pass.
void TMainForm::StartSuccessor(const TestEntry& test) {
  if (TestHalted) return;
  const std::string mode = *TestMode();
  if (mode != NormalMode && mode != TroubleshootingKey(test.step)) return;
  StartWorker(test.step);
  ++RunningThreads;
}

void TMainForm::StartWorker(int step) { workerSlots_[step - 1] = TestOfStep(step).create(); }

// The slot shares ownership of its worker, so the request never reaches a released one.
void TMainForm::TerminateWorker(int step) {
  if (const auto& worker = workerSlots_[step - 1]) worker->Terminate();
}

// ---- Elapsed time, watchdog and fault report

// Once Stop has released the calculator (a Stop that ran inside a report), Label1 keeps the
// time of the finished run: the certificate dialog takes it from there.
void TMainForm::ShowElapsedTime() {
  if (calculator_) Label1->setText(ElapsedText());
}

QString TMainForm::ElapsedText() {
  if (!calculator_) return {};
  calculator_->SetEndTime(CurrentDateTime());
  const ElapsedParts parts = DisplayedParts(*calculator_);
  if (const auto fault = watchdog_.Evaluate(calculator_->Minutes, parts)) {
    TestHalted = true;
    QCoreApplication::processEvents();
    AppendTimingFault(*fault);
  }
  return Text(ElapsedPartsText(parts));
}

void TMainForm::AppendTimingFault(const TimingFault& fault) {
  for (const QString& line : {QString(), QStringLiteral("Error message recieved from module Timer"),
                              QStringLiteral(" Error: Timing error"), QStringLiteral(" Fatal: Yes"),
                              QStringLiteral(" Error caused by:"),
                              QStringLiteral("   m1 = %1").arg(fault.m1),
                              QStringLiteral("   m2 = %1").arg(fault.m2),
                              QStringLiteral("End of Message."), QStringLiteral("测试停止.")})
    AppendLine(line);
}

// Only the first fault of a run is reported: it halts every worker.
void TMainForm::ReportFault(const std::string& moduleName, const std::string& errorText,
                            FaultKind kind) {
  if (TestHalted) return;
  TestHalted = true;
  QCoreApplication::processEvents();
  for (const std::string& line : FaultBlockLines(moduleName, errorText, kind)) AppendLine(Text(line));
  FlatSpeedButton1->setEnabled(true);
  FlatSpeedButton2->setEnabled(false);
  FlatSpeedButton4->setEnabled(true);
}

// ---- Worker host

void TMainForm::Synchronize(const std::function<void()>& step) {
  if (QThread::currentThread() == thread()) {
    ServeHandOver(step);
    return;
  }
  QMetaObject::invokeMethod(this, [this, &step] { ServeHandOver(step); }, Qt::BlockingQueuedConnection);
}

void TMainForm::ServeHandOver(const std::function<void()>& step) {
  struct InService {
    std::int32_t& count;
    explicit InService(std::int32_t& counter) : count(counter) { ++count; }
    ~InService() { --count; }
  } inService(handOversInService_);
  step();
}

std::string TMainForm::ScoreFieldText(int step) const { return ScoreField(step)->text().toStdString(); }

void TMainForm::SetScoreFieldText(int step, const std::string& text) {
  ScoreField(step)->setText(Text(text));
}

// ---- Small helpers

// A negative count is shown and kept as 0, without losing an increment that races the clamp.
std::int32_t TMainForm::ShowRunningThreads() {
  std::int32_t running = RunningThreads;
  if (running < 0 && RunningThreads.compare_exchange_strong(running, 0)) running = 0;
  running = std::max(running, 0);
  Label8->setText(QString::number(running));
  return running;
}

void TMainForm::SetMenusEnabled(bool enabled) {
  File1->setEnabled(enabled);
  Help1->setEnabled(enabled);
  Options1->setEnabled(enabled);
}

// The status is painted at once: slower work follows.
void TMainForm::SetStatus(const QString& text) {
  Status->setText(text);
  Status->repaint();
}

// ---- Window drag: a press on a bare part of the window reaches the window itself, since the
// controls take their own presses.

void TMainForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QMainWindow::mousePressEvent(event);
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  event->accept();
}

void TMainForm::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return QMainWindow::mouseMoveEvent(event);
  move(event->globalPosition().toPoint() - dragOffset_);
  event->accept();
}
