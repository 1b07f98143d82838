// The core's headers before windows.h (see MainForm.h).
#include "core/certificates/Association.h"
#include "core/platform/Files.h"
#include "core/run/Journal.h"
#include "core/run/RunController.h"
#include "core/run/RunDriver.h"
#include "core/run/RunJournal.h"
#include "core/run/RunText.h"
#include "core/platform/Topology.h"
#include "core/run/SelfTest.h"
#include "core/run/TempFiles.h"
#include "core/sensors/HardwareErrors.h"
#include "core/sensors/MachineChecks.h"
#include "core/sweep/Sweep.h"
#include "core/sysinfo/AppVerInfo.h"
#include "core/sysinfo/MachineFacts.h"
#include "core/sysinfo/SystemInfo.h"
#include "core/view/AboutView.h"
#include "core/view/ResultsView.h"
#include "core/workers/ResultCheck.h"
#include "win32/MainForm.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/platform/windows/WideText.h"
#include "win32/AboutWindow.h"
#include "win32/CertificateDialog.h"
#include "win32/CertificateViewer.h"
#include "win32/ChartForm.h"
#include "win32/ControlIds.h"
#include "win32/PerCoreWindow.h"
#include "win32/ResultsBox.h"
#include "win32/Shell.h"
#include "win32/WindowFont.h"

using platform::windows::Utf8;
using platform::windows::Wide;
using view::ControlKind;

namespace {

constexpr UINT_PTR HeartbeatTimer = 1;
constexpr UINT_PTR DisplayTimer = 2;
// While a run goes on, the score fields and the status panel show their latest texts at most 4
// times a second: a person reads no faster.
constexpr UINT DisplayIntervalMilliseconds = 250;
// The journal's messages wait for this message, so that they follow the report that raised them.
constexpr UINT JournalMessage = WM_APP + 1;
// Workers posted reports (see ServeWakeUps).
constexpr UINT ReportsMessage = WM_APP + 2;

constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_MINIMIZEBOX;
constexpr char ConsoleName[] = "Screen";
constexpr char ModeDescriptionName[] = "Memo1";
constexpr char StartName[] = "FlatSpeedButton1";

// The radio button of each mode.
struct ModeButton {
  const char* name;
  RunMode mode;
};
constexpr ModeButton ModeButtons[] = {
    {"FlatRadioButton1", RunMode::Normal},
    {"FlatRadioButton3", RunMode::Heat},
    {"FlatRadioButton4", RunMode::Troubleshoot},
};

// The menu items of windows that this build does not have yet, and the box that says so.
constexpr const char* AbsentWindows[] = {"TestGpu1"};
constexpr const char* NotInThisBuildText = TRANSLATABLE("TMainForm", "这个窗口尚未包含在此版本中。");

template <class Layout>
std::size_t IndexOf(std::span<const Layout> table, std::string_view name) {
  const auto found = std::find_if(table.begin(), table.end(), [&](const Layout& entry) { return name == entry.name; });
  return std::size_t(found - table.begin());
}

bool Contains(std::span<const char* const> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// A parent whose disabled state its children share: a framed group, as a disabled group shows
// its children disabled. A bare area and the status panel only hold their children.
bool PassesEnabledOn(ControlKind kind) { return kind == ControlKind::GroupBox; }

// The window class and styles of a control of kind.
struct ControlClass {
  const wchar_t* className;
  DWORD style;
  DWORD extendedStyle = 0;
};
ControlClass ClassOf(const view::ControlLayout& control, bool firstRadio) {
  switch (control.kind) {
    case ControlKind::GroupBox: return {L"BUTTON", BS_GROUPBOX};
    case ControlKind::Memo:  // the console has a frame and scrolls; the mode's description neither
      if (control.bordered)
        return {L"EDIT", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE};
      return {L"EDIT", ES_MULTILINE | ES_READONLY};
    case ControlKind::Label: return {L"STATIC", SS_LEFT | SS_NOPREFIX};
    case ControlKind::ScoreField: return {L"EDIT", ES_READONLY | ES_AUTOHSCROLL};
    case ControlKind::Button: return {L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP};
    case ControlKind::RadioButton: return {L"BUTTON", DWORD(BS_AUTORADIOBUTTON | (firstRadio ? WS_GROUP | WS_TABSTOP : 0))};
    case ControlKind::Area:
    case ControlKind::Panel: break;
  }
  return {nullptr, 0};  // drawn by the window itself
}

// "Ctrl+S", "F1": the key of an accelerator for command.
ACCEL Accelerator(std::string_view shortcut, int command) {
  ACCEL key{FVIRTKEY, 0, WORD(command)};
  constexpr std::string_view Control = "Ctrl+";
  if (shortcut.starts_with(Control)) {
    key.fVirt |= FCONTROL;
    shortcut.remove_prefix(Control.size());
  }
  if (shortcut.size() > 1 && shortcut[0] == 'F') key.key = WORD(VK_F1 + std::stoi(std::string(shortcut.substr(1))) - 1);
  else key.key = WORD(shortcut[0]);
  return key;
}

std::string ProgramFileVersion() {
  TAppVerInfo versionInfo;
  versionInfo.ReadVersionInfo(versionInfo.FileName());
  return versionInfo.FileVersion();
}

std::wstring WindowsPath(const std::string& path) {
  std::wstring wide = Wide(path);
  std::replace(wide.begin(), wide.end(), L'/', L'\\');
  return wide;
}

// WM_SETTEXT repaints the control: only a text that changed is set.
void SetText(HWND control, const std::string& text) {
  const std::wstring wide = Wide(text);
  const int length = ::GetWindowTextLengthW(control);
  std::wstring shown(std::size_t(length) + 1, L'\0');
  shown.resize(std::size_t(::GetWindowTextW(control, shown.data(), length + 1)));
  if (shown != wide) (void)::SetWindowTextW(control, wide.c_str());
}

}  // namespace

TMainForm::TMainForm(HINSTANCE instance, const Language& language) : language_(language) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &TMainForm::WindowProcedure;
  windowClass.hInstance = instance;
  windowClass.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = win32::MainWindowClass;
  (void)::RegisterClassExW(&windowClass);
  const std::wstring title = Wide(view::WindowTitle(ProgramFileVersion()));
  if (!::CreateWindowExW(0, win32::MainWindowClass, title.c_str(), WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this))
    throw std::system_error(int(::GetLastError()), std::system_category(), "CreateWindowExW");
  CreateMenus();
  CreateControls();
  ApplyEnabled();
  Layout(::GetDpiForWindow(window_));
  WriteBanner();
  SetText(Control(ModeDescriptionName), view::FirstModeDescription(language_));
  (void)::SetTimer(window_, HeartbeatTimer, UINT(run::Heartbeat.count()), nullptr);
  run_ = std::make_unique<RunController>(static_cast<RunThread&>(*this), static_cast<RunListener&>(*this));
  KeepJournal();
}

