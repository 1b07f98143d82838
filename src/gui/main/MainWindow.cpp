#include "gui/main/MainWindow.h"

#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QSettings>
#include <QSignalBlocker>
#include <QThread>
#include <QSocketNotifier>
#include <QTimer>

#include "core/certificates/Association.h"
#include "core/gpu/Vulkan.h"
#include "gui/charts/ChartForm.h"
#include "gui/main/PerCoreWindow.h"
#include "gui/certificates/CertificateViewer.h"
#include "gui/certificates/CertificateDialog.h"
#include "core/run/Journal.h"
#include "gui/widgets/RunCaptions.h"
#include "core/run/RunController.h"
#include "core/run/RunDriver.h"
#include "core/run/RunJournal.h"
#include "core/run/RunText.h"
#include "core/run/SelfTest.h"
#include "gui/main/SelfTestBox.h"
#include "gui/main/SweepBox.h"
#include "gui/main/Shell.h"
#include "core/run/TempFiles.h"
#include "gui/main/AboutWindow.h"
#include "gui/main/DropTarget.h"
#include "core/platform/Files.h"
#include "core/platform/Time.h"
#include "core/sensors/HardwareErrors.h"
#include "core/sysinfo/AppVerInfo.h"
#include "core/sysinfo/MachineFacts.h"
#include "core/sysinfo/SystemInfo.h"
#include "gui/widgets/DisplayThrottle.h"
#include "gui/widgets/FileFolders.h"
#include "gui/widgets/Flat.h"
#include "gui/widgets/Language.h"
#include "gui/widgets/PaintThrottle.h"
#include "gui/widgets/SystemReason.h"
#include "core/platform/Drives.h"
#include "core/workers/GpuMemory.h"
#include "core/workers/ResultCheck.h"
#include "core/workers/TestTable.h"
#include "core/view/AboutView.h"
#include "core/view/MainView.h"
#include "core/view/WindowCommand.h"

