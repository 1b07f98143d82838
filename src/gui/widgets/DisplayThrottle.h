#pragma once
// The display throttle (core/view/DisplayThrottle.h) of the Qt windows' fields and labels, with
// its interval's timer.

#include <QObject>
#include <QString>
#include <QTimer>

#include "core/view/DisplayThrottle.h"

class QLabel;
class QLineEdit;
class QWidget;

class TDisplayThrottle : public QObject {
 public:
  TDisplayThrottle(QObject* parent, int intervalMilliseconds);

  void SetText(QLineEdit* field, const QString& text);
  void SetText(QLabel* label, const QString& text);
  // Held: texts wait for the end of the interval. Released: waiting texts show now, later ones
  // at once.
  void SetHeld(bool held);
  // Shows every waiting text now.
  void Flush();

 private:
  using Throttle = view::DisplayThrottle<QWidget*, QString>;
  void Set(QWidget* control, const QString& text, Throttle::Show show);

  Throttle throttle_;
  QTimer interval_;
};