// The per-core window goes first: its runs hand the test host back to this window's controller.
TMainForm::~TMainForm() {
  perCoreForm_.reset();
  if (wakeWait_) (void)::UnregisterWaitEx(wakeWait_, INVALID_HANDLE_VALUE);
  run_.reset();
  if (window_) (void)::DestroyWindow(window_);
  if (accelerators_) (void)::DestroyAcceleratorTable(accelerators_);
  if (font_) (void)::DeleteObject(font_);
}

std::string TMainForm::Text(const char* source) const { return view::MainFormText(source, language_); }

// ---- Creation

void TMainForm::CreateControls() {
  const auto table = view::MainFormControls();
  bool radioSeen = false;
  for (std::size_t index = 0; index < table.size(); ++index) {
    const view::ControlLayout& control = table[index];
    const bool firstRadio = control.kind == ControlKind::RadioButton && !std::exchange(radioSeen, true);
    const ControlClass windowClass = ClassOf(control, firstRadio);
    HWND handle = nullptr;
    if (windowClass.className) {
      const std::string caption = view::ControlCaption(control, language_);
      handle = ::CreateWindowExW(windowClass.extendedStyle, windowClass.className, Wide(caption).c_str(),
                                 WS_CHILD | WS_VISIBLE | windowClass.style, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(INT_PTR(win32::FirstControlId + int(index))), nullptr, nullptr);
      // A frame goes below what it holds, which it must not paint over.
      if (control.kind == ControlKind::GroupBox)
        (void)::SetWindowPos(handle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (firstRadio) (void)::SendMessageW(handle, BM_SETCHECK, BST_CHECKED, 0);
    controls_.push_back(handle);
    controlEnabled_.push_back(control.enabled);
  }
  // The console holds every line of a long run, not the 32 K characters of an edit's default.
  (void)::SendMessageW(Control(ConsoleName), EM_SETLIMITTEXT, 0, 0);
}

void TMainForm::CreateMenus() {
  menuBar_ = ::CreateMenu();
  const auto table = view::MainFormMenus();
  std::vector<ACCEL> keys;
  for (std::size_t index = 0; index < table.size(); ++index) {
    const view::MenuItemLayout& item = table[index];
    const HMENU owner = *item.menu ? menus_[IndexOf(table, item.menu)] : menuBar_;
    std::wstring caption = Wide(Text(item.caption));
    if (*item.shortcut) caption += L"\t" + Wide(item.shortcut);
    const int id = win32::FirstMenuCommandId + int(index);
    HMENU submenu = nullptr;
    if (item.isMenu) {
      submenu = ::CreatePopupMenu();
      (void)::AppendMenuW(owner, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(submenu), caption.c_str());
    } else {
      (void)::AppendMenuW(owner, MF_STRING, UINT_PTR(id), caption.c_str());
      if (*item.shortcut) keys.push_back(Accelerator(item.shortcut, id));
    }
    menus_.push_back(submenu);
    menuPlaces_.push_back({owner, UINT(::GetMenuItemCount(owner) - 1)});
    menuEnabled_.push_back(item.enabled);
  }
  accelerators_ = ::CreateAcceleratorTableW(keys.data(), int(keys.size()));
  (void)::SetMenu(window_, menuBar_);
}

// Places every control, and sizes the window around them, for a monitor of dpi.
void TMainForm::Layout(UINT dpi) {
  const HFONT font = win32::CreateWindowFont(dpi);
  const auto table = view::MainFormControls();
  std::vector<POINT> origins(table.size());  // each control's place in the client area at 96 DPI
  rects_.assign(table.size(), RECT{});
  for (std::size_t index = 0; index < table.size(); ++index) {
    const view::ControlLayout& control = table[index];
    POINT origin{control.left, control.top};
    if (*control.parent) {
      const POINT& parent = origins[IndexOf(table, control.parent)];
      origin = {parent.x + origin.x, parent.y + origin.y};
    }
    origins[index] = origin;
    rects_[index] = {win32::Scaled(origin.x, dpi), win32::Scaled(origin.y, dpi),
                     win32::Scaled(origin.x + control.width, dpi), win32::Scaled(origin.y + control.height, dpi)};
    if (!controls_[index]) continue;
    const RECT& place = rects_[index];
    (void)::SetWindowPos(controls_[index], nullptr, place.left, place.top, place.right - place.left,
                         place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    (void)::SendMessageW(controls_[index], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (font_) (void)::DeleteObject(font_);
  font_ = font;
  const view::Size client = view::MainFormClientSize();
  RECT frame{0, 0, win32::Scaled(client.width, dpi), win32::Scaled(client.height, dpi)};
  (void)::AdjustWindowRectExForDpi(&frame, WindowStyle, TRUE, 0, dpi);
  (void)::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  (void)::InvalidateRect(window_, nullptr, TRUE);
}

void TMainForm::WriteBanner() {
  ConsoleCleared();
  for (const std::string& line : runtext::Banner()) AppendLine(line);
}

// A journal that cannot be written is told once in the console, after the banner of the run
// whose start found it out.
void TMainForm::KeepJournal() {
  journal_ = std::make_unique<JournalKeeping>(&MachineFacts, ProgramFileVersion(), [this](const Sentence& message) {
    journalLines_.push_back(message.In(language_));
    (void)::PostMessageW(window_, JournalMessage, 0, 0);
  });
  journal_->Keep(*run_);
}

// The last run in the journal never ended (a crash, a power loss): the user learns when and
// how far it went.
void TMainForm::ShowInterruptedRun() {
  journal_->TellInterruptedRun([this](const InterruptedRun& interrupted) {
    for (const std::string& line : InterruptedRunLines(interrupted, view::ConsoleTimeOfRecord, language_)) AppendLine(line);
    AppendLine({});
  });
}

// ---- The message loop

int TMainForm::Run(int showCommand) {
  ShowInterruptedRun();
  RemoveTempFiles();
  // Centred on the monitor's work area.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  RECT frame{};
  (void)::GetWindowRect(window_, &frame);
  if (::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor)) {
    const RECT& area = monitor.rcWork;
    (void)::SetWindowPos(window_, nullptr, (area.left + area.right - (frame.right - frame.left)) / 2,
                         (area.top + area.bottom - (frame.bottom - frame.top)) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  (void)::ShowWindow(window_, showCommand);
  (void)::UpdateWindow(window_);
  ServeWakeUps();
  MSG message;
  while (!quitting_) {
    if (::GetMessageW(&message, nullptr, 0, 0) <= 0) {
      Exit();
      break;
    }
    Dispatch(message);
  }
  return 0;
}

// A thread of the system's pool waits on the run's wake event and posts ReportsMessage for each
// post of a worker: every message loop serves the reports then, a message box's too, and no
// worker ever waits for this thread.
void TMainForm::ServeWakeUps() {
  const auto postReports = [](void* window, BOOLEAN) { (void)::PostMessageW(static_cast<HWND>(window), ReportsMessage, 0, 0); };
  if (!::RegisterWaitForSingleObject(&wakeWait_, reinterpret_cast<HANDLE>(run_->WakeHandle()), postReports, window_,
                                     INFINITE, WT_EXECUTEINWAITTHREAD))
    throw std::system_error(int(::GetLastError()), std::system_category(), "RegisterWaitForSingleObject");
}

bool TMainForm::PumpMessages() {
  MSG message;
  while (!quitting_ && ::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      Exit();
      break;
    }
    Dispatch(message);
  }
  return !quitting_;
}

// The menus' shortcuts are the main window's; Tab and the arrow keys move between the controls
// of the window the message is for.
void TMainForm::Dispatch(MSG& message) {
  const HWND root = message.hwnd ? ::GetAncestor(message.hwnd, GA_ROOT) : window_;
  if (root == window_ && ::TranslateAcceleratorW(window_, accelerators_, &message)) return;
  if (root && ::IsDialogMessageW(root, &message)) return;
  (void)::TranslateMessage(&message);
  (void)::DispatchMessageW(&message);
}

LRESULT CALLBACK TMainForm::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* created = static_cast<TMainForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    created->window_ = window;
    (void)::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
  }
  auto* form = reinterpret_cast<TMainForm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!form) return ::DefWindowProcW(window, message, wParam, lParam);
  // An exception never crosses the system's code: the operation that raised it stops, and the
  // user reads why.
  try {
    return form->Handle(message, wParam, lParam);
  } catch (const std::exception& error) {
    form->ShowBox("Kelvara", error.what(), MB_ICONERROR);
  }
  return 0;
}

LRESULT TMainForm::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // A click, a menu item or an accelerator (0 or 1); the edits' notifications are not commands.
      if (HIWORD(wParam) <= 1) Command(LOWORD(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == HeartbeatTimer) Heartbeat();
      if (wParam == DisplayTimer) {
        (void)::KillTimer(window_, DisplayTimer);
        displays_.Flush();
      }
      return 0;
    case ReportsMessage:
      run_->ServeWoken();
      return 0;
    case JournalMessage:
      for (const std::string& line : std::exchange(journalLines_, {})) AppendLine(line);
      return 0;
    case WM_NCHITTEST: {
      // A press on a bare part of the window drags it, as its caption does.
      const LRESULT hit = ::DefWindowProcW(window_, message, wParam, lParam);
      return hit == HTCLIENT ? HTCAPTION : hit;
    }
    case WM_PAINT: {
      PAINTSTRUCT paint;
      PaintClient(::BeginPaint(window_, &paint));
      (void)::EndPaint(window_, &paint);
      return 0;
    }
    case WM_PRINTCLIENT:  // a themed group box draws its parent's background behind it
      PaintClient(reinterpret_cast<HDC>(wParam));
      return 0;
    case WM_DPICHANGED: {
      Layout(HIWORD(wParam));
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      (void)::SetWindowPos(window_, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      // Labels and read-only fields in the window's text colour; the console reads as a page,
      // white, though it only shows.
      const HDC context = reinterpret_cast<HDC>(wParam);
      const int background = reinterpret_cast<HWND>(lParam) == Control(ConsoleName) ? COLOR_WINDOW : COLOR_BTNFACE;
      (void)::SetTextColor(context, ::GetSysColor(COLOR_WINDOWTEXT));
      (void)::SetBkColor(context, ::GetSysColor(background));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(background));
    }
    case WM_CLOSE:  // the taskbar's Close, Alt+F4: Exit
      Exit();
      return 0;
    case WM_ENDSESSION:
      if (wParam) Exit();
      return 0;
    default: break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

// The window's own part of its client area: the background, and the sunken status panel.
void TMainForm::PaintClient(HDC context) {
  RECT client;
  (void)::GetClientRect(window_, &client);
  (void)::FillRect(context, &client, ::GetSysColorBrush(COLOR_BTNFACE));
  const auto table = view::MainFormControls();
  for (std::size_t index = 0; index < table.size(); ++index)
    if (table[index].kind == ControlKind::Panel) (void)::DrawEdge(context, &rects_[index], BDR_SUNKENOUTER, BF_RECT);
}

// ---- Commands

void TMainForm::Command(int id) {
  struct NamedCommand {
    const char* name;
    void (TMainForm::*press)();
  };
  static constexpr NamedCommand Commands[] = {
      {"FlatSpeedButton1", &TMainForm::Start},  {"FlatSpeedButton2", &TMainForm::Stop},
      {"FlatSpeedButton3", &TMainForm::Minimise}, {"FlatSpeedButton4", &TMainForm::Exit},
      {"FlatRadioButton1", &TMainForm::ModeClicked}, {"FlatRadioButton3", &TMainForm::ModeClicked},
      {"FlatRadioButton4", &TMainForm::ModeClicked}, {"Exit1", &TMainForm::Exit},
      {"About1", &TMainForm::About},            {"Readme1", &TMainForm::OpenManual},
      {"Checkforanewversion1", &TMainForm::CheckForNewVersion}, {"CheckResults1", &TMainForm::ToggleResultChecking},
      {"SelfTest1", &TMainForm::SelfTest},      {"Sweep1", &TMainForm::Sweep},
      {"ViewCertificate1", &TMainForm::ViewCertificate}, {"CreateCertificate1", &TMainForm::CreateCertificate},
      {"Set1", &TMainForm::SetAssociation},
      {"Remove1", &TMainForm::RemoveAssociation}, {"PerformanceChart1", &TMainForm::PerformanceChart},
      {"PerCore1", &TMainForm::PerCore},         {"HardwareErrors1", &TMainForm::HardwareErrors},
  };
  const auto controls = view::MainFormControls();
  const auto menus = view::MainFormMenus();
  const std::size_t control = std::size_t(id - win32::FirstControlId);
  const std::size_t item = std::size_t(id - win32::FirstMenuCommandId);
  const char* name = control < controls.size() ? controls[control].name : item < menus.size() ? menus[item].name : "";
  for (const NamedCommand& command : Commands)
    if (std::strcmp(command.name, name) == 0) return (this->*command.press)();
  if (Contains(AbsentWindows, name)) NotInThisBuild(menus[item].caption);
}

void TMainForm::Start() { run_->PressStart(SelectedMode()); }

// The menus are disabled while a run goes on, so the self-test has the workers to itself.
void TMainForm::SelfTest() {
  const HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  const SelfTestMatrix matrix = RunSelfTest();
  (void)::SetCursor(previous);
  win32::ShowResultsBox(window_, view::SelfTestBoxOf(matrix, language_));
}

// Like the self-test, a round of the sweep takes the CPUs while no run goes: each CPU's kernels
// take a small part of a second.
void TMainForm::Sweep() {
  platform::Topology topology;
  try {
    topology = platform::ReadTopology();
  } catch (const std::runtime_error& error) {
    // The system's words with their meaning, which is not translated: the English window shows the words.
    const std::string meaning = "无法读取CPU拓扑";  // (not translated)
    ShowBox(Text(TRANSLATABLE("TMainForm", "查找计算错误的核心")),
            view::WithMeaning(meaning, error.what(), &language_ == &view::ChineseLanguage()), MB_ICONWARNING);
    return;
  }
  const HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  const sweep::Plan plan = view::OneSweepRound(topology);
  const std::atomic<bool> stop{false};
  const sweep::Result result = sweep::RunSweep(plan, topology, sweep::PinnedRunner(), stop);
  (void)::SetCursor(previous);
  win32::ShowResultsBox(window_, view::SweepBoxOf(plan, result, language_));
}

void TMainForm::Stop() { run_->Stop(); }

// Exit: the heartbeat stops, the run lets its workers leave and sweeps, and the loop ends.
void TMainForm::Exit() {
  if (std::exchange(quitting_, true)) return;
  (void)::KillTimer(window_, HeartbeatTimer);
  run_->Exit();
}

void TMainForm::Minimise() { (void)::ShowWindow(window_, SW_MINIMIZE); }

void TMainForm::ModeClicked() {
  const view::ModeView mode = view::ModeChosen(SelectedMode(), language_);
  controlEnabled_[IndexOf(view::MainFormControls(), "FlatGroupBox1")] = mode.scoreFieldsEnabled;
  ApplyEnabled();
  SetText(Control(ModeDescriptionName), mode.description);
}

RunMode TMainForm::SelectedMode() const {
  for (const ModeButton& button : ModeButtons)
    if (::SendMessageW(Control(button.name), BM_GETCHECK, 0, 0) == BST_CHECKED) return button.mode;
  return RunMode::Normal;
}

// Options > 文件关联: the association's failure (a key it cannot write) reaches the user through
// the window's handler of exceptions, which shows its message.
void TMainForm::SetAssociation() { SetCertificateAssociation(platform::ProgramPath()); }

void TMainForm::RemoveAssociation() { RemoveCertificateAssociation(); }

void TMainForm::ViewCertificate() {
  const std::optional<std::string> path = win32::AskForCertificate(window_, language_);
  if (!path) return;
  if (!viewer_) viewer_ = std::make_unique<win32::TCertificateViewForm>(window_, language_);
  viewer_->RequestCertificate(*path, false);
}

// The heartbeat; the chart, while it is open, follows the run's record.
void TMainForm::Heartbeat() {
  run_->Tick();
  if (chartForm_ && chartForm_->Visible()) chartForm_->Refresh(run_->Record());
}

// The counters as they are now, and the machine checks since boot, read where the runs read them
// (on Windows each says why it is not read).
void TMainForm::HardwareErrors() {
  const auto joined = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
  };
  const RunOptions& options = run_->Options();
  const std::string edac = joined(sensors::HardwareErrorLines(sensors::ReadHardwareErrors(options.sysfsRoot), language_));
  const std::string checks =
      joined(sensors::MachineCheckLines(sensors::ReadMachineChecksSinceBoot(options.kernelLogPath), language_));
  ShowBox(Text(TRANSLATABLE("TMainForm", "内存错误计数")),
          Text(TRANSLATABLE("TMainForm", "内存控制器(EDAC)计数的已纠正和未纠正的内存错误:")) + "\n\n" + edac + "\n\n" +
              Text(TRANSLATABLE("TMainForm", "内核日志中的机器检查(MCE):")) + "\n\n" + checks,
          MB_ICONINFORMATION);
}

void TMainForm::PerCore() {
  if (!perCoreForm_) {
    perCoreForm_ = std::make_unique<win32::TPerCoreForm>(window_, language_, [this] { StateChanged(run_->Snapshot()); });
    perCoreForm_->AllowStart(run_->Snapshot().phase == RunPhase::Idle);
  }
  perCoreForm_->ShowInFront();
}

void TMainForm::PerformanceChart() {
  if (!chartForm_) chartForm_ = std::make_unique<win32::TChartForm>(window_, language_);
  chartForm_->Refresh(run_->Record());
  chartForm_->ShowInFront();
}

// A certificate states the tested time of the run that allows it, and none is written while no
// run allows one.
void TMainForm::CreateCertificate() {
  if (!run_->Snapshot().certificateAllowed) return;
  if (!certificateForm_) {
    const auto testedTime = [this]() -> std::optional<std::string> {
      const RunSnapshot run = run_->Snapshot();
      if (!run.certificateAllowed) return std::nullopt;
      return run.testedTime;
    };
    certificateForm_ = std::make_unique<win32::TCreateCertificateForm>(
        window_, language_, testedTime,
        win32::TCreateCertificateForm::Console{[this] { WriteBanner(); }, [this](const std::string& line) { AppendLine(line); }});
  }
  certificateForm_->ShowForm();
}

void TMainForm::About() {
  if (!aboutForm_) aboutForm_ = std::make_unique<win32::TAboutForm>(window_, language_);
  aboutForm_->ShowInFront();
}

// The manual in the window's language beside the program; without a program that opens it, the
// user still learns where it is.
void TMainForm::OpenManual() {
  const std::string folder = platform::ProgramFolder();
  std::string manual = folder + "Readme.htm";
  if (&language_ == &EnglishLanguage() && platform::FileExists(folder + "Readme.en.htm")) manual = folder + "Readme.en.htm";
  const std::wstring path = WindowsPath(manual);
  if (win32::ShellOpen(window_, path)) return;
  const Sentence where("TMainForm", TRANSLATABLE("TMainForm", "无法启动浏览器来显示手册。手册位于:\n%1"),
                       {Sentence::Words(Utf8(path))});
  ShowBox(Text(TRANSLATABLE("TMainForm", "主题")), where.In(language_), MB_ICONINFORMATION);
}

void TMainForm::CheckForNewVersion() { (void)win32::ShellOpen(window_, Wide(view::HomePage)); }

void TMainForm::ToggleResultChecking() {
  const UINT id = UINT(win32::MenuCommandId("CheckResults1"));
  const bool checked = !(::GetMenuState(menuBar_, id, MF_BYCOMMAND) & MF_CHECKED);
  (void)::CheckMenuItem(menuBar_, id, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
  SetResultChecking(checked);
}

void TMainForm::NotInThisBuild(const char* caption) { ShowBox(Text(caption), Text(NotInThisBuildText), MB_ICONINFORMATION); }

// A box on a thread of its own: the window's thread goes on serving the run while the user reads
// it. (A modal box opened while that thread serves a report, as a click during a run mostly is,
// would hold every chain of the run until it closed: each chain's next pass starts when its
// report is served.)
void TMainForm::ShowBox(const std::string& caption, const std::string& text, UINT icon) {
  struct Box {
    std::wstring caption, text;
    UINT style;
  };
  auto box = std::make_unique<Box>(Box{Wide(caption), Wide(text), MB_OK | MB_SETFOREGROUND | icon});
  const auto show = [](void* parameter) -> DWORD {
    const std::unique_ptr<Box> shown(static_cast<Box*>(parameter));
    (void)::MessageBoxW(nullptr, shown->text.c_str(), shown->caption.c_str(), shown->style);
    return 0;
  };
  if (const HANDLE thread = ::CreateThread(nullptr, 0, show, box.get(), 0, nullptr)) {
    (void)box.release();  // the box's thread owns it now
    (void)::CloseHandle(thread);
    return;
  }
  (void)::MessageBoxW(window_, box->text.c_str(), box->caption.c_str(), box->style);  // no thread: here
}

// ---- Controls

HWND TMainForm::Control(const char* name) const { return controls_.at(IndexOf(view::MainFormControls(), name)); }

void TMainForm::SetDisplay(const char* name, const std::string& text) {
  if (displays_.Set(Control(name), text, &SetText))
    (void)::SetTimer(window_, DisplayTimer, DisplayIntervalMilliseconds, nullptr);
}

// Each control and menu item enabled when it and every framed group or menu above it is.
void TMainForm::ApplyEnabled() {
  const auto controls = view::MainFormControls();
  std::vector<bool> effective(controls.size());
  for (std::size_t index = 0; index < controls.size(); ++index) {
    const view::ControlLayout& control = controls[index];
    bool enabled = controlEnabled_[index];
    if (*control.parent) {
      const std::size_t parent = IndexOf(controls, control.parent);
      if (PassesEnabledOn(controls[parent].kind)) enabled = enabled && effective[parent];
    }
    effective[index] = enabled;
    // The console, the mode's description and the score fields only show: they stay selectable.
    const bool onlyShows = control.kind == ControlKind::Memo || control.kind == ControlKind::ScoreField;
    if (controls_[index] && !onlyShows) (void)::EnableWindow(controls_[index], enabled);
  }
  const auto menus = view::MainFormMenus();
  std::vector<bool> menuEffective(menus.size());
  for (std::size_t index = 0; index < menus.size(); ++index) {
    const bool enabled = menuEnabled_[index] && (!*menus[index].menu || menuEffective[IndexOf(menus, menus[index].menu)]);
    menuEffective[index] = enabled;
    const auto& [owner, position] = menuPlaces_[index];
    (void)::EnableMenuItem(owner, position, MF_BYPOSITION | (enabled ? MF_ENABLED : MF_GRAYED));
  }
  if (window_) (void)::DrawMenuBar(window_);
}

void TMainForm::ShowCommands(const view::MainCommands& commands) {
  const auto controls = view::MainFormControls();
  SetText(Control(StartName), commands.startCaption);
  controlEnabled_[IndexOf(controls, StartName)] = commands.startEnabled;
  controlEnabled_[IndexOf(controls, "FlatSpeedButton2")] = commands.stopEnabled;
  controlEnabled_[IndexOf(controls, "FlatGroupBox7")] = commands.modesEnabled;
  const auto menus = view::MainFormMenus();
  for (std::size_t index = 0; index < menus.size(); ++index) {
    const std::string_view name = menus[index].name, menu = menus[index].menu;
    if (name == "File1" || name == "Help1") menuEnabled_[index] = commands.fileAndHelpMenusEnabled;
    else if (name == "SelfTest1" || name == "Sweep1") menuEnabled_[index] = commands.selfTestAndSweepEnabled;
    else if (name == "CreateCertificate1") menuEnabled_[index] = commands.createCertificateEnabled;
    else if (menu == "Options1" && name != "PerformanceChart1" && name != "HardwareErrors1")
      menuEnabled_[index] = commands.optionsEnabled;
  }
  ApplyEnabled();
  // A certificate is for a finished run only: a run that starts closes the dialog.
  if (commands.closeCertificateDialog && certificateForm_ && certificateForm_->Visible()) certificateForm_->Close();
  // A per-core run has the workers to itself, and while a run of this window goes it starts none.
  if (perCoreForm_) perCoreForm_->AllowStart(commands.perCoreStartAllowed);
}

// A line at the end of the console, which follows it there unless the user has selected text.
void TMainForm::AppendLine(const std::string& line) {
  const HWND console = Control(ConsoleName);
  DWORD start = 0, end = 0;
  (void)::SendMessageW(console, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  const int length = ::GetWindowTextLengthW(console);
  const std::wstring text = (std::exchange(consoleHasLines_, true) ? L"\r\n" : L"") + Wide(line);
  (void)::SendMessageW(console, EM_SETSEL, WPARAM(length), LPARAM(length));
  (void)::SendMessageW(console, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
  if (start != end) (void)::SendMessageW(console, EM_SETSEL, start, end);
}

// ---- The run's news

void TMainForm::ConsoleCleared() {
  (void)::SetWindowTextW(Control(ConsoleName), L"");
  consoleHasLines_ = false;
}

void TMainForm::ConsoleLine(const std::string& line) { AppendLine(view::ConsoleLineText(line, language_)); }

void TMainForm::DrivesNotWritten(const std::vector<workers::UnwrittenDrive>& drives) {
  for (const std::string& line : view::DrivesNotWrittenLines(drives, language_)) AppendLine(line);
}

// The graphics card's tests have no score field: the console shows them.
void TMainForm::ScoreChanged(int step, const std::string& text, double) {
  for (const view::ControlLayout& control : view::MainFormControls())
    if (control.kind == ControlKind::ScoreField && control.step == step) SetDisplay(control.name, text);
}

void TMainForm::StateChanged(const RunSnapshot& snapshot) {
  const bool perCoreRunning = perCoreForm_ && perCoreForm_->Running();
  const view::MainStateView::Changes changes = stateView_.Update(snapshot, perCoreRunning, language_);
  if (changes.commands) ShowCommands(*changes.commands);
  if (changes.statusPanel) {
    SetDisplay("Label8", changes.statusPanel->threads);
    SetDisplay("Label1", changes.statusPanel->elapsed);
    SetDisplay("Status", changes.statusPanel->status);
  }
  // A press, a fault or the end of a run shows at once (Stop puts every field back to "0"
  // together); between them the reports' texts wait for the display interval.
  if (changes.phaseChanged) {
    displays_.Flush();
    phaseToPaint_ = true;
  }
  displays_.SetHeld(changes.displaysHeld);
}

// What changed with the run's phase is painted now, before the slower work that follows (the
// workers' start, the wait for them to leave). Otherwise nothing needs painting now: each control
// whose text changed paints itself when the loop next waits.
void TMainForm::PaintNow() {
  if (std::exchange(phaseToPaint_, false)) (void)::RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}
