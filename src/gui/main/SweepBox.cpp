#include "gui/main/SweepBox.h"

#include <QTableWidget>

namespace {

QString Replays(const sweep::Replays& replays) {
  if (replays.cpu < 0) return QStringLiteral("—");
  return TSweepBox::tr("CPU %1: %2 次中错 %3 次").arg(replays.cpu).arg(replays.runs).arg(replays.wrong);
}

}  // namespace

QStringList TSweepBox::Columns() {
  return {tr("内核"), tr("CPU"), tr("种子"), tr("不同的位"), tr("出错的 CPU"), tr("另一个 CPU"), tr("结论")};
}

QString TSweepBox::Conclusion(sweep::Classification classification) {
  switch (classification) {
    case sweep::Classification::ThisCore:
      return tr("这个核心计算错误");
    case sweep::Classification::Intermittent:
      return tr("这个核心间歇出错");
    case sweep::Classification::NotThisCore:
      return tr("不是这个核心 (内存通路或程序)");
    case sweep::Classification::Unconfirmed:
      break;
  }
  return tr("未在另一个 CPU 上确认");
}

TSweepBox::TSweepBox(const sweep::Plan& plan, const sweep::Result& result, QWidget* parent)
    : TResultsBox(parent, QStringLiteral("SweepBox"), tr("查找计算错误的核心"),
                  result.AnyFailure() ? tr("有错误结果! 每个都在出错的 CPU 和另一个 CPU 上各重放了三次.")
                                      : tr("没有错误结果: %1 个内核在 %2 个 CPU 上共运行了 %3 次.")
                                            .arg(plan.kernels.size())
                                            .arg(plan.cpus.size())
                                            .arg(result.passes),
                  int(result.findings.size()), int(Columns().size())) {
  Table->setHorizontalHeaderLabels(Columns());
  for (int row = 0; row < Table->rowCount(); ++row) {
    const sweep::Finding& f = result.findings[std::size_t(row)];
    const QString bits = f.WrongResult() ? QString::fromStdString(sweep::BitList(f.check.DifferingBits()))
                                         : QString::fromStdString(f.fault);
    const QStringList cells = {
        QString::fromUtf8(f.kernel.c_str()), QString::number(f.cpu),  QString::fromStdString(sweep::Hex(f.seed)), bits,
        Replays(f.triage.failing),           Replays(f.triage.other), Conclusion(f.triage.classification)};
    for (int column = 0; column < cells.size(); ++column)
      Table->setItem(row, column, new QTableWidgetItem(cells[column]));
  }
  Table->resizeColumnsToContents();
  Table->setVisible(result.AnyFailure());
  AddCloseButton(tr("关闭"));
  adjustSize();
}

sweep::Plan OneSweepRound(const platform::Topology& topology) {
  sweep::Plan plan;
  plan.cpus = sweep::OnlineCpus(topology);
  plan.kernels = sweep::AvailableKernels();
  plan.duration = std::chrono::milliseconds(0);
  plan.firstSeed = sweep::FreshSeed();
  return plan;
}
