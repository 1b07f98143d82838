// The main window's view: the tables both windows build their controls and menus from, the
// run's captions in both languages, and which commands and texts a report of the run changes.

#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>

#include "core/platform/Drives.h"
#include "core/run/RunText.h"
#include "core/workers/DriveWrites.h"
#include "core/view/MainView.h"
#include "core/workers/TestTable.h"
#include "support/TempDir.h"

namespace {

using view::ChineseLanguage;

const Language& English() { return EnglishLanguage(); }

// Each control is added to created only after its checks, so a parent found there must stand
// earlier in the table: the table's order is the order of creation.
TEST(MainFormControls, EachHasAUniqueNameAParentCreatedBeforeItAndASizeInsideTheWindow) {
  std::set<std::string> created;
  std::set<int> fieldSteps, labelSteps;
  for (const view::ControlLayout& control : view::MainFormControls()) {
    SCOPED_TRACE(control.name);
    // An empty parent string marks a control placed straight on the window, and any other parent
    // must be a control already met.
    EXPECT_TRUE(*control.parent == '\0' || created.contains(control.parent));
    EXPECT_TRUE(created.insert(control.name).second);
    EXPECT_GT(control.width, 0);
    EXPECT_GT(control.height, 0);
    if (*control.parent == '\0') {
      // Only controls without a parent are measured against the client area, and only their width
      // gets 6 units of slack; the height must fit exactly.
      EXPECT_LE(control.left + control.width, view::MainFormClientSize().width + 6);
      EXPECT_LE(control.top + control.height, view::MainFormClientSize().height);
    }
    if (control.kind == view::ControlKind::ScoreField) fieldSteps.insert(control.step);
    if (control.kind == view::ControlKind::Label && control.step != 0) labelSteps.insert(control.step);
  }
  // Every test of the window has its field and label, named as the test table names them.
  const std::set<int> windowSteps = {1, 2, 3, 4, 5, 6};
  // Both sets must be exactly steps 1 to 6, so a missing, extra or renumbered step fails either
  // comparison.
  EXPECT_EQ(fieldSteps, windowSteps);
  EXPECT_EQ(labelSteps, windowSteps);
  // The names come from WindowTests, so a rename in the test table that the layout does not
  // follow, or the other way round, fails here.
  for (const TestEntry& test : WindowTests()) {
    EXPECT_TRUE(created.contains(test.field)) << test.field;
    EXPECT_TRUE(created.contains(test.labelName)) << test.labelName;
  }
}

// Items are checked in table order: an item's menu must be a menu already met, and each caption is
// stored in Chinese, so Chinese returns it unchanged while English must give something else.
TEST(MainFormMenus, ItemsFollowTheirMenuAndEveryCaptionHasItsEnglish) {
  std::set<std::string> menus;
  for (const view::MenuItemLayout& item : view::MainFormMenus()) {
    SCOPED_TRACE(item.name);
    EXPECT_TRUE(*item.menu == '\0' || menus.contains(item.menu));
    if (item.isMenu) menus.insert(item.name);
    EXPECT_NE(view::MainFormText(item.caption, English()), item.caption);
    EXPECT_EQ(view::MainFormText(item.caption, ChineseLanguage()), item.caption);
  }
  EXPECT_EQ(menus, (std::set<std::string>{"File1", "Options1", "ShellExtension1", "Help1"}));
}

TEST(MainFormControls, CaptionsHaveTheirEnglish) {
  for (const view::ControlLayout& control : view::MainFormControls()) {
    // Only group boxes, buttons and radio buttons must translate; other kinds may keep their text,
    // and a caption of "_" is skipped.
    const bool translated = control.kind == view::ControlKind::GroupBox || control.kind == view::ControlKind::Button ||
                            control.kind == view::ControlKind::RadioButton;
    if (!translated || std::string(control.caption) == "_") continue;
    EXPECT_NE(view::MainFormText(control.caption, English()), control.caption) << control.name;
  }
  EXPECT_EQ(view::MainFormText("开始", English()), "Start");
}

TEST(BuildText, StartsFourCharactersAfterTheFirstZeroDot) {
  const struct {
    const char* fileVersion;
    const char* buildText;
  } cases[] = {
      {"6.0.0.154", "154"},
      {"", ""},
      {"6.1.2.3", ".2.3"},                     // no "0.": from the fourth character
      {"6.0.0.12345678901234", "1234567890"},  // at most ten characters
      {"10.0.7", "7"},                         // the first "0." ends the "10"
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.fileVersion);
    EXPECT_EQ(view::BuildText(test.fileVersion), test.buildText);
  }
  EXPECT_EQ(view::WindowTitle("6.0.0.154"), "Kelvara 6.0 (Build: 154)");
}

