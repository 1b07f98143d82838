#pragma once
// The main window on Windows: the view of the test run drawn with the system's own controls.
// It creates its controls and menus from the view's tables (core/view/MainView.h), forwards the
// user's presses to its run controller and sets what the view says after each report. The
// controller's reports reach the window's thread as a message posted when its wake event is
// set, which any message loop serves (a message box's too): no worker ever waits for this thread.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/Translatable.h"
#include "core/run/Run.h"
#include "core/view/DisplayThrottle.h"
#include "core/view/MainView.h"

// After the core's headers, whose platform constants windows.h defines as macros of the same values.
#include <windows.h>

class RunController;
class JournalKeeping;
namespace win32 {
class TAboutForm;
class TCertificateViewForm;
class TCreateCertificateForm;
class TChartForm;
class TPerCoreForm;
}

class TMainForm final : private RunListener, private RunThread {
 public:
  // Creates the window, its controls and menus in language, and the run it shows.
  TMainForm(HINSTANCE instance, const Language& language);
  ~TMainForm() override;
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // Tells an interrupted run of the journal, sweeps the workers' leftover files, shows the
  // window, and serves its messages and the run's reports until Exit; returns the exit code.
  int Run(int showCommand);

 private:
  static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);

  void CreateControls();
  void CreateMenus();
  void Layout(UINT dpi);
  void PaintClient(HDC context);
  void WriteBanner();
  void ShowInterruptedRun();
  void KeepJournal();

  void ServeWakeUps();
  // Serves the window's messages that wait; false once the program is to end.
  bool PumpMessages();
  void Dispatch(MSG& message);
  void ServeEvents() override { (void)PumpMessages(); }

  void Command(int id);
  void Start();
  void Stop();
  void Exit();
  void Minimise();
  void ModeClicked();
  void About();
  void ViewCertificate();
  void Heartbeat();
  void PerformanceChart();
  void PerCore();
  void HardwareErrors();
  void CreateCertificate();
  void SetAssociation();
  void RemoveAssociation();
  void SelfTest();
  void Sweep();
  void OpenManual();
  void CheckForNewVersion();
  void ToggleResultChecking();
  void NotInThisBuild(const char* caption);

  RunMode SelectedMode() const;
  HWND Control(const char* name) const;
  // Sets a score field's or the status panel's text through the display throttle.
  void SetDisplay(const char* name, const std::string& text);
  void ApplyEnabled();
  void AppendLine(const std::string& line);
  void ShowCommands(const view::MainCommands& commands);
  void ShowBox(const std::string& caption, const std::string& text, UINT icon);

  // RunListener: the run's news, set in the controls.
  void ConsoleCleared() override;
  void ConsoleLine(const std::string& line) override;
  void DrivesNotWritten(const std::vector<workers::UnwrittenDrive>& drives) override;
  void ScoreChanged(int step, const std::string& text, double value) override;
  void StateChanged(const RunSnapshot& snapshot) override;
  void PaintNow() override;

  std::string Text(const char* source) const;

  const Language& language_;
  HWND window_ = nullptr;
  HMENU menuBar_ = nullptr;
  HACCEL accelerators_ = nullptr;
  HANDLE wakeWait_ = nullptr;  // the pool's wait on the run's wake event
  HFONT font_ = nullptr;
  // By index of view::MainFormControls(): the control (none for a bare area or a panel, which
  // the window draws), its place in the client area, and its own enabled state.
  std::vector<HWND> controls_;
  std::vector<RECT> rects_;
  std::vector<bool> controlEnabled_;
  // By index of view::MainFormMenus(): a menu's handle (none for a command), the menu and
  // position it sits at, and its own enabled state.
  std::vector<HMENU> menus_;
  std::vector<std::pair<HMENU, UINT>> menuPlaces_;
  std::vector<bool> menuEnabled_;
  bool consoleHasLines_ = false;
  // The score fields and the status panel's texts: at most 4 times a second while a run goes.
  view::DisplayThrottle<HWND, std::string> displays_;
  bool phaseToPaint_ = false;  // a change of phase waits to be painted at once
  bool quitting_ = false;
  view::MainStateView stateView_;
  std::vector<std::string> journalLines_;  // the journal's messages, shown after the report that raised them
  std::unique_ptr<RunController> run_;
  std::unique_ptr<JournalKeeping> journal_;
  // The other windows, each made when first shown.
  std::unique_ptr<win32::TAboutForm> aboutForm_;
  std::unique_ptr<win32::TCertificateViewForm> viewer_;
  std::unique_ptr<win32::TCreateCertificateForm> certificateForm_;
  std::unique_ptr<win32::TChartForm> chartForm_;
  std::unique_ptr<win32::TPerCoreForm> perCoreForm_;
};