namespace {

// Where the window remembers its options between starts: kelvara/kelvara.conf under the XDG
// config folder.
QSettings ResultCheckingSetting() { return QSettings(QStringLiteral("kelvara"), QStringLiteral("kelvara")); }
const QString CheckResultsKey = QStringLiteral("CheckResults");

constexpr int WindowFontPixels = 12;
// The window paints at most 25 times a second, however fast the workers report.
constexpr int PaintIntervalMilliseconds = 40;
// While a run goes on, the score fields and the status panel show their latest texts at most 4
// times a second: a person reads no faster.
constexpr int DisplayIntervalMilliseconds = 250;
// Where the main window waits, out of sight, while the program only shows a certificate.
constexpr int OffScreenLeft = -1000;

QString Text(const std::string& utf8) { return QString::fromStdString(utf8); }

// Shows a window not modally; one that is open already comes to the front.
void ShowInFront(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

// A path of the file system as the windows show it.
QString PathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The manual in the language of the windows (Readme.htm in Chinese, Readme.en.htm in English)
// beside the program (a build tree, an unpacked copy), else the copy that an installed package
// keeps in <prefix>/share/kelvara, since the program folder /usr/bin holds programs only. Without
// an English manual the Chinese one is opened.
QString ManualPath() {
  const std::string folder = platform::ProgramFolder();
  std::vector<std::string> names = {"Readme.htm"};
  if (InstalledLanguage() == UiLanguage::English) names.insert(names.begin(), "Readme.en.htm");
  for (const std::string& name : names)
    for (const std::string& place : {folder, folder + "../share/kelvara/"})
      if (platform::FileExists(place + name)) return QDir::cleanPath(PathText(place + name));
  return QDir::cleanPath(PathText(folder + names.front()));
}

// A control of the view's table, of the Qt class of its kind, in parent.
QWidget* MakeControl(const view::ControlLayout& layout, QWidget* parent) {
  const QString caption = QString::fromStdString(view::MainFormText(layout.caption, WindowLanguage()));
  switch (layout.kind) {
    case view::ControlKind::Area: {
      auto* area = new TFlatGroupBox({}, parent);
      MakeBorderless(area);
      return area;
    }
    case view::ControlKind::GroupBox: return new TFlatGroupBox(caption, parent);
    case view::ControlKind::Memo: {
      auto* memo = new TFlatMemo(parent);
      if (!layout.bordered) MakeBorderless(memo);
      return memo;
    }
    case view::ControlKind::Label:
      return new QLabel(layout.step != 0 ? RunText(TestOfStep(layout.step).label) : caption, parent);
    case view::ControlKind::ScoreField: {
      auto* field = new TFlatEdit(caption, parent);
      field->setReadOnly(true);
      MakeBorderless(field);
      return field;
    }
    case view::ControlKind::Button: return new TFlatSpeedButton(caption, parent);
    case view::ControlKind::RadioButton: return new TFlatRadioButton(caption, parent);
    case view::ControlKind::Panel: return new TFlatPanel(parent);
  }
  return nullptr;
}

QString AskForCertificate(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilter(QCoreApplication::translate("TMainForm", "Kelvara Certificates (*.kvc)"));
  dialog.setDefaultSuffix(QStringLiteral("kvc"));
  dialog.setDirectory(StartingFolder(CertificateFiles));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  RememberFolderOf(CertificateFiles, dialog.selectedFiles().constFirst());
  return dialog.selectedFiles().constFirst();
}

// What a graphics card's error means, before Vulkan's or the driver's words in a Chinese window
// (not translated: the English window shows the words alone).
QString ChineseOfGpuError(gpu::ErrorKind kind) {
  switch (kind) {
    case gpu::ErrorKind::Unavailable: return QStringLiteral("无法使用 Vulkan 或显卡");  // (not translated)
    case gpu::ErrorKind::OutOfMemory: return QStringLiteral("显存不足");  // (not translated)
    case gpu::ErrorKind::DeviceLost: return QStringLiteral("显卡停止了响应");  // (not translated)
    case gpu::ErrorKind::Failed: break;
  }
  return QStringLiteral("Vulkan 调用失败");  // (not translated)
}

TCertificateOpenDialog& OpenDialog() {
  static TCertificateOpenDialog dialog;
  return dialog;
}

}  // namespace

// The window's thread as the run controller uses it: serving events is the application's
// processEvents. The workers' reports arrive through the controller's wake event, which the
// window watches (a socket notifier): no worker ever waits for this thread.
class TWindowThread final : public RunThread {
 public:
  void ServeEvents() override { QCoreApplication::processEvents(); }
};

void SetCertificateOpenDialog(TCertificateOpenDialog dialog) { OpenDialog() = std::move(dialog); }

TMainForm::TMainForm(WorkersFor workersFor, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      workersFor_(std::move(workersFor)),
      workers_(workersFor_({})) {
  setObjectName(QStringLiteral("MainForm"));
  setFont(SongTypeface(WindowFontPixels));
  setStyleSheet(FlatStyleSheet({}, WindowFontPixels));
  paintThrottle_ = new TPaintThrottle(this, PaintIntervalMilliseconds);
  displays_ = new TDisplayThrottle(this, DisplayIntervalMilliseconds);

  auto* client = new QWidget(this);
  setCentralWidget(client);
  CreateMenus();
  CreateControls(client);

  Controller = new QTimer(this);
  Controller->setObjectName(QStringLiteral("Controller"));
  Controller->setInterval(run::Heartbeat);
  connect(Controller, &QTimer::timeout, this, &TMainForm::ControllerTimer);
  Controller->start();

  FormCreate();
  System1 = std::make_unique<TSystem>();
  DropTarget1 = new TDropTarget(this, *System1);
  windowThread_ = std::make_unique<TWindowThread>();
  // The run starts its workers through workers_, which Test the Graphics Card replaces.
  const WorkerFactory current{[this](int step) { return workers_.startTest(step); },
                              [this] { return workers_.startHeat(); },
                              [this](int step, std::uint64_t seed) { return workers_.replayTest(step, seed); }};
  run_ = std::make_unique<RunController>(*windowThread_, static_cast<RunListener&>(*this), current);
  auto* reports = new QSocketNotifier(qintptr(run_->WakeHandle()), QSocketNotifier::Read, this);
  connect(reports, &QSocketNotifier::activated, this, [this] { run_->ServeWoken(); });
  KeepJournal();
  CreateOtherForms();
  ConnectMenuCommands();
}

// The per-core window goes first: its runs hand the test host back to this window's controller.
// The drop target goes before the TSystem it fills, which the members' destruction ends.
TMainForm::~TMainForm() {
  delete PerCoreForm;
  delete DropTarget1;
  run_.reset();
}

// A journal that cannot be written is told once in the console, after the banner of the run
// whose start found it out.
void TMainForm::KeepJournal() {
  TAppVerInfo versionInfo;
  versionInfo.ReadVersionInfo(versionInfo.FileName());
  journal_ = std::make_unique<JournalKeeping>(
      &MachineFacts, versionInfo.FileVersion(), [this](const Sentence& message) {
        QTimer::singleShot(0, this, [this, line = SentenceText(message)] { AppendLine(line); });
      });
  journal_->Keep(*run_);
}

// The last run in the journal never ended (a crash, a power loss): the user learns when and
// how far it went.
void TMainForm::ShowInterruptedRun() {
  journal_->TellInterruptedRun([this](const InterruptedRun& interrupted) {
    for (const std::string& line : InterruptedRunLines(interrupted, view::ConsoleTimeOfRecord, WindowLanguage()))
      AppendLine(Text(line));
    AppendLine({});
  });
}

// The menus of the view's table; each keeps its name, by which the members find it.
void TMainForm::CreateMenus() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
  std::map<std::string_view, QMenu*> menus;
  for (const view::MenuItemLayout& item : view::MainFormMenus()) {
    const QString caption = QString::fromStdString(view::MainFormText(item.caption, WindowLanguage()));
    if (item.isMenu) {
      QMenu* menu = *item.menu ? menus.at(item.menu)->addMenu(caption) : MainMenu1->addMenu(caption);
      menu->setObjectName(QLatin1String(item.name));
      menus[item.name] = menu;
      continue;
    }
    QAction* command = menus.at(item.menu)->addAction(caption);
    command->setObjectName(QLatin1String(item.name));
    command->setShortcut(QKeySequence(QLatin1String(item.shortcut)));
    command->setCheckable(item.checkable);
    command->setEnabled(item.enabled);
  }
  const auto menu = [&menus](const char* name) { return menus.at(name); };
  const auto command = [this](const char* name) { return MainMenu1->findChild<QAction*>(QLatin1String(name)); };
  File1 = menu("File1");
  CreateCertificate1 = command("CreateCertificate1");
  ViewCertificate1 = command("ViewCertificate1");
  Exit1 = command("Exit1");
  Options1 = menu("Options1");
  ShellExtension1 = menu("ShellExtension1");
  Set1 = command("Set1");
  Remove1 = command("Remove1");
  PerformanceChart1 = command("PerformanceChart1");
  HardwareErrors1 = command("HardwareErrors1");
  CheckResults1 = command("CheckResults1");
  TestGpu1 = command("TestGpu1");
  SelfTest1 = command("SelfTest1");
  PerCore1 = command("PerCore1");
  Sweep1 = command("Sweep1");
  Help1 = menu("Help1");
  About1 = command("About1");
  Readme1 = command("Readme1");
  Checkforanewversion1 = command("Checkforanewversion1");
  connect(Exit1, &QAction::triggered, this, [this] { FlatSpeedButton4->click(); });
  CheckResults1->setChecked(ResultCheckingSetting().value(CheckResultsKey, false).toBool());
  SetResultChecking(CheckResults1->isChecked());
}

void TMainForm::ConnectMenuCommands() {
  connect(CreateCertificate1, &QAction::triggered, this, &TMainForm::CreateCertificate1Click);
  connect(ViewCertificate1, &QAction::triggered, this, &TMainForm::ViewCertificate1Click);
  connect(Set1, &QAction::triggered, this, &TMainForm::Set1Click);
  connect(Remove1, &QAction::triggered, this, &TMainForm::Remove1Click);
  connect(PerformanceChart1, &QAction::triggered, this, [this] {
    ChartForm->Refresh(run_->Record());
    ShowInFront(ChartForm);
  });
  connect(HardwareErrors1, &QAction::triggered, this, &TMainForm::HardwareErrors1Click);
  connect(CheckResults1, &QAction::toggled, this, &TMainForm::CheckResults1Click);
  connect(TestGpu1, &QAction::toggled, this, &TMainForm::TestGpu1Click);
  connect(SelfTest1, &QAction::triggered, this, &TMainForm::SelfTest1Click);
  connect(Sweep1, &QAction::triggered, this, &TMainForm::Sweep1Click);
  connect(PerCore1, &QAction::triggered, this, [this] {
    PerCoreForm->show();
    PerCoreForm->raise();
  });
  connect(About1, &QAction::triggered, this, &TMainForm::About1Click);
  connect(Readme1, &QAction::triggered, this, &TMainForm::Readme1Click);
  connect(Checkforanewversion1, &QAction::triggered, this, &TMainForm::Checkforanewversion1Click);
}

// The controls of the view's table, each in its parent; the members find them by name.
void TMainForm::CreateControls(QWidget* client) {
  std::map<std::string_view, QWidget*> created;
  for (const view::ControlLayout& layout : view::MainFormControls()) {
    QWidget* control = MakeControl(layout, *layout.parent ? created.at(layout.parent) : client);
    control->setObjectName(QLatin1String(layout.name));
    control->setGeometry(layout.left, layout.top, layout.width, layout.height);
    control->setEnabled(layout.enabled);
    created[layout.name] = control;
    if (layout.kind == view::ControlKind::ScoreField) scoreFields_[std::size_t(layout.step - 1)] = static_cast<TFlatEdit*>(control);
  }
  const auto find = [&created]<class Control>(Control*& member, const char* name) {
    member = static_cast<Control*>(created.at(name));
  };
  find(FlatGroupBox3, "FlatGroupBox3");
  find(FlatGroupBox2, "FlatGroupBox2");
  find(Screen, "Screen");
  find(FlatGroupBox5, "FlatGroupBox5");
  find(FlatGroupBox1, "FlatGroupBox1");
  find(FlatGroupBox4, "FlatGroupBox4");
  find(FlatSpeedButton1, "FlatSpeedButton1");
  find(FlatSpeedButton2, "FlatSpeedButton2");
  find(FlatSpeedButton3, "FlatSpeedButton3");
  find(FlatSpeedButton4, "FlatSpeedButton4");
  find(FlatGroupBox7, "FlatGroupBox7");
  find(FlatRadioButton1, "FlatRadioButton1");
  find(FlatRadioButton3, "FlatRadioButton3");
  find(FlatRadioButton4, "FlatRadioButton4");
  find(Panel1, "Panel1");
  find(FlatGroupBox6, "FlatGroupBox6");
  find(Memo1, "Memo1");
  find(FlatPanel1, "FlatPanel1");
  find(Label6, "Label6");
  find(Label8, "Label8");
  find(Label2, "Label2");
  find(Label1, "Label1");
  find(Label10, "Label10");
  find(Status, "Status");
  ConnectControls();
}

// The console stays enabled, unlike the other display-only containers, so that the user can
// scroll, select and copy what it says; its presses are its own and never drag the window. It
// takes the focus (and its caret) only once the user clicks into it: it is no field to type into.
// The minimise button is drawn bold like a caption-bar symbol.
void TMainForm::ConnectControls() {
  Screen->setFocusPolicy(Qt::ClickFocus);
  QFont bold = FlatSpeedButton3->font();
  bold.setBold(true);
  FlatSpeedButton3->setFont(bold);
  FlatRadioButton1->setChecked(true);
  Memo1->setPlainText(QString::fromStdString(view::FirstModeDescription(WindowLanguage())));
  Label1->setText(ElapsedCaption(runtext::NoRunYet));
  Status->setText(StatusCaption(RunStatus::Waiting));
  connect(FlatSpeedButton1, &QPushButton::clicked, this, &TMainForm::FlatSpeedButton1Click);
  connect(FlatSpeedButton2, &QPushButton::clicked, this, &TMainForm::FlatSpeedButton2Click);
  connect(FlatSpeedButton3, &QPushButton::clicked, this, &TMainForm::FlatSpeedButton3Click);
  connect(FlatSpeedButton4, &QPushButton::clicked, this, &TMainForm::FlatSpeedButton4Click);
  connect(FlatRadioButton1, &QRadioButton::clicked, this, &TMainForm::FlatRadioButton1Click);
  connect(FlatRadioButton3, &QRadioButton::clicked, this, &TMainForm::FlatRadioButton3Click);
  connect(FlatRadioButton4, &QRadioButton::clicked, this, &TMainForm::FlatRadioButton4Click);
}

// What the window does once its controls exist.
void TMainForm::FormCreate() {
  SetBuildCaption();
  const view::Size client = view::MainFormClientSize();
  centralWidget()->setFixedSize(client.width, client.height);
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  WriteBanner();
  Credits.clear();
  for (const std::string& line : view::AboutLines(WindowLanguage())) Credits.append(Text(line));
  CertificateViewForm = new TCertificateViewForm(this);
}

// "Kelvara 6.0 (Build: 154)", from the version record of the program's own file.
void TMainForm::SetBuildCaption() {
  TAppVerInfo versionInfo;
  versionInfo.ReadVersionInfo(versionInfo.FileName());
  setWindowTitle(Text(view::WindowTitle(versionInfo.FileVersion())));
}

void TMainForm::CreateOtherForms() {
  TCertificateConsole console{[this] { WriteBanner(); },
                              [this](const QString& line) { AppendLine(line); }};
  // A certificate states the tested time of the run that allows it, and none is written while
  // no run allows one.
  const auto testedTime = [this]() -> std::optional<QString> {
    const RunSnapshot run = run_->Snapshot();
    if (!run.certificateAllowed) return std::nullopt;
    return Text(run.testedTime);
  };
  CreateCertificateForm = new TCreateCertificateForm(this, testedTime, std::move(console));
  AboutForm = new TAboutForm(this, Credits);
  ChartForm = new TChartForm(this);
  PerCoreForm = new TPerCoreForm(this);
  PerCoreForm->RunningChanged = [this] { StateChanged(run_->Snapshot()); };
}

void TMainForm::StartUp(const std::vector<std::string>& arguments) {
  const std::string programPath = platform::ProgramPath();
  const auto certificate = view::CertificatePathOf(programPath, view::RebuildCommandLine(programPath, arguments));
  if (!certificate) {
    ShowInterruptedRun();
    RemoveTempFiles();
    adjustSize();
    CentreOnScreen(this);
    show();
    return;
  }
  move(OffScreenLeft, y());
  CertificateViewForm->SetClosesProgram(true);
  CertificateViewForm->RequestCertificate(PathText(*certificate));
}

TFlatEdit* TMainForm::ScoreField(int step) const { return scoreFields_.at(step - 1); }

void TMainForm::AppendLine(const QString& line) { Screen->AddLine(line); }

void TMainForm::WriteBanner() {
  Screen->ClearLines();
  for (const std::string& line : runtext::Banner()) AppendLine(Text(line));
}

// ---- Commands, forwarded to the run

void TMainForm::FlatSpeedButton1Click() { run_->PressStart(SelectedMode()); }

void TMainForm::FlatSpeedButton2Click() { run_->Stop(); }

// Exit: the heartbeat stops, the run lets its workers leave and sweeps, and the program ends.
void TMainForm::FlatSpeedButton4Click() {
  Controller->stop();
  run_->Exit();
  QCoreApplication::exit(0);
}

void TMainForm::FlatSpeedButton3Click() { showMinimized(); }

// Closing the window by the window manager is Exit.
void TMainForm::closeEvent(QCloseEvent* event) {
  FlatSpeedButton4Click();
  event->accept();
}

// The heartbeat; the chart, while it is open, follows the run's record.
void TMainForm::ControllerTimer() {
  run_->Tick();
  if (ChartForm->isVisible()) ChartForm->Refresh(run_->Record());
}

RunMode TMainForm::SelectedMode() const {
  if (FlatRadioButton4->isChecked()) return RunMode::Troubleshoot;
  if (FlatRadioButton3->isChecked()) return RunMode::Heat;
  return RunMode::Normal;
}

// ---- Modes

void TMainForm::FlatRadioButton1Click() { ShowMode(RunMode::Normal); }

void TMainForm::FlatRadioButton3Click() { ShowMode(RunMode::Heat); }

void TMainForm::FlatRadioButton4Click() { ShowMode(RunMode::Troubleshoot); }

void TMainForm::ShowMode(RunMode mode) {
  const view::ModeView shown = view::ModeChosen(mode, WindowLanguage());
  FlatGroupBox1->setEnabled(shown.scoreFieldsEnabled);
  Memo1->setPlainText(Text(shown.description));
}

// ---- Menu commands

void TMainForm::ViewCertificate1Click() {
  const TCertificateOpenDialog& dialog = OpenDialog();
  const QString name = dialog ? dialog(this) : AskForCertificate(this);
  // A file that vanished after it was picked is ignored, like a cancelled dialog.
  if (name.isEmpty() || !platform::FileExists(QFile::encodeName(name).toStdString())) return;
  CertificateViewForm->RequestCertificate(name);
}

void TMainForm::CreateCertificate1Click() {
  if (run_->Snapshot().certificateAllowed) ShowInFront(CreateCertificateForm);
}

void TMainForm::About1Click() { ShowInFront(AboutForm); }

// Without a browser the user still learns where the manual is, to open it by other means.
void TMainForm::Readme1Click() {
  const QString manual = ManualPath();
  if (ShellOpen(QUrl::fromLocalFile(manual))) return;
  QMessageBox box(QMessageBox::Information, tr("主题"),
                  tr("无法启动浏览器来显示手册。手册位于:\n%1").arg(QDir::toNativeSeparators(manual)),
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("ManualBox"));
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}

// The counters as they are now, and the machine checks of the kernel log since boot, read where
// the runs read them.
void TMainForm::HardwareErrors1Click() {
  const auto joined = [](const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines) list.append(QString::fromStdString(line));
    return list.join('\n');
  };
  const RunOptions& options = run_->Options();
  const QString edac = joined(sensors::HardwareErrorLines(sensors::ReadHardwareErrors(options.sysfsRoot), WindowLanguage()));
  const QString checks =
      joined(sensors::MachineCheckLines(sensors::ReadMachineChecksSinceBoot(options.kernelLogPath), WindowLanguage()));
  QMessageBox box(QMessageBox::Information, tr("内存错误计数"),
                  tr("内存控制器(EDAC)计数的已纠正和未纠正的内存错误:") + "\n\n" + edac + "\n\n" +
                      tr("内核日志中的机器检查(MCE):") + "\n\n" + checks,
                  QMessageBox::Ok, this);
  box.setObjectName(QStringLiteral("HardwareErrorsBox"));
  box.setTextInteractionFlags(Qt::TextSelectableByMouse);
  box.exec();
}

