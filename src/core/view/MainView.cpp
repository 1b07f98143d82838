/*
 * Lays out the main window as data for any toolkit and works out what it shows: the control and
 * menu tables, their captions in a given language, and the commands and status texts of a run
 * snapshot. Texts go through Language::translate under the "TMainForm" context, or "RunText" for
 * the texts shared with the run's console output. MainStateView::Update remembers what it reported
 * last and hands the window only what changed, so per-report calls stay cheap.
 */
#include "core/view/MainView.h"

#include <vector>

#include "core/platform/Drives.h"
#include "core/platform/Time.h"
#include "core/run/ElapsedTime.h"
#include "core/run/RunText.h"
#include "core/workers/TestTable.h"

namespace view {

namespace {

constexpr const char* MainForm = "TMainForm";

// The score rows: a label and its field for each test of the performance monitor, 16 pixels apart.
constexpr int FirstScoreTop = 20;
// A test's row n sits at 20 + 16 × (n − 1): row 1 at 20, row 3 at 52; its label goes one pixel
// lower.
constexpr int ScoreRowHeight = 16;

// Walks the tests in their monitorRow order and adds a label and a score field, starting at "0",
// for each. The step stored with both lets ControlCaption find the test again, since the label's
// own caption is empty.
void AddScoreRows(std::vector<ControlLayout>& controls) {
  for (const TestEntry* test : TestsInOrder(&TestEntry::monitorRow)) {
    const int top = FirstScoreTop + ScoreRowHeight * (test->monitorRow - 1);
    controls.push_back({test->labelName, "FlatGroupBox1", ControlKind::Label, "", 9, top + 1, 80, 14, true, test->step});
    controls.push_back({test->field, "FlatGroupBox1", ControlKind::ScoreField, "0", 91, top, 60, 13, true, test->step});
  }
}

// Each entry names its parent by name, with an empty name for the form itself; in this table a
// parent always comes before its children. The score rows are inserted after the performance
// monitor's group box and before the control panel.
std::vector<ControlLayout> MainFormControlTable() {
  using enum ControlKind;
  std::vector<ControlLayout> controls = {
      // The console.
      {"FlatGroupBox3", "", Area, "", 0, 0, 360, 185, true},
      {"FlatGroupBox2", "FlatGroupBox3", GroupBox, TRANSLATABLE("TMainForm", "控制台"), 5, 0, 350, 177, true},
      {"Screen", "FlatGroupBox2", Memo, "", 8, 16, 337, 153, true},
      // The performance monitor: its fields hold every score up to 99999.99 whole.
      {"FlatGroupBox5", "", Area, "", 5, 180, 188, 125, false},
      {"FlatGroupBox1", "FlatGroupBox5", GroupBox, TRANSLATABLE("TMainForm", "性能监控"), 0, 0, 156, 121, true},
  };
  AddScoreRows(controls);
  controls.insert(controls.end(), {
      // The control panel: start or next, stop, exit, and minimise with its glyph.
      {"FlatGroupBox4", "", GroupBox, TRANSLATABLE("TMainForm", "控制面板"), 205, 180, 150, 117, true},
      {"FlatSpeedButton1", "FlatGroupBox4", Button, TRANSLATABLE("TMainForm", "开始"), 8, 24, 78, 25, true},
      {"FlatSpeedButton2", "FlatGroupBox4", Button, TRANSLATABLE("TMainForm", "停止"), 8, 48, 78, 25, false},
      {"FlatSpeedButton4", "FlatGroupBox4", Button, TRANSLATABLE("TMainForm", "退出"), 8, 80, 78, 25, true},
      {"FlatSpeedButton3", "FlatGroupBox4", Button, "_", 125, 10, 22, 19, true},
      // The modes and the description of the selected one.
      {"FlatGroupBox7", "", GroupBox, TRANSLATABLE("TMainForm", "模式"), 5, 304, 156, 81, true},
      {"FlatRadioButton1", "FlatGroupBox7", RadioButton, TRANSLATABLE("TMainForm", "普通测试"), 8, 24, 144, 16, true},
      {"FlatRadioButton3", "FlatGroupBox7", RadioButton, TRANSLATABLE("TMainForm", "达到CPU最大热负荷"), 8, 40, 144, 16, true},
      {"FlatRadioButton4", "FlatGroupBox7", RadioButton, TRANSLATABLE("TMainForm", "发现故障"), 8, 56, 144, 16, true},
      {"Panel1", "", Area, "", 165, 304, 201, 89, false},
      {"FlatGroupBox6", "Panel1", GroupBox, TRANSLATABLE("TMainForm", "信息"), 0, 0, 190, 81, true},
      {"Memo1", "FlatGroupBox6", Memo, "", 8, 16, 177, 57, true, 0, false},
      // The status panel: threads, elapsed time, status.
      {"FlatPanel1", "", Panel, "", 5, 394, 350, 39, false},
      {"Label6", "FlatPanel1", Label, TRANSLATABLE("TMainForm", "线程:"), 7, 3, 46, 14, true},
      {"Label8", "FlatPanel1", Label, "0", 55, 3, 32, 14, true},
      {"Label2", "FlatPanel1", Label, TRANSLATABLE("TMainForm", "运行:"), 89, 3, 36, 14, true},
      {"Label1", "FlatPanel1", Label, "", 127, 3, 220, 14, true},
      {"Label10", "FlatPanel1", Label, TRANSLATABLE("TMainForm", "状态:"), 7, 19, 35, 14, true},
      {"Status", "FlatPanel1", Label, "", 44, 19, 300, 14, true},
  });
  return controls;
}

// Top-level menus have an empty parent name; each item below names its menu or submenu, listed
// before it.
constexpr MenuItemLayout MenuTable[] = {
    {"File1", "", TRANSLATABLE("TMainForm", "文件"), "", true, false, true},
    {"CreateCertificate1", "File1", TRANSLATABLE("TMainForm", "创建鉴定"), "Ctrl+S", false, false, false},
    {"ViewCertificate1", "File1", TRANSLATABLE("TMainForm", "查看鉴定"), "Ctrl+V", false, false, true},
    {"Exit1", "File1", TRANSLATABLE("TMainForm", "退出"), "Ctrl+Q", false, false, true},
    {"Options1", "", TRANSLATABLE("TMainForm", "选项"), "", true, false, true},
    {"ShellExtension1", "Options1", TRANSLATABLE("TMainForm", "文件关联"), "", true, false, true},
    {"Set1", "ShellExtension1", TRANSLATABLE("TMainForm", "设置"), "", false, false, true},
    {"Remove1", "ShellExtension1", TRANSLATABLE("TMainForm", "删除"), "", false, false, true},
    {"PerformanceChart1", "Options1", TRANSLATABLE("TMainForm", "性能曲线"), "", false, false, true},
    {"HardwareErrors1", "Options1", TRANSLATABLE("TMainForm", "内存错误计数"), "", false, false, true},
    {"CheckResults1", "Options1", TRANSLATABLE("TMainForm", "校验结果"), "", false, true, true},
    {"TestGpu1", "Options1", TRANSLATABLE("TMainForm", "测试显卡"), "", false, true, true},
    {"SelfTest1", "Options1", TRANSLATABLE("TMainForm", "自检"), "", false, false, true},
    {"PerCore1", "Options1", TRANSLATABLE("TMainForm", "逐核测试"), "", false, false, true},
    {"Sweep1", "Options1", TRANSLATABLE("TMainForm", "查找计算错误的核心"), "", false, false, true},
    {"Help1", "", TRANSLATABLE("TMainForm", "帮助"), "", true, false, true},
    {"About1", "Help1", TRANSLATABLE("TMainForm", "关于"), "F1", false, false, true},
    {"Readme1", "Help1", TRANSLATABLE("TMainForm", "主题"), "F2", false, false, true},
    {"Checkforanewversion1", "Help1", TRANSLATABLE("TMainForm", "检查新版本"), "F3", false, false, true},
};

// Translates under the "RunText" context, which the console's lines and the test labels share.
std::string RunText(const char* text, const Language& language) { return language.translate("RunText", text); }

// The lambda holds a reference to language, so the Translation must not outlive it.
runtext::Translation RunTextIn(const Language& language) {
  return [&language](const char* text) { return RunText(text, language); };
}

// What decides the commands: the snapshot without its thread count and elapsed time, which
// change with every report and every second.
RunSnapshot CommandsPart(RunSnapshot snapshot) {
  // Zeroing these makes two snapshots that differ only in threads or elapsed time compare equal in
  // Update, so the commands are not rebuilt on every report.
  snapshot.threads = 0;
  snapshot.elapsed.clear();
  return snapshot;
}

}  // namespace

std::string MainFormText(const char* text, const Language& language) { return language.translate(MainForm, text); }

// A label with a nonzero step is a score row's label: its text is the test's label from
// TestOfStep, translated as run text, not its empty caption.
std::string ControlCaption(const ControlLayout& control, const Language& language) {
  if (control.kind == ControlKind::Label && control.step != 0) return RunText(TestOfStep(control.step).label, language);
  return MainFormText(control.caption, language);
}

std::span<const ControlLayout> MainFormControls() {
  // Built on the first call and kept for the program's life, so the returned span stays valid.
  static const std::vector<ControlLayout> controls = MainFormControlTable();
  return controls;
}

// The status panel's width with its margin on either side, below it its margin.
Size MainFormClientSize() { return {350 + 2 * 5, 394 + 39 + 5}; }

std::span<const MenuItemLayout> MainFormMenus() { return MenuTable; }

// With "0." found at index i, the build starts at i + 4; without it, at index 3. For "ab0.cdefgh",
// i = 2 and start = 6, giving "fgh". At most 10 characters are taken, and a start at or past the
// end gives an empty string.
std::string BuildText(const std::string& fileVersion) {
  // 0-based: the character four after the first one of "0.", or the fourth without it.
  const std::size_t found = fileVersion.find("0.");
  const std::size_t start = found == std::string::npos ? 3 : found + 4;
  return start < fileVersion.size() ? fileVersion.substr(start, 10) : std::string();
}

std::string WindowTitle(const std::string& fileVersion) {
  return "Kelvara 6.0 (Build: " + BuildText(fileVersion) + ")";
}

std::string StartCaption(bool next, const Language& language) {
  return next ? MainFormText(TRANSLATABLE("TMainForm", "下个"), language)
              : MainFormText(TRANSLATABLE("TMainForm", "开始"), language);
}

// Waiting keeps the default text, and so does any value outside the cases listed.
std::string StatusCaption(RunStatus status, const Language& language) {
  const char* text = TRANSLATABLE("TMainForm", "等待操作");
  switch (status) {
    case RunStatus::Waiting: break;
    case RunStatus::Starting: text = TRANSLATABLE("TMainForm", "开始..."); break;
    case RunStatus::Testing: text = TRANSLATABLE("TMainForm", "测试"); break;
    case RunStatus::HeatLoad: text = TRANSLATABLE("TMainForm", "CPU 热负荷"); break;
    case RunStatus::Troubleshooting: text = TRANSLATABLE("TMainForm", "发现故障"); break;
    case RunStatus::Stopping: text = TRANSLATABLE("TMainForm", "停止..."); break;
    case RunStatus::Closing: text = TRANSLATABLE("TMainForm", "关闭..."); break;
  }
  return MainFormText(text, language);
}

std::string ElapsedCaption(const std::string& elapsed, const Language& language) {
  // The whole elapsed text is first looked up as one key, so a text with a translation of its own
  // replaces it entirely.
  std::string text = RunText(elapsed.c_str(), language);
  // Each unit word follows its number and a blank: "1 时, 2 分".
  for (const char* unit : ElapsedUnits) {
    const std::string word = std::string(" ") + unit, translated = " " + RunText(unit, language);
    // Only a unit word preceded by a blank is replaced. The search resumes after the inserted
    // translation, so a translation that contains the unit word is not replaced again.
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + translated.size()))
      text.replace(at, word.size(), translated);
  }
  return text;
}