// The run's lines as the console shows them: Chinese as the run wrote them, English translated,
// except the fault block, which reads the same in both.
TEST(RunCaptions, ConsoleLinesAndElapsedTimeFollowTheLanguage) {
  struct Case {
    std::string written;
    std::string english;
  };
  // Times and dates stay as written while the words around them change; the trailing blanks of "
  // -缓存测试  " go, lines already in English pass unchanged, and "测试开始" stays Chinese.
  const Case cases[] = {
      {"测试开始于         12:00:05, 2026-12-13", "Testing started at    12:00:05, 2026-12-13"},
      {"发现故障结束于              8:01:02, 13.12.2026", "Troubleshooting ended at      8:01:02, 13.12.2026"},
      {"想要继续下个测试请按 下个             .", "Press Next to go on to the next test."},
      {" -缓存测试  ", " -Cache test"},
      {"测试停止.", "Testing Stopped."},
      {"10 秒后仍未停止: TCache, TPrime", "Not stopped after 10 s: TCache, TPrime"},
      {"Error message recieved from module TCache", "Error message recieved from module TCache"},
      {"Testing Stopped, your system is unstable.", "Testing Stopped, your system is unstable."},
      {"测试开始", "测试开始"},  // only a marker's whole caption is one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    EXPECT_EQ(view::ConsoleLineText(c.written, ChineseLanguage()), c.written);
    EXPECT_EQ(view::ConsoleLineText(c.written, English()), c.english);
  }
  // Each unit word is replaced with its count kept; "否" becomes "none", an empty caption stays
  // empty, and Chinese passes through.
  EXPECT_EQ(view::ElapsedCaption("1 年, 2 月, 3 天, 4 时, 5 分, 6 秒", English()), "1 yr, 2 mo, 3 d, 4 h, 5 min, 6 s");
  EXPECT_EQ(view::ElapsedCaption("否", English()), "none");
  EXPECT_EQ(view::ElapsedCaption("", English()), "");
  EXPECT_EQ(view::ElapsedCaption("4 时, 5 分", ChineseLanguage()), "4 时, 5 分");
  EXPECT_EQ(view::StatusCaption(RunStatus::HeatLoad, English()), "CPU heat load");
  EXPECT_EQ(view::StartCaption(true, English()), "Next");
}

// Only the heat mode turns the score fields off; each mode's description must differ between the
// two languages.
TEST(ModeChosen, HeatLoadDisablesTheScoreFieldsAndEachModeSaysWhatItIsFor) {
  for (const RunMode mode : {RunMode::Normal, RunMode::Heat, RunMode::Troubleshoot}) {
    const view::ModeView chinese = view::ModeChosen(mode, ChineseLanguage());
    EXPECT_EQ(chinese.scoreFieldsEnabled, mode != RunMode::Heat);
    EXPECT_NE(view::ModeChosen(mode, English()).description, chinese.description);
  }
  EXPECT_EQ(view::ModeChosen(RunMode::Heat, ChineseLanguage()).description, "使用此特性来达到CPU最大热负荷.");
}

// A run under way: start, modes and menus off, stop on, 7 threads and the elapsed time in the
// run's Chinese form, shared by the two tests below.
RunSnapshot Running() {
  RunSnapshot snapshot;
  snapshot.phase = RunPhase::Running;
  snapshot.status = RunStatus::Testing;
  snapshot.startEnabled = false;
  snapshot.stopEnabled = true;
  snapshot.modesEnabled = false;
  snapshot.menusEnabled = false;
  snapshot.threads = 7;
  snapshot.elapsed = "5 秒";
  return snapshot;
}

// The second argument of CommandsOf marks a per-core run: it takes away Start and the self-test
// and sweep but leaves the options, while a main run takes the options too.
TEST(CommandsOf, FollowTheRunAndAPerCoreRunLocksStartTheSelfTestAndTheSweep) {
  RunSnapshot idle;
  idle.certificateAllowed = true;
  const view::MainCommands waiting = view::CommandsOf(idle, false, English());
  EXPECT_EQ(waiting.startCaption, "Start");
  EXPECT_TRUE(waiting.startEnabled && waiting.optionsEnabled && waiting.selfTestAndSweepEnabled);
  EXPECT_TRUE(waiting.createCertificateEnabled && waiting.perCoreStartAllowed);
  EXPECT_FALSE(waiting.stopEnabled || waiting.closeCertificateDialog);

  const view::MainCommands perCore = view::CommandsOf(idle, true, English());
  EXPECT_FALSE(perCore.startEnabled || perCore.selfTestAndSweepEnabled);
  EXPECT_TRUE(perCore.optionsEnabled);

  const view::MainCommands running = view::CommandsOf(Running(), false, English());
  EXPECT_FALSE(running.startEnabled || running.modesEnabled || running.fileAndHelpMenusEnabled ||
               running.optionsEnabled || running.perCoreStartAllowed);
  EXPECT_TRUE(running.stopEnabled && running.closeCertificateDialog);

  RunSnapshot troubleshooting = Running();
  troubleshooting.startIsNext = true;
  EXPECT_EQ(view::CommandsOf(troubleshooting, false, ChineseLanguage()).startCaption, "下个");
}

