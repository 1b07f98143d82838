/*
 * Opens a file or address through Qt's desktop services.
 */
#include "control/Shell.h"

#include <QDesktopServices>

bool ShellOpen(const QUrl& target) { return QDesktopServices::openUrl(target); }
