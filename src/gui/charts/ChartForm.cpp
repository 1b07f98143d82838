#include "gui/charts/ChartForm.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "core/view/ChartView.h"
#include "gui/charts/ScoreChart.h"
#include "gui/widgets/FileFolders.h"
#include "gui/widgets/Flat.h"
#include "gui/widgets/SystemReason.h"

TChartForm::TChartForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("ChartForm"));
  setWindowTitle(QString::fromStdString(view::ChartFormTitle(WindowLanguage())));
  setFont(SongTypeface());
  setStyleSheet(FlatStyleSheet());
  resize(800, 500);

  Panel = new ChartPanel(WindowLanguage(), view::TestNaming::Window, this);
  Chart = Panel->Chart;
  Chart->setFont(SongTypeface());
  ChartView = Panel->View;
  SaveButton = new TFlatSpeedButton(QString::fromStdString(view::SavePngCaption(WindowLanguage())), this);
  SaveButton->setObjectName(QStringLiteral("SaveButton"));
  // The flat buttons of the main window have sizes of their own; this one takes its size from
  // its caption, which then needs room inside the frame.
  SaveButton->setStyleSheet(QStringLiteral("TFlatSpeedButton { padding: 3px 12px; }"));
  connect(SaveButton, &QPushButton::clicked, this, &TChartForm::SaveButtonClick);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SaveButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel);
  layout->addLayout(buttons);
}

void TChartForm::Refresh(const RunRecord& record) { Panel->Update(record); }

QString TChartForm::SaveAs(const QString& path) { return SaveChartPng(*Panel, path); }

// The dialog adds ".png" to a name without a suffix before it asks whether to replace an
// existing file, so the file it asks about is the file written.
void TChartForm::SaveButtonClick() {
  QFileDialog dialog(this, SaveButton->text(), StartingFolder(ChartFiles), QStringLiteral("PNG (*.png)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("png"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().constFirst();
  RememberFolderOf(ChartFiles, path);
  const QString error = SaveAs(path);
  if (!error.isEmpty()) QMessageBox::warning(this, windowTitle(), error);
}
