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
#include "gui/widgets/RunCaptions.h"
#include "gui/widgets/Flat.h"
#include "core/workers/TestTable.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

const QString NotRun = QStringLiteral("\u2014");  // an em dash

}  // namespace

QString TPerCoreForm::CpuCaption(const percore::CpuNameParts& parts) {
  if (!parts.online) return tr("CPU %1 (离线)").arg(parts.cpu);
  switch (parts.kind) {
    case platform::CoreKind::Performance: return tr("CPU %1 (性能核 %2)").arg(parts.cpu).arg(parts.core);
    case platform::CoreKind::Efficiency: return tr("CPU %1 (能效核 %2)").arg(parts.cpu).arg(parts.core);
    case platform::CoreKind::Uniform: break;
  }
  return tr("CPU %1 (核心 %2)").arg(parts.cpu).arg(parts.core);
}

QString TPerCoreForm::CpuListText(const percore::CpuListError& error) {
  const QString part = Text(error.part);
  switch (error.reason) {
    case percore::CpuListError::Reason::NotACpuNumber: return tr("CPU 列表: \"%1\" 不是 CPU 编号或范围 (例如 0-3)").arg(part);
    case percore::CpuListError::Reason::Backwards: return tr("CPU 列表: 范围 \"%1\" 是倒序的").arg(part);
    case percore::CpuListError::Reason::ListedTwice: return tr("CPU 列表: CPU %1 列出了两次").arg(part);
    case percore::CpuListError::Reason::NoSuchCpu: return tr("CPU 列表: 本机没有 CPU %1").arg(part);
    case percore::CpuListError::Reason::Offline: return tr("CPU 列表: CPU %1 已离线").arg(part);
  }
  return Text(error.what());
}

QString TPerCoreForm::DurationText(std::chrono::seconds duration) {
  const long long seconds = std::max<long long>(duration.count(), 0);
  return QStringLiteral("%1:%2:%3")
      .arg(seconds / 3600)
      .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
      .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

TPerCoreForm::TPerCoreForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("PerCoreForm"));
  setWindowTitle(tr("逐核测试"));
  setFont(SongTypeface());
  setStyleSheet(FlatStyleSheet());
  resize(620, 420);

  CpuList = new QLineEdit(this);
  CpuList->setObjectName(QStringLiteral("CpuList"));
  CpuList->setPlaceholderText(tr("每个物理核心一个 (例如 0-3,8)"));
  StepSeconds = new QSpinBox(this);
  StepSeconds->setObjectName(QStringLiteral("StepSeconds"));
  StepSeconds->setRange(1, 24 * 3600);
  StepSeconds->setValue(60);
  StepSeconds->setSuffix(tr(" 秒"));
  Cycles = new QSpinBox(this);
  Cycles->setObjectName(QStringLiteral("Cycles"));
  Cycles->setRange(1, 1000);
  auto* tests = new QHBoxLayout;
  for (const TestEntry& test : AllTests()) {
    if (!test.perCore) continue;
    auto* box = new QCheckBox(TestCaption(test), this);
    box->setObjectName(QLatin1String(test.name));
    box->setChecked(true);
    TestBoxes[test.name] = box;
    tests->addWidget(box);
  }
  auto* settings = new QFormLayout;
  settings->addRow(QStringLiteral("CPU:"), CpuList);
  settings->addRow(tr("每项时间:"), StepSeconds);
  settings->addRow(tr("轮数:"), Cycles);
  settings->addRow(tr("测试:"), tests);

  PlanTime = new QLabel(this);
  PlanTime->setObjectName(QStringLiteral("PlanTime"));
  Table = new QTableWidget(this);
  Table->setObjectName(QStringLiteral("Table"));
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  Legend = new QLabel(tr("每格: 通过次数/故障次数; %1 尚未运行; 红色: 有故障").arg(NotRun), this);
  Legend->setObjectName(QStringLiteral("Legend"));
  Legend->setWordWrap(true);
  Verdict = new QLabel(this);
  Verdict->setObjectName(QStringLiteral("Verdict"));
  Verdict->setWordWrap(true);

  StartButton = new TFlatSpeedButton(tr("开始"), this);
  StartButton->setObjectName(QStringLiteral("StartButton"));
  StopButton = new TFlatSpeedButton(tr("停止"), this);
  StopButton->setObjectName(QStringLiteral("StopButton"));
  StopButton->setEnabled(false);
  CloseButton = new TFlatSpeedButton(tr("关闭"), this);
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
  PreviewPlan();

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(settings);
  layout->addWidget(PlanTime);
  layout->addWidget(Table);
  layout->addWidget(Legend);
  layout->addWidget(Verdict);
  layout->addLayout(buttons);
}

TPerCoreForm::~TPerCoreForm() { EndSteps(); }

// Closing the window ends its run: nothing runs behind a window that is gone.
void TPerCoreForm::closeEvent(QCloseEvent* event) {
  EndSteps();
  event->accept();
}

// Stops the run and waits for its step to drain.
void TPerCoreForm::EndSteps() {
  stop_ = true;
  if (steps_.joinable()) steps_.join();
}

void TPerCoreForm::AllowStart(bool allowed) {
  startAllowed_ = allowed;
  UpdateStartButton();
}

void TPerCoreForm::UpdateStartButton() { StartButton->setEnabled(startAllowed_ && !Running()); }

