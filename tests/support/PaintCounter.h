#pragma once
// Counts the paints of one widget itself for as long as it lives, and notes the text (of a field
// or label) it last painted.

#include <QEvent>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>

class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget* control) : control_(control) { control->installEventFilter(this); }
  ~PaintCounter() override { control_->removeEventFilter(this); }
  int paints = 0;
  QString lastPainted;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == control_ && event->type() == QEvent::Paint) {
      ++paints;
      lastPainted = control_->property("text").toString();
    }
    return false;
  }

 private:
  QWidget* control_;
};
