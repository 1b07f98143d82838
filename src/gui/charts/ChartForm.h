#pragma once
// TChartForm: the window "性能曲线", the chart of the run that goes on (or went last), which it
// can save as a PNG file.

#include <QString>
#include <QWidget>

#include "core/run/RunRecord.h"

class ChartPanel;
class QChartView;
class ScoreChart;
class TFlatSpeedButton;

class TChartForm : public QWidget {
 public:
  explicit TChartForm(QWidget* parent = nullptr);

  // Shows the record's points; the run's owner calls it every heartbeat.
  void Refresh(const RunRecord& record);
  // Writes the chart as shown into a PNG file. Empty on success, else the reason.
  QString SaveAs(const QString& path);

  ChartPanel* Panel = nullptr;
  ScoreChart* Chart = nullptr;
  QChartView* ChartView = nullptr;
  TFlatSpeedButton* SaveButton = nullptr;

 private:
  // Asks for a file name and saves there; a failure is shown in a message box.
  void SaveButtonClick();
};
