/*
 * Runs the per-core test in its own window. The user names CPUs, a step length, a cycle count and
 * the tests, and sees the plan's total time before starting. Each settings change rebuilds the
 * plan through PlanOfSettings and shows its total. Start runs the plan on a worker thread, which
 * posts each step's result and then the final one back to the window's thread, where StepEnded and
 * Finished redraw the table and the verdict. The thread and the window share stop_ and topology_.
 * Stop, closing and destruction set stop_; closing and destruction also join the thread.
 */
#include "gui/main/PerCoreWindow.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "core/run/PerCoreRun.h"
#include "core/view/PerCoreView.h"
#include "gui/widgets/Flat.h"
#include "gui/widgets/ResultsBox.h"
#include "gui/widgets/SystemReason.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TPerCoreForm::TPerCoreForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  // The captions are read once, in the window's language at construction, so later changes of
  // language do not reach this window.
  const view::PerCoreCaptions captions = view::PerCoreCaptionsIn(WindowLanguage());
  setObjectName(QStringLiteral("PerCoreForm"));
  setWindowTitle(Text(captions.title));
  setFont(SongTypeface());
  setStyleSheet(FlatStyleSheet());
  resize(620, 420);

  CpuList = new QLineEdit(this);
  CpuList->setObjectName(QStringLiteral("CpuList"));
  CpuList->setPlaceholderText(Text(captions.cpuListPlaceholder));
  StepSeconds = new QSpinBox(this);
  StepSeconds->setObjectName(QStringLiteral("StepSeconds"));
  // A step lasts from 1 second to 24 * 3600 = 86400 seconds (one day); it starts at one minute.
  StepSeconds->setRange(1, 24 * 3600);
  StepSeconds->setValue(60);
  StepSeconds->setSuffix(Text(captions.stepSuffix));
  Cycles = new QSpinBox(this);
  Cycles->setObjectName(QStringLiteral("Cycles"));
  Cycles->setRange(1, 1000);
  auto* tests = new QHBoxLayout;
  for (const view::PerCoreTestChoice& choice : view::PerCoreTestChoices(WindowLanguage())) {
    auto* box = new QCheckBox(Text(choice.caption), this);
    // Each box is named after its test and kept in TestBoxes under that name, which is how
    // PlanOfSettings learns the chosen tests.
    box->setObjectName(QLatin1String(choice.test->name));
    box->setChecked(true);
    TestBoxes[choice.test->name] = box;
    tests->addWidget(box);
  }
  auto* settings = new QFormLayout;
  settings->addRow(Text(captions.cpuListLabel), CpuList);
  settings->addRow(Text(captions.stepLabel), StepSeconds);
  settings->addRow(Text(captions.cyclesLabel), Cycles);
  settings->addRow(Text(captions.testsLabel), tests);

  PlanTime = new QLabel(this);
  PlanTime->setObjectName(QStringLiteral("PlanTime"));
  Table = new QTableWidget(this);
  Table->setObjectName(QStringLiteral("Table"));
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  Legend = new QLabel(Text(captions.legend), this);
  Legend->setObjectName(QStringLiteral("Legend"));
  Legend->setWordWrap(true);
  Verdict = new QLabel(this);
  Verdict->setObjectName(QStringLiteral("Verdict"));
  Verdict->setWordWrap(true);

  StartButton = new TFlatSpeedButton(Text(captions.start), this);
  StartButton->setObjectName(QStringLiteral("StartButton"));
  StopButton = new TFlatSpeedButton(Text(captions.stop), this);
  StopButton->setObjectName(QStringLiteral("StopButton"));
  // Needs StartButton and StopButton to exist already; it does not touch CloseButton.
  UpdateButtons();
  CloseButton = new TFlatSpeedButton(Text(captions.close), this);
  CloseButton->setObjectName(QStringLiteral("CloseButton"));
  connect(StartButton, &QPushButton::clicked, this, &TPerCoreForm::StartButtonClick);
  connect(StopButton, &QPushButton::clicked, this, &TPerCoreForm::StopButtonClick);
  connect(CloseButton, &QPushButton::clicked, this, &QWidget::close);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(StartButton);
  buttons->addWidget(StopButton);
  buttons->addWidget(CloseButton);

  clock_ = new QTimer(this);
  clock_->setInterval(1000);
  connect(clock_, &QTimer::timeout, this, &TPerCoreForm::ShowPlanTime);

  connect(CpuList, &QLineEdit::textChanged, this, &TPerCoreForm::PreviewPlan);
  for (QSpinBox* number : {StepSeconds, Cycles}) connect(number, &QSpinBox::valueChanged, this, &TPerCoreForm::PreviewPlan);
  for (const auto& [name, box] : TestBoxes) connect(box, &QCheckBox::toggled, this, &TPerCoreForm::PreviewPlan);
  // Shows the total of the initial settings, before any of them has changed.
  PreviewPlan();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(settings);
  layout->addWidget(PlanTime);
  layout->addWidget(Table);
  layout->addWidget(Legend);
  layout->addWidget(Verdict);
  layout->addLayout(buttons);
}

// A std::thread still joinable when destroyed would end the program, so the run is stopped and
// joined first.
TPerCoreForm::~TPerCoreForm() { EndSteps(); }