std::optional<percore::Plan> TPerCoreForm::PlanOfSettings(QString& why) {
  std::vector<const TestEntry*> tests;
  for (const TestEntry& test : AllTests())
    if (test.perCore && TestBoxes[test.name]->isChecked()) tests.push_back(&test);
  percore::Plan plan;
  try {
    topology_ = platform::ReadTopology();
    plan = percore::PlanOf(CpuList->text().trimmed().toStdString(), std::move(tests), Cycles->value(),
                           std::chrono::seconds(StepSeconds->value()), topology_);
  } catch (const percore::CpuListError& error) {
    why = CpuListText(error);
    return std::nullopt;
  } catch (const std::exception& error) {  // no topology
    // hwloc's words, in brackets after the meaning.
    why = tr("无法读取处理器的拓扑 (%1)").arg(Text(error.what()));
    return std::nullopt;
  }
  if (plan.tests.empty()) {
    why = tr("没有选择测试");
    return std::nullopt;
  }
  return plan;
}

// Before a run, the total of the plan the settings describe, as they change.
void TPerCoreForm::PreviewPlan() {
  if (Running()) return;
  QString why;
  const std::optional<percore::Plan> plan = PlanOfSettings(why);
  plan_ = plan.value_or(percore::Plan{});  // no CPUs: no total to show
  ShowPlanTime();
}

void TPerCoreForm::StartButtonClick() {
  if (Running() || !startAllowed_) return;
  QString why;
  const std::optional<percore::Plan> planned = PlanOfSettings(why);
  if (!planned) {
    Verdict->setText(why);
    return;
  }
  const percore::Plan plan = *planned;
  plan_ = plan;
  stepsDone_ = 0;
  stepStarted_ = std::chrono::steady_clock::now();
  StopButton->setEnabled(true);
  Verdict->setText(tr("测试中..."));
  stop_ = false;
  const percore::StepRunner runner = percore::ControllerStepRunner(RealWorkers());
  steps_ = std::thread([this, plan, runner] {
    const auto show = [this](const percore::Result& result, void (TPerCoreForm::*then)(const percore::Result&)) {
      QMetaObject::invokeMethod(this, [this, result, then] { (this->*then)(result); }, Qt::QueuedConnection);
    };
    show(percore::RunPerCore(plan, topology_, runner, stop_,
                             [&](const percore::Result& progress) { show(progress, &TPerCoreForm::StepEnded); }),
         &TPerCoreForm::Finished);
  });
  UpdateStartButton();
  percore::Result empty;
  for (const platform::LogicalCpu& cpu : plan.cpus) {
    percore::CpuResult row{cpu, percore::CpuName(cpu, topology_), {}, {}, {}};
    for (const TestEntry* test : plan.tests) row.tests.push_back({test, 0, 0});
    empty.cpus.push_back(row);
  }
  Render(empty);
  ShowPlanTime();
  clock_->start();
  if (RunningChanged) RunningChanged();
}

void TPerCoreForm::StopButtonClick() {
  stop_ = true;
  StopButton->setEnabled(false);
  Verdict->setText(tr("正在停止..."));
}

void TPerCoreForm::StepEnded(const percore::Result& result) {
  ++stepsDone_;
  stepStarted_ = std::chrono::steady_clock::now();
  Render(result);
  ShowPlanTime();
}

// The total of the plan, and while it runs the time its steps still take: the steps not begun
// and what is left of the one that runs.
void TPerCoreForm::ShowPlanTime() {
  const int steps = plan_.Steps();
  const auto stepTime = std::chrono::duration_cast<std::chrono::seconds>(plan_.stepTime);
  const QString total = steps == 0 ? QString() : tr("计划: %1 步, 共 %2").arg(steps).arg(DurationText(steps * stepTime));
  if (!Running()) {
    PlanTime->setText(total);
    return;
  }
  const auto inStep = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - stepStarted_);
  const auto left = (steps - stepsDone_) * stepTime - std::min(inStep, stepTime);
  PlanTime->setText(total + tr(", 剩余 %1").arg(DurationText(left)));
}

// The steps run CPU by CPU, test by test: in the first round, the cells after the steps done
// have not run yet.
void TPerCoreForm::Render(const percore::Result& result) {
  Table->setRowCount(int(result.cpus.size()));
  Table->setColumnCount(result.cpus.empty() ? 0 : int(result.cpus.front().tests.size()));
  for (int row = 0; row < Table->rowCount(); ++row) {
    const percore::CpuResult& cpu = result.cpus[std::size_t(row)];
    Table->setVerticalHeaderItem(row, new QTableWidgetItem(CpuCaption(percore::NamePartsOf(cpu.cpu, topology_))));
    for (int column = 0; column < Table->columnCount(); ++column) {
      const percore::TestTally& tally = cpu.tests[std::size_t(column)];
      if (row == 0) Table->setHorizontalHeaderItem(column, new QTableWidgetItem(TestCaption(*tally.test)));
      const bool ran = row * Table->columnCount() + column < stepsDone_;
      auto* cell = new QTableWidgetItem(ran ? Text(std::to_string(tally.passes) + "/" + std::to_string(tally.faults))
                                            : NotRun);
      cell->setTextAlignment(Qt::AlignCenter);
      if (tally.faults > 0) cell->setBackground(Qt::red);
      Table->setItem(row, column, cell);
    }
  }
}

void TPerCoreForm::Finished(const percore::Result& result) {
  if (steps_.joinable()) steps_.join();  // its last act was to send this
  clock_->stop();
  Render(result);
  ShowPlanTime();
  QString suspects;
  for (const percore::CpuResult& cpu : result.cpus)
    if (cpu.Faulted())
      suspects += (suspects.isEmpty() ? QString() : QStringLiteral(", ")) + CpuCaption(percore::NamePartsOf(cpu.cpu, topology_));
  Verdict->setText(tr("可疑核心: %1").arg(suspects.isEmpty() ? tr("无") : suspects) +
                   (result.stopped ? tr(" (已停止)") : QString()));
  UpdateStartButton();
  StopButton->setEnabled(false);
  if (RunningChanged) RunningChanged();
}
