#pragma once
// The main window: the driver of every test run. The user picks a mode, presses Start, watches
// the console, the six score fields and the status panel, and presses Stop or Exit. The window
// is also the host the workers report to.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <QMainWindow>
#include <QStringList>

#include "control/DTCalc.h"
#include "workers/Contract.h"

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
class TCertificateViewForm;
class TCreateCertificateForm;
class TAboutForm;
class TChartForm;
struct TestEntry;

// The build number shown in the main window's caption: up to ten characters of the file
// version, starting four characters after its first "0." ("154" of "6.0.0.154"), or from its
// fourth character when it holds no "0.".
QString BuildText(const QString& fileVersion);

// Asks the user for a certificate to view; an empty text means cancelled.
using TCertificateOpenDialog = std::function<QString(QWidget* parent)>;
// Replaces the open dialog of File > View certificate, for tests; an empty function restores
// the real dialog.
void SetCertificateOpenDialog(TCertificateOpenDialog dialog);

class TMainForm : public QMainWindow, public TestHost {
  Q_OBJECT
 public:
  // Creates the main window, then the certificate creation dialog and the About window, both
  // owned by it and hidden.
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // Starts the program as its command line asks (the arguments after the program's path; see
  // CommandLine.h): either the main window, centred, after sweeping the workers' leftover
  // files; or, for a certificate's path, only the viewer with that certificate, the main
  // window hidden off the screen, and closing the viewer ends the program.
  void StartUp(const QStringList& arguments);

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
  QAction* CheckResults1;  // checked results, remembered between starts
  QAction* SelfTest1;      // the self-test's matrix in a message box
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
  // The status panel: threads, elapsed time (Label1, read by the certificate dialog), status.
  TFlatPanel* FlatPanel1;
  QLabel* Label6;
  QLabel* Label8;
  QLabel* Label2;
  QLabel* Label1;
  QLabel* Label10;
  QLabel* Status;
  // The heartbeat.
  QTimer* Controller;

  // The thanks list shown by the About window.
  QStringList Credits;
  // Makes the window a drop target: dropped files fill its DroppedFiles, and nothing else
  // happens.
  TSystem* System1;
  // The other windows of the program.
  TCertificateViewForm* CertificateViewForm;
  TCreateCertificateForm* CreateCertificateForm;
  TAboutForm* AboutForm;
  TChartForm* ChartForm;

  // The score field of a test, by its troubleshooting step (1..6).
  TFlatEdit* ScoreField(int step) const;

  // Appends one line to the console.
  void AppendLine(const QString& line);
  // Clears the console and writes the banner.
  void WriteBanner();
  // The elapsed time of the current run; evaluates the timing watchdog once. Empty when no
  // run has been started since the last Stop.
  QString ElapsedText();
  // Consecutive timing anomalies seen by the watchdog in the current run.
  std::int32_t WatchdogRun() const { return watchdog_.WatchdogRun(); }

  // TestHost: what the workers ask of the window.
  void Synchronize(const std::function<void()>& step) override;
  std::string ScoreFieldText(int step) const override;
  void SetScoreFieldText(int step, const std::string& text) override;
  void ReportFault(const std::string& moduleName, const std::string& errorText,
                   FaultKind kind = FaultKind::Unstable) override;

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
  void SelfTest1Click();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Pressing on a bare part of the window and moving drags the window.
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // Starts a new worker of the test of a step (1..6) into the test's slot.
  virtual void StartWorker(int step);

 private:
  void CreateMenus();
  void ConnectMenuCommands();
  void CreateConsole(QWidget* client);
  void CreatePerformanceMonitor(QWidget* client);
  void CreateControlPanel(QWidget* client);
  void CreateModes(QWidget* client);
  void CreateStatusPanel(QWidget* client);
  void FormCreate();
  void SetBuildCaption();
  void CreateOtherForms();

  void BeginPress();
  void Start();
  void StartTroubleshooting();
  void StartHeatLoad();
  void StartNormalTest();
  void StartCountedWorkers(int count, const std::function<void(int index)>& start);
  void Next();
  bool DrainWorkers();
  void FinishStop();

  // The change handler of every score field: the monitoring steps, then the successor.
  void ScoreFieldChange(const TestEntry& test);
  bool NoWatchedScoreIsZero() const;
  void StartSuccessor(const TestEntry& test);
  void ShowElapsedTime();
  // Runs a worker's hand-over on the window's thread, counted in handOversInService_.
  void ServeHandOver(const std::function<void()>& step);

  void TerminateWorker(int step);
  std::int32_t ShowRunningThreads();
  void SetMenusEnabled(bool enabled);
  void SetStatus(const QString& text);
  void AppendMarker(const QString& marker);
  void AppendTimingFault(const TimingFault& fault);

  std::array<TFlatEdit*, 6> scoreFields_{};                 // by step - 1
  std::array<std::shared_ptr<TThread>, 6> workerSlots_{};   // by step - 1
  unsigned SavedErrorMode = 0;
  std::unique_ptr<TDTCalc> calculator_;
  // Hand-overs being served right now, one inside another when the window's events are
  // served inside a report. Their workers are blocked until they return.
  std::int32_t handOversInService_ = 0;
  TimingWatchdog watchdog_;
  QPoint dragOffset_;
};
