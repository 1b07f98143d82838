#pragma once
// What the main window shows, computed once without a toolkit: its controls and menus (names,
// captions, geometry), the captions of the run's state, the commands allowed now, the mode's
// description and the status panel. The Qt window and the Win32 window create their controls
// from these tables and draw what these functions say; neither decides anything of its own.
// Every text comes in the language given (ChineseLanguage() or EnglishLanguage()).

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/Translatable.h"
#include "core/run/Run.h"
#include "core/view/Languages.h"

namespace view {

// A text of the main form (marked TRANSLATABLE("TMainForm", ...)) in language.
std::string MainFormText(const char* text, const Language& language);

// ---- The controls

enum class ControlKind {
  Area,         // a bare container (a borderless group box, the description's panel)
  GroupBox,     // a framed group with a caption
  Memo,         // multi-line read-only text: the console, the mode's description
  Label,        // a caption or a status text
  ScoreField,   // a test's read-only score field
  Button,       // a push button
  RadioButton,  // a mode
  Panel,        // the sunken status panel
};

struct ControlLayout {
  const char* name;    // the control's name ("FlatSpeedButton1"), unique in the window
  const char* parent;  // the name of the control it sits in; "" for the window's client area
  ControlKind kind;
  // Its caption at start: a TRANSLATABLE("TMainForm", ...) text, or for a score field, the
  // minimise button and the thread count a text shown as it is ("0", "_"); "" for none. The
  // score fields' labels and the status texts come from the functions below.
  const char* caption;
  int left, top, width, height;  // pixels at 96 DPI, in the parent's client area
  bool enabled;                  // at start
  int step = 0;                  // a score field's or its label's test step (1..6); 0 otherwise
  bool bordered = true;          // a memo drawn with its frame (the description's has none)
};

// The caption a control shows at start in language: a score row's label is its test's label
// (RunText), any other control's caption its main-form text.
std::string ControlCaption(const ControlLayout& control, const Language& language);

// The main form's controls, parents before their children, in the order of creation (which is
// the order of the keyboard focus). The score fields and their labels come from the test table.
std::span<const ControlLayout> MainFormControls();
// A window's client area, in pixels at 96 DPI.
struct Size {
  int width, height;
};
// A control's place in its window's client area, in pixels at 96 DPI.
struct Box {
  int left, top, width, height;
  bool operator==(const Box&) const = default;
};
// The main form's client area (below its menu bar).
Size MainFormClientSize();

struct MenuItemLayout {
  const char* name;      // "CreateCertificate1"
  const char* menu;      // the name of the menu it belongs to; "" for the menu bar's own menus
  const char* caption;   // TRANSLATABLE("TMainForm", ...)
  const char* shortcut;  // "Ctrl+S", "F1"; "" for none
  bool isMenu;           // a menu (File1, ShellExtension1) rather than a command
  bool checkable;
  bool enabled;          // at start
};
// The menu bar: each menu followed by its items, in the order shown.
std::span<const MenuItemLayout> MainFormMenus();

// ---- The run's state in words

// "Kelvara 6.0 (Build: 154)" for the file version "6.0.0.154": up to ten characters of it,
// starting four characters after its first "0.", or from its fourth character without one.
std::string BuildText(const std::string& fileVersion);
std::string WindowTitle(const std::string& fileVersion);

std::string StartCaption(bool next, const Language& language);  // "开始", or "下个" while troubleshooting
std::string StatusCaption(RunStatus status, const Language& language);
// The elapsed time ("1 时, 2 分, 5 秒") with its unit words translated.
std::string ElapsedCaption(const std::string& elapsed, const Language& language);
// A console line of the run: a marker line with its caption translated, a whole line that has a
// translation, or the line as it is (the fault block, which reads the same in every language).
std::string ConsoleLineText(const std::string& line, const Language& language);
// The console's lines for the drives a run could not write (they were not tested): each drive's
// letter, root folder and why.
std::vector<std::string> DrivesNotWrittenLines(const std::vector<workers::UnwrittenDrive>& drives,
                                               const Language& language);
// The time of a journal record (UTC in ISO 8601) as the console's markers give local times; the
// record's own text when it cannot be read.
std::string ConsoleTimeOfRecord(const std::string& utc);
// A test's name: its score label without the colon, or its console line's name.
std::string TestCaption(const TestEntry& test, const Language& language);

// A mode chosen: whether the score fields are enabled, and the description beside the modes.
struct ModeView {
  bool scoreFieldsEnabled;
  std::string description;
};
ModeView ModeChosen(RunMode mode, const Language& language);
// The description shown before any mode is pressed (its words differ from ModeChosen's).
std::string FirstModeDescription(const Language& language);

// ---- The commands and the status panel

// Which commands the main window allows now.
struct MainCommands {
  std::string startCaption;
  bool startEnabled = true;
  bool stopEnabled = false;
  bool modesEnabled = true;
  bool fileAndHelpMenusEnabled = true;
  // The options menu's items, but the chart and the error counters, which watch the run and stay
  // at hand.
  bool optionsEnabled = true;
  // The self-test and the sweep: besides, not while a per-core run has the workers.
  bool selfTestAndSweepEnabled = true;
  bool createCertificateEnabled = false;
  // Whether the per-core window may start a run: only while this window's run is idle.
  bool perCoreStartAllowed = true;
  // A run goes: an open certificate dialog closes (a certificate is of a finished run).
  bool closeCertificateDialog = false;
  bool operator==(const MainCommands&) const = default;
};
MainCommands CommandsOf(const RunSnapshot& snapshot, bool perCoreRunning, const Language& language);

struct StatusPanelTexts {
  std::string threads;  // Label8
  std::string elapsed;  // Label1
  std::string status;   // Status
  bool operator==(const StatusPanelTexts&) const = default;
};
StatusPanelTexts StatusPanelOf(const RunSnapshot& snapshot, const Language& language);

// What a window must change after a report of the run's state: the run reports many times a
// second, the commands change only with its phase, its certificate or a per-core run, the
// elapsed time once a second. A window keeps one MainStateView and sets only what it returns.
class MainStateView {
 public:
  struct Changes {
    std::optional<MainCommands> commands;        // set the commands (none: unchanged)
    std::optional<StatusPanelTexts> statusPanel;  // set the status panel's texts
    // The phase changed: what waits to be shown shows now (Stop puts every field back together).
    bool phaseChanged = false;
    bool runStarted = false;  // from idle: a certificate of this run names what it tests
    // Whether the score fields and the status panel show their texts at most a few times a
    // second (while a run goes) or at once.
    bool displaysHeld = false;
  };
  // The language stays the same from call to call.
  Changes Update(const RunSnapshot& snapshot, bool perCoreRunning, const Language& language);

 private:
  // What the commands were last made of (the snapshot without its thread count and elapsed
  // time, and whether a per-core run went); none before the first report.
  std::optional<std::pair<RunSnapshot, bool>> commandsShown_;
  std::optional<StatusPanelTexts> statusShown_;
  std::string elapsedShown_;  // the elapsed time statusShown_ says
  RunStatus statusOfShown_ = RunStatus::Waiting;
  RunPhase phaseShown_ = RunPhase::Idle;
};

}  // namespace view