void TMainForm::Checkforanewversion1Click() { (void)ShellOpen(QUrl(kHomePage)); }

// A file that cannot be written raises AssociationError, which the application's error
// handler shows.
void TMainForm::Set1Click() { SetCertificateAssociation(platform::ProgramPath()); }

void TMainForm::Remove1Click() { RemoveCertificateAssociation(); }

// ---- The run's news

void TMainForm::ConsoleCleared() { Screen->ClearLines(); }

void TMainForm::ConsoleLine(const std::string& line) { AppendLine(ConsoleLineText(line)); }

// A line for each drive the run could not write (it was not tested): its root folder and why.
void TMainForm::DrivesNotWritten(const std::vector<workers::UnwrittenDrive>& drives) {
  for (const std::string& line : view::DrivesNotWrittenLines(drives, WindowLanguage())) AppendLine(Text(line));
}

// The graphics card's tests have no score field: the chart and the console show them.
void TMainForm::ScoreChanged(int step, const std::string& text, double) {
  if (TestOfStep(step).field) displays_->SetText(ScoreField(step), Text(text));
}

// Every report sets only what changed (see view::MainStateView).
void TMainForm::StateChanged(const RunSnapshot& snapshot) {
  const bool perCoreRunning = PerCoreForm && PerCoreForm->Running();
  const view::MainStateView::Changes changes = stateView_.Update(snapshot, perCoreRunning, WindowLanguage());
  if (changes.commands) ShowCommands(*changes.commands);
  if (changes.statusPanel) {
    displays_->SetText(Label8, Text(changes.statusPanel->threads));
    displays_->SetText(Label1, Text(changes.statusPanel->elapsed));
    displays_->SetText(Status, Text(changes.statusPanel->status));
  }
  // A run starts: a certificate of it names the card it tests (the item is locked meanwhile).
  if (changes.runStarted) CreateCertificateForm->SetTestedGraphicsCard(graphicsCard_);
  // A press, a fault or the end of a run shows at once (Stop puts every field back to "0"
  // together); between them the reports' texts wait for the display interval.
  if (changes.phaseChanged) {
    displays_->Flush();
    phaseToPaint_ = true;
  }
  displays_->SetHeld(changes.displaysHeld);
}