// A window sets only what a report changed: the commands with the phase, the status panel's
// texts when one of them changes.
TEST(MainStateView, AReportChangesOnlyWhatItsSnapshotChanged) {
  // MainStateView remembers its last report, so each Update returns only what differs from the
  // previous call, and the order of the calls below matters.
  view::MainStateView state;
  const view::MainStateView::Changes first = state.Update(RunSnapshot{}, false, English());
  ASSERT_TRUE(first.commands && first.statusPanel);
  // The default snapshot's phase is not reported as a change on this first call.
  EXPECT_FALSE(first.phaseChanged || first.displaysHeld);
  EXPECT_EQ(first.statusPanel->status, "Waiting");

  const RunSnapshot running = Running();
  const view::MainStateView::Changes start = state.Update(running, false, English());
  ASSERT_TRUE(start.commands && start.statusPanel);
  EXPECT_TRUE(start.phaseChanged && start.runStarted && start.displaysHeld);
  // The panel holds the thread count, the elapsed time turned into English ("5 秒" to "5 s"), and
  // the status.
  EXPECT_EQ(*start.statusPanel, (view::StatusPanelTexts{"7", "5 s", "Testing"}));

  EXPECT_FALSE(state.Update(running, false, English()).statusPanel);  // the same report again
  RunSnapshot report = running;
  report.threads = 6;
  // Only the thread count changed, so only the panel comes back; the commands follow the phase and
  // stay unset.
  const view::MainStateView::Changes pass = state.Update(report, false, English());
  EXPECT_FALSE(pass.commands || pass.phaseChanged || pass.runStarted);
  ASSERT_TRUE(pass.statusPanel);
  EXPECT_EQ(*pass.statusPanel, (view::StatusPanelTexts{"6", "5 s", "Testing"}));

  // A per-core run starting changes the commands without a report of the run's phase.
  EXPECT_TRUE(state.Update(report, true, English()).commands);

  // Moving to Stopping changes the phase and commands but is no run starting, so runStarted stays
  // false.
  RunSnapshot stopping = report;
  stopping.phase = RunPhase::Stopping;
  const view::MainStateView::Changes stop = state.Update(stopping, true, English());
  EXPECT_TRUE(stop.commands && stop.phaseChanged);
  EXPECT_FALSE(stop.runStarted);
}

// In Chinese a system error reads as the meaning looked up by its errno value, then the system's
// own words in brackets; English shows the system's words alone.
TEST(ChineseLanguage, ShowsTheSystemsWordsAfterTheirMeaning) {
  EXPECT_EQ(Sentence::SystemWords("Permission denied", EACCES).In(ChineseLanguage()), "没有权限 (Permission denied)");
  EXPECT_EQ(Sentence::SystemWords("Permission denied", EACCES).In(English()), "Permission denied");
  EXPECT_EQ(view::ChineseOfOwnReason("larger than 65536 bytes"), "超过 65536 字节");
}

// A score row's label is its test's label, in the language's RunText; other captions are the
// main form's texts.
TEST(ControlCaption, ScoreLabelsAreTheirTestsLabels) {
  // Score labels, Labels with a nonzero step, take their text from the test table through RunText;
  // English must differ, so an untranslated label fails.
  for (const view::ControlLayout& control : view::MainFormControls()) {
    SCOPED_TRACE(control.name);
    if (control.kind == view::ControlKind::Label && control.step != 0) {
      EXPECT_EQ(view::ControlCaption(control, ChineseLanguage()), TestOfStep(control.step).label);
      EXPECT_EQ(view::ControlCaption(control, English()), EnglishText("RunText", TestOfStep(control.step).label));
      EXPECT_NE(view::ControlCaption(control, English()), TestOfStep(control.step).label);
    } else {
      EXPECT_EQ(view::ControlCaption(control, English()), view::MainFormText(control.caption, English()));
    }
  }
}

// The drive table comes from the temporary folder set up by AimDrivesAt and is indexed by letter
// from a, so c is entry 2 and e is entry 4.
TEST(DrivesNotWrittenLines, NameTheDriveItsFolderAndTheReasonInTheLanguage) {
  const TempDir folder;
  AimDrivesAt(folder, "e=e:fixed");
  const auto table = platform::DriveTable();
  // Drive c fails with EACCES and is shown through the errno text; an error of 0 gives the
  // platform layer's own reason instead.
  const std::vector<workers::UnwrittenDrive> drives = {{'c', EACCES}, {'e', 0}};
  const std::vector<std::string> chinese = view::DrivesNotWrittenLines(drives, ChineseLanguage());
  ASSERT_EQ(chinese.size(), 2u);
  EXPECT_EQ(chinese[0], "未测试: 驱动器 c (" + table[2].root + ") 未写入: 没有权限 (" +
                            workers::DriveWriteErrorText(EACCES) + ")");
  // The platform layer's own reason, with its own meaning, as the Qt window shows it.
  EXPECT_EQ(chinese[1], "未测试: 驱动器 e (" + table[4].root + ") 未写入: 文件无法写入 (the file could not be written)");
  EXPECT_EQ(view::DrivesNotWrittenLines(drives, English())[1],
            "Not tested: drive e (" + table[4].root + ") not written: the file could not be written");
  // Clears KELVARA_DRIVES so tests run after this one in the same process do not see the temporary
  // drives.
  unsetenv("KELVARA_DRIVES");
}

}  // namespace
