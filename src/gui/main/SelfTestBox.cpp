#include "gui/main/SelfTestBox.h"

#include <QHeaderView>
#include <QTableWidget>

#include "gui/widgets/RunCaptions.h"
#include "core/workers/TestTable.h"

QString TSelfTestBox::TestCaption(const std::string& workerClass) {
  if (const TestEntry* test = TestOfWorkerClass(workerClass)) return ::TestCaption(*test);
  if (workerClass == "TCPUWarmer") return StatusCaption(RunStatus::HeatLoad);
  return QString::fromStdString(workerClass);
}

QString TSelfTestBox::KindCaption(InjectedKind kind) {
  switch (kind) {
    case InjectedKind::NullWrite: return tr("空指针写入");
    case InjectedKind::IntegerDivisionByZero: return tr("整数除零");
    case InjectedKind::FloatInvalid: return tr("浮点无效");
    case InjectedKind::FloatOverflow: return tr("浮点溢出");
    case InjectedKind::StackOverflow: return tr("栈溢出");
    case InjectedKind::AllocationFailure: return tr("内存分配失败");
    case InjectedKind::Abort: return tr("中止");
    case InjectedKind::WrongResult: return tr("错误结果");
    case InjectedKind::FaultWhileReporting: return tr("报告时故障");
    case InjectedKind::HungWorker: return tr("线程停滞");
  }
  return {};
}

QString TSelfTestBox::KindDescription(InjectedKind kind) {
  switch (kind) {
    case InjectedKind::NullWrite: return tr("向空指针写入 (访问违例)");
    case InjectedKind::IntegerDivisionByZero: return tr("整数除以零");
    case InjectedKind::FloatInvalid: return tr("浮点无效运算 (0/0)");
    case InjectedKind::FloatOverflow: return tr("浮点运算溢出");
    case InjectedKind::StackOverflow: return tr("无限递归导致栈溢出");
    case InjectedKind::AllocationFailure: return tr("内存分配失败");
    case InjectedKind::Abort: return tr("进程中止 (SIGABRT)");
    case InjectedKind::WrongResult: return tr("结果校验发现错误结果");
    case InjectedKind::FaultWhileReporting: return tr("线程报告成绩时的访问违例");
    case InjectedKind::HungWorker: return tr("线程不再前进也不报告");
  }
  return {};
}

TSelfTestBox::TSelfTestBox(const SelfTestMatrix& matrix, QWidget* parent)
    : TResultsBox(parent, QStringLiteral("SelfTestBox"), tr("自检"),
                  matrix.AllCaught() ? tr("每个注入的故障都被捕获了.") : tr("有注入的故障没有被捕获!"),
                  int(matrix.tests.size()), int(matrix.kinds.size())) {
  Table->setSelectionMode(QAbstractItemView::NoSelection);
  Table->setFocusPolicy(Qt::NoFocus);  // a result to read: no cell is current
  for (int column = 0; column < Table->columnCount(); ++column) {
    auto* header = new QTableWidgetItem(KindCaption(matrix.kinds[std::size_t(column)]));
    header->setToolTip(KindDescription(matrix.kinds[std::size_t(column)]));
    Table->setHorizontalHeaderItem(column, header);
  }
  for (int row = 0; row < Table->rowCount(); ++row) {
    Table->setVerticalHeaderItem(row, new QTableWidgetItem(TestCaption(matrix.tests[std::size_t(row)])));
    for (int column = 0; column < Table->columnCount(); ++column) {
      const bool caught = matrix.caught[std::size_t(row)][std::size_t(column)];
      auto* cell = new QTableWidgetItem(caught ? tr("已捕获") : tr("漏检"));
      cell->setTextAlignment(Qt::AlignCenter);
      if (!caught) cell->setBackground(Qt::red);
      Table->setItem(row, column, cell);
    }
  }
  Table->ensurePolished();
  Table->resizeColumnsToContents();
  Table->resizeRowsToContents();
  AddCloseButton(tr("关闭"));

  // The whole table at first, in the font it is drawn with; the user may make the box smaller,
  // and the table then scrolls.
  const int frame = 2 * Table->frameWidth();
  Table->setMinimumSize(Table->verticalHeader()->sizeHint().width() + Table->horizontalHeader()->length() + frame,
                        Table->horizontalHeader()->sizeHint().height() + Table->verticalHeader()->length() + frame);
  adjustSize();
  Table->setMinimumSize(0, 0);
}