// The only place that enables or relabels the run's controls.
void TMainForm::ShowCommands(const view::MainCommands& commands) {
  // A per-core run has the workers to itself: this window starts no run and no self-test then,
  // and while a run of its own goes, the per-core window starts none.
  if (PerCoreForm) PerCoreForm->AllowStart(commands.perCoreStartAllowed);
  FlatSpeedButton1->setText(Text(commands.startCaption));
  FlatSpeedButton1->setEnabled(commands.startEnabled);
  FlatSpeedButton2->setEnabled(commands.stopEnabled);
  FlatGroupBox7->setEnabled(commands.modesEnabled);
  for (QMenu* menu : {File1, Help1}) menu->setEnabled(commands.fileAndHelpMenusEnabled);
  for (QAction* item : Options1->actions())
    if (item != PerformanceChart1 && item != HardwareErrors1)
      item->setEnabled(item == SelfTest1 || item == Sweep1 ? commands.selfTestAndSweepEnabled : commands.optionsEnabled);
  CreateCertificate1->setEnabled(commands.createCertificateEnabled);
  if (commands.closeCertificateDialog && CreateCertificateForm && CreateCertificateForm->isVisible())
    CreateCertificateForm->close();
}

// What changed with the run's phase is painted now, before the slower work that follows (the
// workers' start, the wait for them to leave). Otherwise nothing needs painting now: each
// control asked for a paint of its own when its text changed, and the throttles bring every
// change to the screen within their intervals. The whole window is never painted again for a
// report.
void TMainForm::PaintNow() {
  if (!std::exchange(phaseToPaint_, false)) return;
  paintThrottle_->PaintPendingNow();
}