std::string ConsoleLineText(const std::string& line, const Language& language) {
  return runtext::TranslatedLine(line, RunTextIn(language));
}

std::vector<std::string> DrivesNotWrittenLines(const std::vector<workers::UnwrittenDrive>& drives,
                                               const Language& language) {
  const auto table = platform::DriveTable();
  std::vector<std::string> lines;
  for (const workers::UnwrittenDrive& drive : drives) {
    // drive.letter − 'a' indexes DriveTable, so each letter must be lowercase and within the
    // table; 'c' reads entry 2.
    const std::string& root = table[std::size_t(drive.letter - 'a')].root;
    const Sentence line(MainForm, TRANSLATABLE("TMainForm", "未测试: 驱动器 %1 (%2) 未写入: %3"),
                        {Sentence::Words(std::string(1, drive.letter)), Sentence::Words(root),
                         Sentence::SystemWords(workers::DriveWriteErrorText(drive.error), drive.error)});
    lines.push_back(line.In(language));
  }
  return lines;
}

std::string ConsoleTimeOfRecord(const std::string& utc) {
  // When the text does not parse as an ISO 8601 time, it is shown as recorded.
  const std::optional<double> local = platform::LocalDateTimeOfIso8601(utc);
  return local ? runtext::ConsoleDateTime(*local) : utc;
}

