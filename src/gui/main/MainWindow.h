#pragma once
// The main window: the view of the test run. The user picks a mode, presses Start, watches
// the console, the six score fields and the status panel, and presses Stop or Exit. The window
// forwards these presses to its run controller and shows what the controller reports; the
// controller is the host the workers report to.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QStringList>

#include "core/run/Run.h"
#include "core/view/MainView.h"
#include "core/workers/Contract.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QTimer;
class TFlatEdit;
class TFlatGroupBox;
class TFlatMemo;
class TFlatPanel;
class TFlatRadioButton;
class TFlatSpeedButton;
class TThread;
class TSystem;
class TDropTarget;
class TCertificateViewForm;
class TCreateCertificateForm;
class TAboutForm;
class TChartForm;
class TPerCoreForm;
class TWindowThread;
class TPaintThrottle;
class TDisplayThrottle;
class RunController;
class JournalKeeping;

// Asks the user for a certificate to view; an empty text means cancelled.
using TCertificateOpenDialog = std::function<QString(QWidget* parent)>;
// Replaces the open dialog of File > View certificate, for tests; an empty function restores
// the real dialog.
void SetCertificateOpenDialog(TCertificateOpenDialog dialog);

class TMainForm : public QMainWindow, private RunListener {
  Q_OBJECT
 public:
  // The workers of the window's runs with the setup it chose (the graphics card's device, when
  // Options > Test the Graphics Card is ticked).
  using WorkersFor = std::function<WorkerFactory(ExtraTestSetup setup)>;

  // Creates the main window, then the certificate creation dialog and the About window, both
  // owned by it and hidden. Its runs start their workers through workersFor's factory (tests give
  // fake ones).
  explicit TMainForm(WorkersFor workersFor = RealWorkers, QWidget* parent = nullptr);
  ~TMainForm() override;

  // Starts the program as its command line asks (the arguments after the program's path; see
  // CommandLine.h): either the main window, centred, after sweeping the workers' leftover
  // files; or, for a certificate's path, only the viewer with that certificate, the main
  // window hidden off the screen, and closing the viewer ends the program.
  void StartUp(const std::vector<std::string>& arguments);

  // The menu bar and its items.
  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* CreateCertificate1;
  QAction* ViewCertificate1;
  QAction* Exit1;
  QMenu* Options1;
  QMenu* ShellExtension1;
  QAction* Set1;
  QAction* Remove1;
  QAction* PerformanceChart1;
  QAction* HardwareErrors1;  // the memory error counters in a box of their own
  QAction* CheckResults1;  // checked results, remembered between starts
  QAction* TestGpu1;       // the graphics card's tests join the runs (until the program ends)
  QAction* SelfTest1;      // the self-test's table in a box of its own
  QAction* PerCore1;
  QAction* Sweep1;         // one round of the sweep, its findings in a box of their own
  QMenu* Help1;
  QAction* About1;
  QAction* Readme1;
  QAction* Checkforanewversion1;

  // The console: lines are only appended, or all cleared by WriteBanner.
  TFlatGroupBox* FlatGroupBox3;
  TFlatGroupBox* FlatGroupBox2;
  TFlatMemo* Screen;
  // The performance monitor; the score fields are reached through ScoreField().
  TFlatGroupBox* FlatGroupBox5;
  TFlatGroupBox* FlatGroupBox1;
  // The control panel: start/next, stop, exit and minimise.
  TFlatGroupBox* FlatGroupBox4;
  TFlatSpeedButton* FlatSpeedButton1;
  TFlatSpeedButton* FlatSpeedButton2;
  TFlatSpeedButton* FlatSpeedButton3;
  TFlatSpeedButton* FlatSpeedButton4;
  // The modes.
  TFlatGroupBox* FlatGroupBox7;
  TFlatRadioButton* FlatRadioButton1;
  TFlatRadioButton* FlatRadioButton3;
  TFlatRadioButton* FlatRadioButton4;
  // The description of the selected mode.
  QWidget* Panel1;
  TFlatGroupBox* FlatGroupBox6;
  TFlatMemo* Memo1;
  // The status panel: threads, elapsed time (Label1), status.
  TFlatPanel* FlatPanel1;
  QLabel* Label6;
  QLabel* Label8;
  QLabel* Label2;
  QLabel* Label1;
  QLabel* Label10;
  QLabel* Status;
  // The heartbeat of the run.
  QTimer* Controller;