// Ticked, the graphics card's video-memory and compute tests (on the first Vulkan device) join
// the runs, which show them in the chart and the console; a machine without Vulkan or without a
// device says why, and the item stays clear. The options menu is locked while a run goes, so no
// run loses its device.
void TMainForm::TestGpu1Click(bool checked) {
  RunOptions options = run_->Options();
  std::erase_if(options.tests, IsGpuStep);
  ExtraTestSetup setup;
  graphicsCard_.clear();
  if (checked) {
    try {
      OpenGpuTests(setup, 0, 0, true, true);
      options.tests.insert(options.tests.end(), {GpuMemoryStep, GpuComputeStep});
      graphicsCard_ = Text(setup.gpuMemory->Memory().Info().name);
    } catch (const gpu::Error& error) {
      setup = {};
      QMessageBox box(QMessageBox::Warning, tr("测试显卡"),
                      tr("没有可测试的显卡:") + "\n" + WithMeaning(ChineseOfGpuError(error.kind()), Text(error.what())),
                      QMessageBox::Ok, this);
      box.setObjectName(QStringLiteral("NoGraphicsCardBox"));
      box.exec();
      const QSignalBlocker quiet(TestGpu1);
      TestGpu1->setChecked(false);
    }
  }
  workers_ = workersFor_(std::move(setup));
  run_->SetOptions(std::move(options));
}

