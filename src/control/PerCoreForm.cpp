/*
 * A window that runs the chosen processor tests on one CPU after another and fills in a table of
 * passes and faults per CPU and test. Start reads the topology and the settings, then runs
 * percore::RunPerCore on the steps_ thread with stop_ as its stop flag. Progress and the final
 * result are posted back with queued calls, so Render and Finished always run on the window's
 * thread. Finished joins the thread, which is what lets Running() turn false and a new run begin.
 * Closing or destroying the window sets stop_ and waits for the run to drain.
 */
#include "control/PerCoreForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "control/PerCoreRun.h"
#include "widgets/Flat.h"
#include "workers/TestTable.h"

namespace {

// The tests the window offers: those that load the processor alone, without the drives or a
// working set to choose.
constexpr int OfferedSteps[] = {3, 4, 5, 6, VectorStep};

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// The Qt::Window flag makes the form a top-level window of its own even with a parent; the child
// widgets are owned through their parent.
TPerCoreForm::TPerCoreForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("PerCoreForm"));
  setWindowTitle(QStringLiteral("逐核测试"));
  setWindowModality(Qt::ApplicationModal);  // the main window starts no run meanwhile
  setFont(SongTypeface());
  setStyleSheet(FlatStyleSheet());
  resize(560, 360);

  CpuList = new QLineEdit(this);
  CpuList->setObjectName(QStringLiteral("CpuList"));
  CpuList->setPlaceholderText(QStringLiteral("每个物理核心一个 (例如 0-3,8)"));
  StepSeconds = new QSpinBox(this);
  StepSeconds->setObjectName(QStringLiteral("StepSeconds"));
  // One second up to a day per test.
  StepSeconds->setRange(1, 24 * 3600);
  StepSeconds->setValue(60);
  StepSeconds->setSuffix(QStringLiteral(" 秒"));
  Cycles = new QSpinBox(this);
  Cycles->setObjectName(QStringLiteral("Cycles"));
  // The box starts at its minimum, one round.
  Cycles->setRange(1, 1000);
  auto* tests = new QHBoxLayout;
  for (const int step : OfferedSteps) {
    const char* name = TestOfStep(step).name;
    auto* box = new QCheckBox(QString::fromLatin1(name), this);
    box->setObjectName(QLatin1String(name));
    box->setChecked(true);
    // The map is keyed by the same name that StartButtonClick looks up, so each offered step gets
    // exactly one box.
    TestBoxes[name] = box;
    tests->addWidget(box);
  }
  auto* settings = new QFormLayout;
  settings->addRow(QStringLiteral("CPU:"), CpuList);
  settings->addRow(QStringLiteral("每项时间:"), StepSeconds);
  settings->addRow(QStringLiteral("轮数:"), Cycles);
  settings->addRow(QStringLiteral("测试:"), tests);

  Table = new QTableWidget(this);
  Table->setObjectName(QStringLiteral("Table"));
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  Verdict = new QLabel(this);
  Verdict->setObjectName(QStringLiteral("Verdict"));
  Verdict->setWordWrap(true);

  StartButton = new TFlatSpeedButton(QStringLiteral("开始"), this);
  StartButton->setObjectName(QStringLiteral("StartButton"));
  StopButton = new TFlatSpeedButton(QStringLiteral("停止"), this);
  StopButton->setObjectName(QStringLiteral("StopButton"));
  // Enabled only while a run is going on.
  StopButton->setEnabled(false);
  connect(StartButton, &QPushButton::clicked, this, &TPerCoreForm::StartButtonClick);
  connect(StopButton, &QPushButton::clicked, this, &TPerCoreForm::StopButtonClick);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(StartButton);
  buttons->addWidget(StopButton);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(settings);
  layout->addWidget(Table);
  layout->addWidget(Verdict);
  layout->addLayout(buttons);
}

// Joins the run thread, since destroying a joinable std::thread ends the program.
TPerCoreForm::~TPerCoreForm() { EndSteps(); }

// Blocks until the step that is running has drained.
void TPerCoreForm::closeEvent(QCloseEvent* event) {
  EndSteps();
  event->accept();
}

// Stops the run and waits for its step to drain.
void TPerCoreForm::EndSteps() {
  stop_ = true;
  if (steps_.joinable()) steps_.join();
}

