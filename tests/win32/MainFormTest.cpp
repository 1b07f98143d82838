// kelvara.exe driven as a user drives it, from another process: the test starts the program with
// its drives in a temporary folder, finds its window and controls by their ids, presses the
// buttons and reads the fields and the console.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/platform/Translatable.h"
#include "core/run/RunText.h"
#include "core/view/MainView.h"
#include "core/workers/TestTable.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "WindowDriver.h"
#include "win32/ControlIds.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: wine's first start and a busy CI machine are slow. Every wait ends as soon as its
// condition holds.
constexpr auto WindowLimit = 120s;
constexpr auto RunLimit = 180s;

// The console's lines of text.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The translated caption of a console marker, without its time.
std::string MarkerCaption(const char* caption, const Language& language) {
  const std::string line = view::ConsoleLineText(runtext::Marker(caption, 0), language);
  return line.substr(0, line.size() - runtext::ConsoleDateTime(0).size());
}

bool TempFilesIn(const fs::path& folder) {
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().starts_with("KVT6_Temp_")) return true;
  return false;
}

class MainFormTest : public testing::Test, protected WindowDriver {
 protected:
  // Starts kelvara.exe in language ("zh", "en") with its drive c in the test's folder, and waits
  // for its window.
  void StartWindow(const char* language, const char* program = KELVARA_EXE) {
    ChildCommand command(program);
    command.SetVariable("KELVARA_DRIVES", AimDrivesAt(folder_));
    command.SetVariable("KELVARA_LANG", language);
    program_ = std::make_unique<ChildProcess>(command);
    ASSERT_TRUE(FindWindowOf(DWORD(program_->Pid()), WindowLimit)) << "no main window of the program";
  }

  // Closes the window as the user does, and the program ends with status 0.
  void CloseWindow() {
    ASSERT_TRUE(::PostMessageW(Window(), WM_CLOSE, 0, 0));
    const ChildEnd end = program_->Finish(WindowLimit);
    EXPECT_FALSE(end.timedOut);
    EXPECT_EQ(end.exitCode, 0);
  }

  std::vector<std::string> Console() const { return Lines(Text("Screen")); }
  bool ConsoleHasLineStarting(const std::string& start) const {
    for (const std::string& line : Console())
      if (line.starts_with(start)) return true;
    return false;
  }

  void Press(const char* name) { ASSERT_TRUE(WindowDriver::Press(name)) << name; }

  // Stop drains the run: Start is enabled again and the end's marker is on the console.
  void StopAndDrain(const Language& language, const char* endCaption) {
    Press("FlatSpeedButton2");
    EXPECT_TRUE(WaitFor([&] { return Enabled("FlatSpeedButton1") && !Enabled("FlatSpeedButton2"); }, RunLimit));
    EXPECT_TRUE(WaitFor([&] { return ConsoleHasLineStarting(MarkerCaption(endCaption, language)); }, RunLimit));
    EXPECT_EQ(Text("Label8"), "0") << "no worker thread is left";
    EXPECT_FALSE(TempFilesIn(folder_.path())) << "Stop swept the workers' files";
  }

  TempDir folder_;
  std::unique_ptr<ChildProcess> program_;
};

TEST_F(MainFormTest, NormalRunShowsSixScoresAndStopDrainsIt) {
  StartWindow("zh");
  const Language& chinese = view::ChineseLanguage();
  EXPECT_EQ(Text(Window()), view::WindowTitle("6.0.0.154"));
  EXPECT_EQ(Text("FlatSpeedButton1"), view::StartCaption(false, chinese));
  EXPECT_FALSE(Enabled("FlatSpeedButton2"));
  const std::vector<std::string> zeros(6, "0");
  EXPECT_EQ(Scores(), zeros);

  Press("FlatSpeedButton1");
  // Every field shows a score of its own test's pass.
  ASSERT_TRUE(WaitFor([&] { return AllScoresShown(); }, RunLimit)) << "not every score field changed";
  EXPECT_FALSE(Enabled("FlatSpeedButton1"));
  EXPECT_TRUE(Enabled("FlatSpeedButton2"));
  EXPECT_GE(std::stoi(Text("Label8")), 6) << "six chains run";
  EXPECT_EQ(Text("Status"), view::StatusCaption(RunStatus::Testing, chinese));
  EXPECT_TRUE(ConsoleHasLineStarting(MarkerCaption(runtext::NormalStarted, chinese)));

  StopAndDrain(chinese, runtext::NormalEnded);
  EXPECT_EQ(Scores(), zeros) << "Stop puts every field back to 0";
  CloseWindow();
  EXPECT_FALSE(TempFilesIn(folder_.path()));
}