void TMainForm::CheckResults1Click(bool checked) {
  SetResultChecking(checked);
  ResultCheckingSetting().setValue(CheckResultsKey, checked);
}

// The menus are disabled while a run goes on, so the self-test has the workers to itself.
void TMainForm::SelfTest1Click() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const SelfTestMatrix matrix = RunSelfTest();
  QApplication::restoreOverrideCursor();
  TSelfTestBox box(matrix, this);
  box.exec();
}

// Like the self-test, a round of the sweep takes the CPUs while the menus are enabled, that is
// with no run going: each CPU's kernels take a small part of a second.
void TMainForm::Sweep1Click() {
  platform::Topology topology;
  try {
    topology = platform::ReadTopology();
  } catch (const std::runtime_error& error) {
    // hwloc's words with their meaning, which is not translated: the English window shows the words.
    const QString meaning = QStringLiteral("无法读取CPU拓扑");  // (not translated)
    QMessageBox::warning(this, Sweep1->text(), WithMeaning(meaning, Text(error.what())));
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const sweep::Plan plan = view::OneSweepRound(topology);
  const std::atomic<bool> stop{false};
  const sweep::Result result = sweep::RunSweep(plan, topology, sweep::PinnedRunner(), stop);
  QApplication::restoreOverrideCursor();
  TSweepBox box(plan, result, this);
  box.exec();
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