std::string TestCaption(const TestEntry& test, const Language& language) {
  return runtext::TestCaption(test, RunTextIn(language));
}

ModeView ModeChosen(RunMode mode, const Language& language) {
  switch (mode) {
    case RunMode::Heat: return {false, MainFormText(TRANSLATABLE("TMainForm", "使用此特性来达到CPU最大热负荷."), language)};
    case RunMode::Troubleshoot:
      return {true, MainFormText(TRANSLATABLE("TMainForm", "使用此特性来找出测试中失败的部分."), language)};
    case RunMode::Normal: break;
  }
  // Normal, and any value the switch does not return for, get the stability description with true.
  return {true, MainFormText(TRANSLATABLE("TMainForm", "使用此特性来测试你系统的稳定性."), language)};
}

std::string FirstModeDescription(const Language& language) {
  return MainFormText(TRANSLATABLE("TMainForm", "使用此特征来测试你系统的稳定性"), language);
}

// Start stays disabled during a per-core run even when the snapshot allows it, and so do the
// self-test and sweep commands. A per-core run may start only when idle, and an open certificate
// dialog is closed in every phase but Idle.
MainCommands CommandsOf(const RunSnapshot& snapshot, bool perCoreRunning, const Language& language) {
  return {.startCaption = StartCaption(snapshot.startIsNext, language),
          .startEnabled = snapshot.startEnabled && !perCoreRunning,
          .stopEnabled = snapshot.stopEnabled,
          .modesEnabled = snapshot.modesEnabled,
          .fileAndHelpMenusEnabled = snapshot.menusEnabled,
          .optionsEnabled = snapshot.menusEnabled,
          .selfTestAndSweepEnabled = snapshot.menusEnabled && !perCoreRunning,
          .createCertificateEnabled = snapshot.certificateAllowed,
          .perCoreStartAllowed = snapshot.phase == RunPhase::Idle,
          .closeCertificateDialog = snapshot.phase != RunPhase::Idle};
}