TEST_F(MainFormTest, HeatModeRunsItsThreadsWithoutScores) {
  StartWindow("zh");
  const Language& chinese = view::ChineseLanguage();
  Press("FlatRadioButton3");
  ASSERT_TRUE(WaitFor([&] { return Text("Memo1") == view::ModeChosen(RunMode::Heat, chinese).description; }, WindowLimit));
  Press("FlatSpeedButton1");
  ASSERT_TRUE(WaitFor([&] { return Text("Status") == view::StatusCaption(RunStatus::HeatLoad, chinese); }, RunLimit));
  ASSERT_TRUE(WaitFor([&] { return Text("Label8") == "2"; }, RunLimit)) << "two heat threads";
  EXPECT_FALSE(Enabled("FlatRadioButton1")) << "the modes are locked while a run goes";
  EXPECT_EQ(Scores(), std::vector<std::string>(6, "0"));
  StopAndDrain(chinese, runtext::HeatEnded);
  EXPECT_TRUE(Enabled("FlatRadioButton1"));
  CloseWindow();
}

// The English window: every caption of the table and the commands in English, and the run's
// lines too.
TEST_F(MainFormTest, EnglishWindowShowsTheTranslatedTexts) {
  StartWindow("en");
  const Language& english = EnglishLanguage();
  ASSERT_NE(view::StartCaption(false, english), view::StartCaption(false, view::ChineseLanguage()));
  EXPECT_EQ(Text("FlatSpeedButton1"), view::StartCaption(false, english));
  for (const view::ControlLayout& control : view::MainFormControls()) {
    if (control.kind == view::ControlKind::GroupBox || control.kind == view::ControlKind::Button) {
      EXPECT_EQ(Text(control.name), view::MainFormText(control.caption, english)) << control.name;
    }
  }
  EXPECT_EQ(Text("Status"), view::StatusCaption(RunStatus::Waiting, english));

  Press("FlatSpeedButton1");
  ASSERT_TRUE(WaitFor([&] { return Text("Status") == view::StatusCaption(RunStatus::Testing, english); }, RunLimit));
  EXPECT_TRUE(ConsoleHasLineStarting(MarkerCaption(runtext::NormalStarted, english)));
  StopAndDrain(english, runtext::NormalEnded);
  EXPECT_TRUE(Answers());
  CloseWindow();
}

// A message box of the window (here the memory error counts', whose item stays at hand while a
// run goes) leaves the run going.
TEST_F(MainFormTest, ARunGoesOnWhileAMessageBoxIsOpen) {
  StartWindow("zh");
  Press("FlatSpeedButton1");
  ASSERT_TRUE(WaitFor([&] { return AllScoresShown(); }, RunLimit));
  ASSERT_TRUE(::PostMessageW(Window(), WM_COMMAND, MAKEWPARAM(win32::MenuCommandId("HardwareErrors1"), 0), 0));
  HWND box = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (box = ShownWindowOf(DWORD(program_->Pid()), L"#32770")) != nullptr; }, WindowLimit));
  const std::vector<std::string> before = Scores();
  EXPECT_TRUE(WaitFor([&] { return Scores() != before; }, RunLimit)) << "the scores stood still behind the box";
  EXPECT_TRUE(::IsWindowVisible(box));
  ASSERT_TRUE(::PostMessageW(box, WM_COMMAND, IDOK, 0));
  StopAndDrain(view::ChineseLanguage(), runtext::NormalEnded);
  CloseWindow();
}

// A fault in a worker halts the run with the fault block on the console; the workers drain, and
// the window answers and starts again.
TEST_F(MainFormTest, WorkerFaultEndsTheRunWithItsBlockAndTheWindowGoesOn) {
  StartWindow("zh", FAULTING_KELVARA_EXE);
  Press("FlatSpeedButton1");
  const std::string unstable = "Testing Stopped, your system is unstable.";
  ASSERT_TRUE(WaitFor([&] { return ConsoleHasLineStarting(unstable); }, RunLimit));
  const std::vector<std::string> console = Console();
  const auto end = std::find(console.begin(), console.end(), unstable);
  ASSERT_GE(end - console.begin(), 5);
  EXPECT_EQ(*(end - 5), "Error message recieved from module TPrime");
  EXPECT_EQ(*(end - 4), " Error: Exception");
  EXPECT_TRUE((end - 3)->starts_with(" Error caused by: Access violation")) << *(end - 3);
  EXPECT_EQ(*(end - 2), " Fatal: Yes");
  EXPECT_EQ(*(end - 1), "End of Message.");

  ASSERT_TRUE(WaitFor([&] { return Enabled("FlatSpeedButton1"); }, RunLimit)) << "the halted run drains to idle";
  EXPECT_TRUE(Answers());
  EXPECT_FALSE(TempFilesIn(folder_.path()));
  Press("FlatSpeedButton1");
  ASSERT_TRUE(WaitFor([&] { return Enabled("FlatSpeedButton2"); }, RunLimit)) << "a new run starts";
  StopAndDrain(view::ChineseLanguage(), runtext::NormalEnded);
  CloseWindow();
}

}  // namespace
