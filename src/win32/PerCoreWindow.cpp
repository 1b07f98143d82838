/*
 * Lays out the per-core window, previews the plan its settings describe, and runs that plan on a
 * worker thread. Edits and ticks call PreviewPlan. Start builds the plan from Settings and starts
 * steps_, which runs percore::RunPerCore and posts each step's Result, and then the last one, as
 * heap copies. Message takes over each copy and calls StepEnded or Finished on the window's
 * thread. The worker shares only stop_, topology_ and the window handle with this thread;
 * Running() is steps_ being joinable, so it turns false only once EndSteps or Finished has joined
 * the thread.
 */
#include "win32/PerCoreWindow.h"

#include <memory>

#include "core/platform/windows/WideText.h"
#include "core/run/PerCoreRun.h"
#include "core/run/Run.h"
#include "win32/FileDialogs.h"

namespace win32 {

namespace {


constexpr view::Size ClientSize{620, 440};
// FieldLeft is Margin plus LabelWidth plus a 4-pixel gap: 8 + 120 + 4 = 132.
constexpr int Margin = 8, LabelWidth = 120, FieldLeft = 132, RowHeight = 26, TestWidth = 150;
constexpr int ButtonWidth = 75, ButtonHeight = 25;
// The run's news, posted from its thread: a step ended, or the run did (lParam: a percore::Result
// that the window takes over).
constexpr UINT StepMessage = WM_APP + 10, FinishedMessage = WM_APP + 11;
constexpr UINT_PTR ClockTimer = 1;  // counts the time left down while a run goes

// A number field's value within [low, high]; low when it holds none.
int NumberOf(HWND field, int low, int high) {
  const std::string text = TextOf(field);
  int value = low;
  // std::stoi reads leading digits ("12x" gives 12) and throws on text with none or on a number
  // past int's range; value then stays low.
  try {
    value = text.empty() ? low : std::stoi(text);
  } catch (const std::exception&) {
  }
  // Out-of-range input is pulled in rather than refused: with 1..1000, "0" gives 1 and "5000"
  // gives 1000.
  return std::clamp(value, low, high);
}

}  // namespace

TPerCoreForm::TPerCoreForm(HWND owner, const Language& language, std::function<void()> runningChanged)
    : FormWindow(owner, L"TPerCoreForm", view::PerCoreCaptionsIn(language).title, ClientSize),
      language_(language),
      runningChanged_(std::move(runningChanged)),
      choices_(view::PerCoreTestChoices(language)) {
  const view::PerCoreCaptions captions = view::PerCoreCaptionsIn(language);
  int top = Margin;
  // top is captured by reference, so each label lands on the row being built; +3 lines its text up
  // with the 21-pixel field beside it.
  const auto label = [&](const std::string& text) {
    Add(L"STATIC", text, SS_LEFT | SS_NOPREFIX, {Margin, top + 3, LabelWidth, 16});
  };
  label(captions.cpuListLabel);
  cpuList_ = Add(L"EDIT", "", ES_AUTOHSCROLL | WS_TABSTOP, {FieldLeft, top, 240, 21}, PerCoreCpuListId, WS_EX_CLIENTEDGE);
  (void)::SendMessageW(cpuList_, EM_SETCUEBANNER, TRUE,
                       reinterpret_cast<LPARAM>(platform::windows::Wide(captions.cpuListPlaceholder).c_str()));
  top += RowHeight;
  label(captions.stepLabel);
  stepSeconds_ = Add(L"EDIT", "60", ES_NUMBER | WS_TABSTOP, {FieldLeft, top, 80, 21}, PerCoreStepId, WS_EX_CLIENTEDGE);
  Add(L"STATIC", captions.stepSuffix, SS_LEFT | SS_NOPREFIX, {FieldLeft + 86, top + 3, 60, 16});
  top += RowHeight;
  label(captions.cyclesLabel);
  cycles_ = Add(L"EDIT", "1", ES_NUMBER | WS_TABSTOP, {FieldLeft, top, 80, 21}, PerCoreCyclesId, WS_EX_CLIENTEDGE);
  top += RowHeight;
  label(captions.testsLabel);
  for (std::size_t index = 0; index < choices_.size(); ++index) {
    // Three boxes to a row: index 4 sits in column 1 of row 1, at left 132 + 150 = 282.
    const HWND box = Add(L"BUTTON", choices_[index].caption, BS_AUTOCHECKBOX | WS_TABSTOP,
                         {FieldLeft + TestWidth * int(index % 3), top + RowHeight * int(index / 3) - 2 + 3, TestWidth - 4, 18},
                         PerCoreFirstTestId + int(index));
    (void)::SendMessageW(box, BM_SETCHECK, BST_CHECKED, 0);
    testBoxes_.push_back(box);
  }
  // Rows are rounded up: 7 tests take (7 + 2) / 3 = 3 rows.
  top += RowHeight * int((choices_.size() + 2) / 3);
  planTime_ = Add(L"STATIC", "", SS_LEFT | SS_NOPREFIX, {Margin, top, ClientSize.width - 2 * Margin, 16}, PerCorePlanTimeId);
  top += 20;
  const int bottom = ClientSize.height - Margin - ButtonHeight;
  // Leaves room under the table for the legend (4 gap + 32), the verdict row (20) and a margin
  // above the buttons, whose top is 440 - 8 - 25 = 407.
  const int tableHeight = bottom - Margin - 36 - 20 - top;
  table_.emplace(Add(WC_LISTVIEWW, "", LVS_REPORT | LVS_NOSORTHEADER | WS_TABSTOP,
                     {Margin, top, ClientSize.width - 2 * Margin, tableHeight}, PerCoreTableId, WS_EX_CLIENTEDGE));
  top += tableHeight + 4;
  Add(L"STATIC", captions.legend, SS_LEFT | SS_NOPREFIX, {Margin, top, ClientSize.width - 2 * Margin, 32});
  top += 36;
  verdict_ = Add(L"STATIC", "", SS_LEFT | SS_NOPREFIX, {Margin, top, ClientSize.width - 2 * Margin, 18}, PerCoreVerdictId);
  const int right = ClientSize.width - Margin;
  // The three buttons sit flush right with 8 between them: Close at 537, Stop at 454, Start at 371
  // for right = 612.
  start_ = Add(L"BUTTON", captions.start, BS_PUSHBUTTON | WS_TABSTOP,
               {right - 3 * ButtonWidth - 2 * Margin, bottom, ButtonWidth, ButtonHeight}, PerCoreStartId);
  stopButton_ = Add(L"BUTTON", captions.stop, BS_PUSHBUTTON | WS_TABSTOP,
                     {right - 2 * ButtonWidth - Margin, bottom, ButtonWidth, ButtonHeight}, PerCoreStopId);
  Add(L"BUTTON", captions.close, BS_PUSHBUTTON | WS_TABSTOP, {right - ButtonWidth, bottom, ButtonWidth, ButtonHeight}, IDCANCEL);
  UpdateButtons();
  // Shows the total of the default settings before any edit.
  PreviewPlan();
}

// Joins the worker, so it never touches this object after it is gone.
TPerCoreForm::~TPerCoreForm() { EndSteps(); }

// Closing the window ends its run: nothing runs behind a window that is gone.
void TPerCoreForm::Closed() {
  EndSteps();
  (void)::KillTimer(Handle(), ClockTimer);
  UpdateButtons();
}

// Stops the run and waits for its step to drain.
void TPerCoreForm::EndSteps() {
  // Set before the join: RunPerCore was handed stop_ and ends after the step that runs.
  stop_ = true;
  // No thread: runningChanged_ is not called.
  if (!steps_.joinable()) return;
  // A FinishedMessage posted before this join may still come; Finished then finds nothing to join.
  steps_.join();
  if (runningChanged_) runningChanged_();
}

void TPerCoreForm::AllowStart(bool allowed) {
  startAllowed_ = allowed;
  UpdateButtons();
}

void TPerCoreForm::UpdateButtons() {
  // The view decides both buttons' states from these three values.
  const view::PerCoreCommands commands = view::PerCoreCommandsOf(startAllowed_, Running(), stop_);
  (void)::EnableWindow(start_, commands.startEnabled);
  (void)::EnableWindow(stopButton_, commands.stopEnabled);
}

view::PerCoreSettings TPerCoreForm::Settings() const {
  // Cycles are held to 1..1000 and a step to 1 second..24 hours (86400 s).
  view::PerCoreSettings settings{TextOf(cpuList_), {}, NumberOf(cycles_, 1, 1000),
                                 std::chrono::seconds(NumberOf(stepSeconds_, 1, 24 * 3600))};
  for (std::size_t index = 0; index < choices_.size(); ++index)
    if (::SendMessageW(testBoxes_[index], BM_GETCHECK, 0, 0) == BST_CHECKED)
      settings.tests.push_back(choices_[index].test->name);
  return settings;
}

// Before a run, the total of the plan the settings describe, as they change.
void TPerCoreForm::PreviewPlan() {
  // While a run goes, plan_ stays the plan it runs.
  if (Running()) return;
  view::PerCorePlan planned = view::PlanOfSettings(Settings(), language_);
  // Settings that find no CPUs keep the topology known before.
  if (!planned.topology.cpus.empty()) topology_ = std::move(planned.topology);
  plan_ = planned.plan.value_or(percore::Plan{});  // no CPUs: no total to show
  ShowPlanTime();
}

void TPerCoreForm::Command(int id, int notification) {
  if (id == PerCoreStartId) return Start();
  if (id == PerCoreStopId) return Stop();
  // EN_CHANGE from one of the three fields, or BN_CLICKED from a test box, previews again; other
  // notifications are ignored.
  const bool edited = (id == PerCoreCpuListId || id == PerCoreStepId || id == PerCoreCyclesId) && notification == EN_CHANGE;
  // The boxes' ids are consecutive: six tests use 420..425.
  const bool ticked = id >= PerCoreFirstTestId && id < PerCoreFirstTestId + int(choices_.size()) && notification == BN_CLICKED;
  if (edited || ticked) PreviewPlan();
}

void TPerCoreForm::Start() {
  if (Running() || !startAllowed_) return;
  view::PerCorePlan planned = view::PlanOfSettings(Settings(), language_);
  if (!planned.topology.cpus.empty()) topology_ = std::move(planned.topology);
  // An invalid plan starts nothing; the verdict line says why.
  if (!planned.plan) {
    SetText(verdict_, planned.why);
    return;
  }
  const percore::Plan plan = *planned.plan;
  plan_ = plan;
  // stepsDone_ and stepStarted_ drive the remaining time ShowPlanTime shows.
  stepsDone_ = 0;
  stepStarted_ = std::chrono::steady_clock::now();
  SetText(verdict_, view::PerCoreTestingText(language_));
  // Cleared before the thread starts, so a Stop from the run before does not end this one at once.
  stop_ = false;
  const percore::StepRunner runner = percore::ControllerStepRunner(RealWorkers());
  const HWND window = Handle();
  // The run's news goes to the window's thread as messages; the result travels with its message.
  const auto post = [window](UINT message, const percore::Result& result) {
    // The copy is freed here unless the post succeeds; after that, Message owns it.
    auto copy = std::make_unique<percore::Result>(result);
    if (::PostMessageW(window, message, 0, reinterpret_cast<LPARAM>(copy.get()))) (void)copy.release();
  };
  // Assigning to a joinable std::thread would terminate the program; the Running() check above
  // rules that out.
  steps_ = std::thread([this, plan, runner, post] {
    // The final result is the thread's last post, so Finished can join it without a long wait.
    post(FinishedMessage, percore::RunPerCore(plan, topology_, runner, stop_,
                                              [&](const percore::Result& progress) { post(StepMessage, progress); }));
  });
  // steps_ is set by now, so the buttons see the run as going.
  UpdateButtons();
  // Fills the table with the plan's cells before the first step ends.
  Render(percore::ResultBeforeFirstStep(plan, topology_));
  ShowPlanTime();
  (void)::SetTimer(Handle(), ClockTimer, 1000, nullptr);
  if (runningChanged_) runningChanged_();
}

// Does not join: the step drains and its FinishedMessage ends the run.
void TPerCoreForm::Stop() {
  stop_ = true;
  UpdateButtons();
  SetText(verdict_, view::PerCoreStoppingText(language_));
}

void TPerCoreForm::StepEnded(const percore::Result& result) {
  // Restarts the clock of the step now running.
  ++stepsDone_;
  stepStarted_ = std::chrono::steady_clock::now();
  Render(result);
  ShowPlanTime();
}

void TPerCoreForm::Finished(const percore::Result& result) {
  if (steps_.joinable()) steps_.join();  // its last act was to send this
  (void)::KillTimer(Handle(), ClockTimer);
  Render(result);
  ShowPlanTime();
  SetText(verdict_, view::PerCoreVerdict(result, topology_, language_));
  UpdateButtons();
  if (runningChanged_) runningChanged_();
}

// The total of the plan, and while it runs the time its steps still take.
void TPerCoreForm::ShowPlanTime() {
  // No progress before a run or after it, so only the plan's total is shown.
  std::optional<view::PerCoreProgress> progress;
  if (Running())
    progress = view::PerCoreProgress{
        stepsDone_, std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - stepStarted_)};
  SetText(planTime_, view::PlanTimeText(plan_, progress, language_));
}

void TPerCoreForm::Render(const percore::Result& result) {
  (void)table_->Show(view::PerCoreTableOf(result, stepsDone_, topology_, language_));
}

LRESULT TPerCoreForm::Message(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case StepMessage:
    case FinishedMessage: {
      // Takes over the Result posted by the worker and frees it once handled.
      const std::unique_ptr<percore::Result> result(reinterpret_cast<percore::Result*>(lParam));
      if (message == StepMessage) StepEnded(*result);
      else Finished(*result);
      return 0;
    }
    case WM_TIMER:
      // Each second while a run goes, the remaining time counts down.
      if (wParam == ClockTimer) ShowPlanTime();
      return 0;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      // The table's custom draw is passed on so alarm cells go red; every other notification
      // reaches FormWindow.
      if (header->hwndFrom == table_->Handle() && header->code == NM_CUSTOMDRAW)
        return table_->CustomDraw(*reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
      break;
    }
    default: break;
  }
  return FormWindow::Message(message, wParam, lParam);
}

}  // namespace win32
