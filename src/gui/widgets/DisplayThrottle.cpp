#include "gui/widgets/DisplayThrottle.h"

#include <QLabel>
#include <QLineEdit>

namespace {

// Setting a field's text lays it out and paints it again even when the text is the same.
void ShowFieldText(QWidget* control, const QString& text) {
  auto* field = static_cast<QLineEdit*>(control);
  if (field->text() != text) field->setText(text);
}

void ShowLabelText(QWidget* control, const QString& text) {
  auto* label = static_cast<QLabel*>(control);
  if (label->text() != text) label->setText(text);
}

}  // namespace

TDisplayThrottle::TDisplayThrottle(QObject* parent, int intervalMilliseconds) : QObject(parent) {
  interval_.setSingleShot(true);
  // A coarse timer may fire early, which would let more than the intended number through.
  interval_.setTimerType(Qt::PreciseTimer);
  interval_.setInterval(intervalMilliseconds);
  connect(&interval_, &QTimer::timeout, this, &TDisplayThrottle::Flush);
}

void TDisplayThrottle::SetText(QLineEdit* field, const QString& text) { Set(field, text, ShowFieldText); }

void TDisplayThrottle::SetText(QLabel* label, const QString& text) { Set(label, text, ShowLabelText); }

void TDisplayThrottle::Set(QWidget* control, const QString& text, Throttle::Show show) {
  if (throttle_.Set(control, text, show)) interval_.start();
}

void TDisplayThrottle::SetHeld(bool held) {
  if (!held) interval_.stop();
  throttle_.SetHeld(held);
}

void TDisplayThrottle::Flush() {
  interval_.stop();
  throttle_.Flush();
}