  // The thanks list shown by the About window.
  QStringList Credits;
  // The system information. The window's drop target (a child) fills its DroppedFiles, and
  // nothing else happens.
  std::unique_ptr<TSystem> System1;
  TDropTarget* DropTarget1;
  // The other windows of the program.
  TCertificateViewForm* CertificateViewForm;
  TCreateCertificateForm* CreateCertificateForm;
  TAboutForm* AboutForm;
  TChartForm* ChartForm;
  TPerCoreForm* PerCoreForm = nullptr;

  // The score field of a test, by its troubleshooting step (1..6).
  TFlatEdit* ScoreField(int step) const;

  // Appends one line to the console.
  void AppendLine(const QString& line);
  // Clears the console and writes the banner.
  void WriteBanner();
  // The run the window shows; also the workers' host, for callers that act as a worker.
  RunController& Run() const { return *run_; }

 public slots:
  void FlatSpeedButton1Click();  // Start, or Next while troubleshooting
  void FlatSpeedButton2Click();  // Stop
  void FlatSpeedButton3Click();  // minimise
  void FlatSpeedButton4Click();  // Exit
  void FlatRadioButton1Click();
  void FlatRadioButton3Click();
  void FlatRadioButton4Click();
  void ControllerTimer();
  void ViewCertificate1Click();
  void CreateCertificate1Click();
  void About1Click();
  void Readme1Click();
  void Checkforanewversion1Click();
  void Set1Click();     // associates certificate files with the program
  void Remove1Click();  // removes that association
  void CheckResults1Click(bool checked);
  void TestGpu1Click(bool checked);
  void SelfTest1Click();
  void Sweep1Click();
  void HardwareErrors1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Pressing on a bare part of the window and moving drags the window.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void CreateMenus();
  void ConnectMenuCommands();
  void CreateControls(QWidget* client);
  void ConnectControls();
  void FormCreate();
  void SetBuildCaption();
  void CreateOtherForms();
  void KeepJournal();
  void ShowInterruptedRun();

  RunMode SelectedMode() const;
  void ShowMode(RunMode mode);

  // RunListener: the run's news, shown in the widgets.
  void ConsoleCleared() override;
  void ConsoleLine(const std::string& line) override;
  void ScoreChanged(int step, const std::string& text, double value) override;
  void StateChanged(const RunSnapshot& snapshot) override;
  void ShowCommands(const view::MainCommands& commands);
  void DrivesNotWritten(const std::vector<workers::UnwrittenDrive>& drives) override;
  void PaintNow() override;

  std::array<TFlatEdit*, 6> scoreFields_{};  // by step - 1
  TPaintThrottle* paintThrottle_ = nullptr;
  TDisplayThrottle* displays_ = nullptr;  // the score fields and the status panel's texts
  view::MainStateView stateView_;  // what the run's reports changed
  QString graphicsCard_;  // the card the runs test (empty: none), as 测试显卡 chose it
  bool phaseToPaint_ = false;  // a change of phase waits to be painted at once
  std::unique_ptr<TWindowThread> windowThread_;
  WorkersFor workersFor_;
  WorkerFactory workers_;  // of the setup chosen last; the run starts its workers through it
  std::unique_ptr<RunController> run_;
  // Every run is journaled; see Journal.h.
  std::unique_ptr<JournalKeeping> journal_;
  QPoint dragOffset_;
};
