/*
 * Makes the shared message hook show each message in a Qt information box over the active window,
 * titled with the application's display name.
 */
#include "sysinfo/SystemMessageBox.h"

#include <QApplication>
#include <QMessageBox>

#include "sysinfo/System2.h"

void InstallSystemMessageBox() {
  SetShowMessageHook([](const std::string& message) {
    (void)QMessageBox::information(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                                   QString::fromStdString(message), QMessageBox::Ok);
  });
}