StatusPanelTexts StatusPanelOf(const RunSnapshot& snapshot, const Language& language) {
  return {std::to_string(snapshot.threads), ElapsedCaption(snapshot.elapsed, language),
          StatusCaption(snapshot.status, language)};
}

// The first call reports the commands and the status panel; later calls report them only when they
// changed. runStarted and phaseChanged are set only on a call where the phase differs from the
// last one seen.
MainStateView::Changes MainStateView::Update(const RunSnapshot& snapshot, bool perCoreRunning,
                                             const Language& language) {
  Changes changes;
  RunSnapshot commands = CommandsPart(snapshot);
  // The commands are rebuilt when the snapshot, without its thread count and elapsed time, or the
  // per-core state differs from what was last shown.
  if (!commandsShown_ || commands != commandsShown_->first || perCoreRunning != commandsShown_->second) {
    changes.commands = CommandsOf(snapshot, perCoreRunning, language);
    commandsShown_.emplace(std::move(commands), perCoreRunning);
  }
  // The texts are made again only when what they say changed: the elapsed time once a second.
  StatusPanelTexts panel = statusShown_.value_or(StatusPanelTexts{});
  panel.threads = std::to_string(snapshot.threads);
  if (!statusShown_ || snapshot.elapsed != elapsedShown_) panel.elapsed = ElapsedCaption(snapshot.elapsed, language);
  if (!statusShown_ || snapshot.status != statusOfShown_) panel.status = StatusCaption(snapshot.status, language);
  // On the first call statusShown_ is empty and differs from any panel, so the whole panel is
  // reported.
  if (panel != statusShown_) changes.statusPanel = panel;
  statusShown_ = std::move(panel);
  elapsedShown_ = snapshot.elapsed;
  statusOfShown_ = snapshot.status;
  if (snapshot.phase != phaseShown_) {
    // True only when this change leaves Idle, not on a change between two running phases.
    changes.runStarted = phaseShown_ == RunPhase::Idle;
    phaseShown_ = snapshot.phase;
    changes.phaseChanged = true;
  }
  // Set on every call, not only on changes: the displays are held in every phase but Idle.
  changes.displaysHeld = snapshot.phase != RunPhase::Idle;
  return changes;
}

}  // namespace view
