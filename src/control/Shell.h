#pragma once
// Hands files and addresses to the desktop's default handler.

#include <QString>
#include <QUrl>

// The program's home page and the maker's address, opened from the Help menu and the About
// window.
inline const QString kHomePage = QStringLiteral("https://www.kelvara.example/");
inline const QString kMakerMail = QStringLiteral("mailto:support@kelvara.example");

// Opens target (a local file or an address) with the desktop's default handler; false when
// no handler took it. Every caller ignores the result: a missing browser or read-me file is
// not the program's to report.
bool ShellOpen(const QUrl& target);
