/*
 * A top-level window holding a ScoreChart in an antialiased chart view, with a button that saves
 * the view as PNG. Refresh hands each record straight to the chart, and SaveAs renders the same
 * view the window shows.
 */
#include "charts/ChartForm.h"

#include <QChartView>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QVBoxLayout>

#include "charts/ScoreChart.h"
#include "widgets/Flat.h"
#include "widgets/Language.h"

TChartForm::TChartForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("ChartForm"));
  setWindowTitle(tr("性能曲线"));
  setFont(SongTypeface());
  setStyleSheet(FlatStyleSheet());
  resize(800, 500);

  // English captions only when English is the installed language, Chinese ones otherwise.
  Chart = new ScoreChart(InstalledLanguage() == UiLanguage::English ? EnglishCaptions : ChineseCaptions);
  Chart->setFont(SongTypeface());
  ChartView = new QChartView(Chart, this);  // owns the chart
  ChartView->setRenderHint(QPainter::Antialiasing);
  SaveButton = new TFlatSpeedButton(tr("保存为PNG"), this);
  SaveButton->setObjectName(QStringLiteral("SaveButton"));
  connect(SaveButton, &QPushButton::clicked, this, &TChartForm::SaveButtonClick);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(SaveButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(ChartView);
  layout->addLayout(buttons);
}

void TChartForm::Refresh(const RunRecord& record) { Chart->Update(record); }

// Returns an empty string on success, otherwise the reason naming the file.
QString TChartForm::SaveAs(const QString& path) { return SaveChartPng(*ChartView, path); }

void TChartForm::SaveButtonClick() {
  const QString path = QFileDialog::getSaveFileName(this, tr("保存为PNG"), QString(),
                                                    QStringLiteral("PNG (*.png)"));
  // An empty path means the dialog was cancelled.
  if (path.isEmpty()) return;
  const QString error = SaveAs(path);
  // Only failures are reported; a successful save shows nothing.
  if (!error.isEmpty()) QMessageBox::warning(this, windowTitle(), error);
}
