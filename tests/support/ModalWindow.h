#pragma once
// The modal window that a command opens, acted on by a window test: the test schedules its check,
// then gives the command, whose exec() runs the check.

#include <QApplication>
#include <QTimer>
#include <QWidget>

// Runs check on the first modal window of the type Window that opens; gives up after about two
// seconds, so that a window that never opens leaves no timer behind.
template <class Window = QWidget, class Check>
void OnModalWindow(Check check, int attemptsLeft = 200) {
  QTimer::singleShot(10, [check, attemptsLeft] {
    if (auto* modal = qobject_cast<Window*>(QApplication::activeModalWidget())) return check(modal);
    if (attemptsLeft > 0) OnModalWindow<Window>(check, attemptsLeft - 1);
  });
}