// Closing the window ends its run: nothing runs behind a window that is gone.
void TPerCoreForm::closeEvent(QCloseEvent* event) {
  EndSteps();
  event->accept();
}

// Stops the run and waits for its step to drain.
void TPerCoreForm::EndSteps() {
  stop_ = true;
  // stop_ is set before the join so the join waits only for the current step, not the whole plan;
  // with no run, only stop_ changes.
  if (steps_.joinable()) steps_.join();
}

void TPerCoreForm::AllowStart(bool allowed) {
  startAllowed_ = allowed;
  UpdateButtons();
}

void TPerCoreForm::UpdateButtons() {
  const view::PerCoreCommands commands = view::PerCoreCommandsOf(startAllowed_, Running(), stop_);
  StartButton->setEnabled(commands.startEnabled);
  StopButton->setEnabled(commands.stopEnabled);
}

// Returns no plan when the settings do not describe one, with the reason in why.
std::optional<percore::Plan> TPerCoreForm::PlanOfSettings(std::string& why) {
  view::PerCoreSettings settings{CpuList->text().toStdString(), {}, Cycles->value(),
                                 std::chrono::seconds(StepSeconds->value())};
  for (const auto& [name, box] : TestBoxes)
    if (box->isChecked()) settings.tests.push_back(name);
  view::PerCorePlan planned = view::PlanOfSettings(settings, WindowLanguage());
  // A topology without CPUs leaves the last good one in place, since the table and verdict still
  // draw on topology_.
  if (!planned.topology.cpus.empty()) topology_ = std::move(planned.topology);
  why = planned.why;
  return planned.plan;
}

// Before a run, the total of the plan the settings describe, as they change.
void TPerCoreForm::PreviewPlan() {
  // While a run is going, plan_ is the running plan; edits must not replace its total.
  if (Running()) return;
  std::string why;
  const std::optional<percore::Plan> plan = PlanOfSettings(why);
  plan_ = plan.value_or(percore::Plan{});  // no CPUs: no total to show
  ShowPlanTime();
}

void TPerCoreForm::StartButtonClick() {
  if (Running() || !startAllowed_) return;
  std::string why;
  const std::optional<percore::Plan> planned = PlanOfSettings(why);
  if (!planned) {
    Verdict->setText(Text(why));
    return;
  }
  const percore::Plan plan = *planned;
  plan_ = plan;
  stepsDone_ = 0;
  stepStarted_ = std::chrono::steady_clock::now();
  Verdict->setText(Text(view::PerCoreTestingText(WindowLanguage())));
  stop_ = false;
  // The runner is built here, on the window's thread, and copied into the thread together with the
  // plan.
  const percore::StepRunner runner = percore::ControllerStepRunner(RealWorkers());
  steps_ = std::thread([this, plan, runner] {
    // Widgets may only be touched on the window's thread, so each result is copied into a queued
    // call of the given member (StepEnded or Finished).
    const auto show = [this](const percore::Result& result, void (TPerCoreForm::*then)(const percore::Result&)) {
      QMetaObject::invokeMethod(this, [this, result, then] { (this->*then)(result); }, Qt::QueuedConnection);
    };
    // The progress callback captures show by reference, which stays valid because RunPerCore
    // returns before show goes out of scope.
    show(percore::RunPerCore(plan, topology_, runner, stop_,
                             [&](const percore::Result& progress) { show(progress, &TPerCoreForm::StepEnded); }),
         &TPerCoreForm::Finished);
  });
  UpdateButtons();
  // The table appears at once, before the first step ends.
  Render(percore::ResultBeforeFirstStep(plan, topology_));
  ShowPlanTime();
  clock_->start();
  // RunningChanged is called only when someone has set it.
  if (RunningChanged) RunningChanged();
}

void TPerCoreForm::StopButtonClick() {
  // The thread ends at its own pace, and Finished follows once it does; until then the buttons
  // reflect the stopping state through stop_.
  stop_ = true;
  UpdateButtons();
  Verdict->setText(Text(view::PerCoreStoppingText(WindowLanguage())));
}

void TPerCoreForm::StepEnded(const percore::Result& result) {
  ++stepsDone_;
  stepStarted_ = std::chrono::steady_clock::now();
  Render(result);
  ShowPlanTime();
}

// The total of the plan, and while it runs the time its steps still take.
void TPerCoreForm::ShowPlanTime() {
  std::optional<view::PerCoreProgress> progress;
  if (Running())
    progress = view::PerCoreProgress{
        stepsDone_, std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - stepStarted_)};
  PlanTime->setText(Text(view::PlanTimeText(plan_, progress, WindowLanguage())));
}

void TPerCoreForm::Render(const percore::Result& result) {
  FillTable(*Table, view::PerCoreTableOf(result, stepsDone_, topology_, WindowLanguage()));
}

void TPerCoreForm::Finished(const percore::Result& result) {
  // Finished may arrive after EndSteps has already joined the thread, hence the check; without any
  // join, the next Start would assign to a joinable std::thread and end the program.
  if (steps_.joinable()) steps_.join();  // its last act was to send this
  clock_->stop();
  Render(result);
  ShowPlanTime();
  Verdict->setText(Text(view::PerCoreVerdict(result, topology_, WindowLanguage())));
  UpdateButtons();
  if (RunningChanged) RunningChanged();
}