void TPerCoreForm::StartButtonClick() {
  // Running() stays true until Finished has joined the thread, so topology_ is never re-read while
  // the thread is using it.
  if (Running()) return;
  percore::Plan plan;
  try {
    topology_ = platform::ReadTopology();
    const std::string list = CpuList->text().trimmed().toStdString();
    // An empty list gives the default CPUs; either branch may throw, and the error text is shown
    // instead of starting.
    plan.cpus = list.empty() ? percore::DefaultCpus(topology_) : percore::ParseCpuList(list, topology_);
  } catch (const std::exception& error) {  // a --cpus list that cannot be used, no topology
    Verdict->setText(Text(error.what()));
    return;
  }
  // The tests are taken in the order of OfferedSteps, not in the order they were clicked.
  for (const int step : OfferedSteps)
    if (TestBoxes[TestOfStep(step).name]->isChecked()) plan.tests.push_back(TestOfStep(step).name);
  if (plan.tests.empty()) {
    Verdict->setText(QStringLiteral("没有选择测试"));
    return;
  }
  plan.cycles = Cycles->value();
  plan.stepTime = std::chrono::seconds(StepSeconds->value());

  StartButton->setEnabled(false);
  StopButton->setEnabled(true);
  Verdict->setText(QStringLiteral("测试中..."));
  // Cleared here because an earlier Stop or EndSteps left it set.
  stop_ = false;
  const percore::StepRunner runner = percore::ControllerStepRunner(RealWorkers());
  // The plan and the runner are copied into the thread; topology_ and stop_ are reached through
  // this.
  steps_ = std::thread([this, plan, runner] {
    // Copies each result into a queued call, so the thread never touches the widgets.
    const auto show = [this](const percore::Result& result, void (TPerCoreForm::*then)(const percore::Result&)) {
      QMetaObject::invokeMethod(this, [this, result, then] { (this->*then)(result); }, Qt::QueuedConnection);
    };
    // Render is posted for every progress report and Finished once with the final result, which is
    // the thread's last act.
    show(percore::RunPerCore(plan, topology_, runner, stop_,
                             [&](const percore::Result& progress) { show(progress, &TPerCoreForm::Render); }),
         &TPerCoreForm::Finished);
  });
  // A table of zeros is shown at once, one row per CPU and one 0/0 cell per test, so the layout
  // appears before the first report arrives.
  percore::Result empty;
  for (const platform::LogicalCpu& cpu : plan.cpus) {
    percore::CpuResult row{cpu, percore::CpuName(cpu, topology_), {}, {}, {}};
    for (const std::string& test : plan.tests) row.tests.push_back({test, 0, 0});
    empty.cpus.push_back(row);
  }
  Render(empty);
}

void TPerCoreForm::StopButtonClick() {
  // Only asks the run to stop; the buttons come back when Finished arrives.
  stop_ = true;
  StopButton->setEnabled(false);
  Verdict->setText(QStringLiteral("正在停止..."));
}

void TPerCoreForm::Render(const percore::Result& result) {
  Table->setRowCount(int(result.cpus.size()));
  // Columns come from the first CPU's tests, so every CPU is expected to carry the same tests in
  // the same order; headers are taken from row 0.
  Table->setColumnCount(result.cpus.empty() ? 0 : int(result.cpus.front().tests.size()));
  for (int row = 0; row < Table->rowCount(); ++row) {
    const percore::CpuResult& cpu = result.cpus[std::size_t(row)];
    Table->setVerticalHeaderItem(row, new QTableWidgetItem(Text(cpu.name)));
    for (int column = 0; column < Table->columnCount(); ++column) {
      const percore::TestTally& tally = cpu.tests[std::size_t(column)];
      if (row == 0) Table->setHorizontalHeaderItem(column, new QTableWidgetItem(Text(tally.test)));
      // For example, 12 passes and 1 fault show as "12/1" on red.
      auto* cell = new QTableWidgetItem(Text(std::to_string(tally.passes) + "/" + std::to_string(tally.faults)));
      if (tally.faults > 0) cell->setBackground(Qt::red);
      Table->setItem(row, column, cell);
    }
  }
}

void TPerCoreForm::Finished(const percore::Result& result) {
  // Finished is posted as the thread's last act, so the join returns promptly and Running() turns
  // false.
  if (steps_.joinable()) steps_.join();  // its last act was to send this
  Render(result);
  // The suspect cores, with a note when the run was stopped.
  Verdict->setText(Text(percore::SuspectLine(result)) + (result.stopped ? QStringLiteral(" (已停止)") : QString()));
  StartButton->setEnabled(true);
  StopButton->setEnabled(false);
}
