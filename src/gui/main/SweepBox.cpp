#include "gui/main/SweepBox.h"

#include <QTableWidget>

#include "gui/widgets/SystemReason.h"

TSweepBox::TSweepBox(const sweep::Plan& plan, const sweep::Result& result, QWidget* parent)
    : TResultsBox(parent, QStringLiteral("SweepBox"), view::SweepBoxOf(plan, result, WindowLanguage())) {
  Table->resizeColumnsToContents();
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
